// Start-up warnings and the traffic display, run on every tick of TGUICheck.
#include "form1.h"

void TForm1::StartupWarnings() {}
void TForm1::TrafficDisplay() {}
