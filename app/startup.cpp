#include "startup.h"
#include "error_box.h"
#include "form1.h"
#include "unit_transport.h"

#include <QApplication>
#include <QFont>
#include <QScreen>

void prepareApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Veltra Programmer"));
    // The window is laid out for the Windows fonts; these are their
    // metric-compatible stand-ins.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
}

int runVeltraProgrammer(std::unique_ptr<UnitTransport> transport, const QStringList &restartArguments,
                        const std::function<void(TForm1 &)> &prepare)
{
    std::unique_ptr<TForm1> form;
    try {
        form = std::make_unique<TForm1>(std::move(transport));
    } catch (const VeltraError &e) {
        showStandardErrorBox(e.text());
        return 1;
    }
    form->RestartProgram = QCoreApplication::applicationFilePath();
    form->RestartArguments = restartArguments;
    if (prepare)
        prepare(*form);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        QRect frame = form->frameGeometry();
        frame.moveCenter(area.center());
        form->move(frame.topLeft());
    }
    form->show();
    return QApplication::exec();
}
