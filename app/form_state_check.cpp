// The form state check run on every tick of TGUICheck.
#include "form1.h"

void TForm1::ProgramButtonRule() {}
void TForm1::QueryButtonRule() {}
