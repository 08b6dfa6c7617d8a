// Option panels and the mode-dependent layout.
#include "form1.h"

void TForm1::dynamicrefresh() {}
void TForm1::CBPSKorWEPChange() {}
void TForm1::LBNetworkModeChange() {}
void TForm1::CBAthenticationTypeClick() {}
void TForm1::Button1Click() {}
void TForm1::Button4Click() {}
void TForm1::RoamLevelChange() {}
void TForm1::RoamTriggerPeriodChange() {}
void TForm1::Button5Click() {}
void TForm1::ObscurePasswordClick() {}
void TForm1::Image1DblClick() {}
void TForm1::Label11Click() {}
void TForm1::Label13Click() {}
void TForm1::SpecifySSIDChange() {}
