#include "passphrase_prompt.h"

#include <atomic>
#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace PassPhrasePrompt {

namespace {

// A pass phrase has at most 63 characters; a longer line is still read
// whole, so the check can say how long it was.
constexpr int MaxLine = 4096;

std::atomic<int> g_signal{0};

void onSignal(int number)
{
    g_signal = number;
}

void writeAll(int fd, const QByteArray &text)
{
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

} // namespace

bool canAsk()
{
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<QByteArray> ask(const QString &prompt)
{
    if (!canAsk())
        return std::nullopt;
    // The controlling terminal, as ssh uses it; standard input and error
    // when there is none to open.
    int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    const int in = tty >= 0 ? tty : STDIN_FILENO;
    const int out = tty >= 0 ? tty : STDERR_FILENO;
    termios saved{};
    const bool haveSettings = ::tcgetattr(in, &saved) == 0;
    // A signal must not leave the terminal without echo: it ends the read
    // instead (no SA_RESTART), and the program after the terminal is put right.
    struct sigaction catching{}, oldInt{}, oldTerm{};
    catching.sa_handler = onSignal;
    sigemptyset(&catching.sa_mask);
    ::sigaction(SIGINT, &catching, &oldInt);
    ::sigaction(SIGTERM, &catching, &oldTerm);
    if (haveSettings) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL | ICANON;
        ::tcsetattr(in, TCSAFLUSH, &quiet);
    }
    writeAll(out, prompt.toLocal8Bit());
    QByteArray line;
    bool ended = false;
    while (!ended && g_signal == 0) {
        char c = 0;
        const ssize_t n = ::read(in, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            ended = true;
        else if (line.size() < MaxLine)
            line.append(c);
    }
    if (haveSettings)
        ::tcsetattr(in, TCSAFLUSH, &saved);
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    if (tty >= 0)
        ::close(tty);
    if (const int number = g_signal.load()) {
        writeAll(STDERR_FILENO, "\n");
        std::_Exit(128 + number);
    }
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

QString howToGive()
{
    return QStringLiteral("no pass phrase given. Give it with --passphrase-file FILE (or '--passphrase-file -' to "
                          "read standard input), --passphrase-env NAME, or --defaults; on a terminal veltra asks "
                          "for it.");
}

} // namespace PassPhrasePrompt
