/*
 * Decides from the command line what the program does before any application object exists: Qt's
 * own options are skipped along with their values, help wins at once, and any unknown word ends
 * parsing with a one-line error. It also supplies the help and version texts, sets the application
 * name, font substitutions and palette, and builds the main window from the given transport. It
 * then centres and shows the window and enters the event loop. When the window's constructor
 * throws, the error box is shown and 1 is returned without any loop.
 */
#include "startup.h"
#include "window_palette.h"
#include "error_box.h"
#include "form1.h"
#include "unit_transport.h"

#include <QApplication>
#include <QFont>
#include <QScreen>

#ifndef VELTRA_VERSION
// With no version given at build time, the version text reads "veltra-programmer unknown".
#define VELTRA_VERSION "unknown"
#endif

namespace {

// Options QGuiApplication and QApplication take themselves, given with one
// dash or two; those in the first list take a value (next word or "=value").
const char *const QtOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                          "qwindowgeometry", "qwindowtitle", "qwindowicon", "geometry", "title",
                                          "icon", "display", "name", "session", "style", "stylesheet", "visual"};
// These flags take no value; written with "=value" they match nothing here and the caller reports
// them as unknown.
const char *const QtFlags[] = {"reverse", "nograb", "dograb", "sync", "widgetcount", "testability"};

// Strips one or two leading dashes and any "=value", then matches the bare name. "--style=fusion"
// gives name "style" with an inline value, so takesValue is false. "-style" gives takesValue true,
// and the caller then swallows the next word. The caller guarantees that word starts with a dash
// and is longer than one character.
bool isQtOption(const QString &word, bool *takesValue)
{
    QString name = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype eq = name.indexOf(QLatin1Char('='));
    const bool inlineValue = eq >= 0;
    if (inlineValue)
        name.truncate(eq);
    for (const char *o : QtOptionsWithValue)
        if (name == QLatin1String(o)) {
            *takesValue = !inlineValue;
            return true;
        }
    // A prefix match, so any spelling that starts this way, with or without "=", counts as a
    // complete option.
    if (name.startsWith(QLatin1String("qmljsdebugger")))
        return *takesValue = false, true;
    for (const char *o : QtFlags)
        if (!inlineValue && name == QLatin1String(o))
            return *takesValue = false, true;
    return false;
}

} // namespace

ProgrammerCommandLine parseProgrammerCommandLine(const QStringList &arguments)
{
    ProgrammerCommandLine result;
    // Returns a copy of the result so each error path is a single return; a --demo seen earlier
    // stays set, but the action is BadUsage.
    auto bad = [&result](const QString &error) {
        result.action = ProgrammerCommandLine::BadUsage;
        result.error = error;
        return result;
    };
    // Index 0 is the program name. --version only records the action and parsing goes on, so
    // "--version --x" ends as BadUsage and "--version --help" as ShowHelp.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &word = arguments[i];
        if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            result.action = ProgrammerCommandLine::ShowHelp;
            return result; // help wins over anything else on the line
        }
        if (word == QLatin1String("--version") || word == QLatin1String("-v")) {
            result.action = ProgrammerCommandLine::ShowVersion;
            continue;
        }
        if (word == QLatin1String("--demo")) {
            result.demo = true;
            continue;
        }
        bool takesValue = false;
        // The length check keeps a lone "-" from being taken as a Qt option; it is then reported
        // as an unknown option.
        if (word.startsWith(QLatin1Char('-')) && word.size() > 1 && isQtOption(word, &takesValue)) {
            // The next word is consumed as the value whatever it looks like, so "-style --demo"
            // leaves demo unset; "-style" as the last word is an error.
            if (takesValue && ++i >= arguments.size())
                return bad(QStringLiteral("option '%1' needs a value").arg(word));
            continue;
        }
        if (word.startsWith(QLatin1Char('-')))
            return bad(QStringLiteral("unknown option '%1'").arg(word));
        return bad(QStringLiteral("unexpected argument '%1' (the program takes no file or unit names)").arg(word));
    }
    return result;
}

QString programmerHelpText()
{
    return QStringLiteral(
        "Usage: veltra-programmer [--demo] [Qt options]\n"
        "       veltra-programmer --help | --version\n"
        "\n"
        "Finds Veltra units on the local Ethernet segment and programs them: select a\n"
        "unit, give the wireless network, its security and the network mode, then\n"
        "PROGRAM UNIT.\n"
        "\n"
        "Options:\n"
        "  --demo         work with simulated units inside the program; nothing is\n"
        "                 sent on any network\n"
        "  -h, --help     show this help and exit\n"
        "  -v, --version  show the version and exit\n"
        "\n"
        "Qt's own options are accepted as well, for example -platform NAME,\n"
        "-style NAME, -qwindowgeometry WxH+X+Y and -reverse.\n"
        "\n"
        "The traffic monitor opens a raw packet socket and needs the cap_net_raw\n"
        "capability (the Debian package gives it at install time) or root.\n"
        "\n"
        "Exit status: 0 when the program ends normally, 1 when the window could not\n"
        "open (UDP port 50000 in use), 2 for a bad command line.\n"
        "See veltra-programmer(1).\n");
}

QString programmerVersionText()
{
    return QStringLiteral("veltra-programmer " VELTRA_VERSION "\n");
}

void prepareApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Veltra Programmer"));
    // The window is laid out for the Windows fonts; these are their
    // metric-compatible stand-ins.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    // One look throughout, whatever the desktop's theme: the window's.
    QApplication::setPalette(WindowPalette());
}

int runVeltraProgrammer(std::unique_ptr<UnitTransport> transport, const QStringList &restartArguments,
                        const std::function<void(TForm1 &)> &prepare)
{
    std::unique_ptr<TForm1> form;
    try {
        // The transport is moved in before the constructor can throw, so on failure it is
        // destroyed with the half-built window.
        form = std::make_unique<TForm1>(std::move(transport));
    } catch (const VeltraError &e) {
        showStandardErrorBox(e.text());
        return 1;
    }
    // Set before prepare runs, so a test's prepare sees these values and may replace them.
    form->RestartProgram = QCoreApplication::applicationFilePath();
    form->RestartArguments = restartArguments;
    if (prepare)
        prepare(*form);
    // Centres the frame in the screen's available area. For an area of 1920x1040 at the origin and
    // a 560x660 frame, the top-left becomes (680,190). Without a primary screen the window keeps
    // its default position.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        QRect frame = form->frameGeometry();
        frame.moveCenter(area.center());
        form->move(frame.topLeft());
    }
    form->show();
    // The loop's return value becomes the program's exit code.
    return QApplication::exec();
}
