// The traffic monitor's window side: start, stop, interface choice, log.
#include "form1.h"

void TForm1::PrepareMonitor() {}
void TForm1::doMonitorClick() {}
void TForm1::MonIpListClick() {}
void TForm1::doClearClick() {}
