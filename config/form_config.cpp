// Programming a unit, reading its settings back, and the local defaults.
#include "form1.h"

void TForm1::PrepareSettingsStorage() {}
void TForm1::BProgramUnitClick() {}
void TForm1::TProgressbarTimer() {}
void TForm1::Button9Click() {}
void TForm1::Button2Click() {}
void TForm1::BLoadSettingsClick() {}
void TForm1::ProcessGetProfile(const QByteArray &) {}
void TForm1::Button6Click() {}
void TForm1::Button7Click() {}
void TForm1::Button8Click() {}
