// Veltra Programmer: finds Veltra units on the local segment and programs them.
#include "startup.h"
#include "demo_transport.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    prepareApplication();
    // --demo runs simulated units inside the program; nothing goes on any network.
    if (QCoreApplication::arguments().contains(QStringLiteral("--demo")))
        return runVeltraProgrammer(std::make_unique<DemoTransport>(), {QStringLiteral("--demo")});
    return runVeltraProgrammer(nullptr);
}
