// The main window started as veltra-programmer starts it, reporting its
// first paint for the start-up benchmark.
#include "first_paint.h"
#include "core_dumps.h"
#include "form1.h"
#include "startup.h"
#include <QApplication>

int main(int argc, char **argv)
{
    keepSecretsOutOfCoreDumps();
    QApplication app(argc, argv);
    prepareApplication();
    return runVeltraProgrammer(nullptr, {}, [](TForm1 &form) { reportFirstPaint(&form); });
}
