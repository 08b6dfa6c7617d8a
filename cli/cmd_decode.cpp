// veltra decode: the traffic monitor's log line for every packet of a pcap
// capture file, as the window's monitor would show it.
#include "capture_file_decode.h"
#include "cli_command.h"

#include <unistd.h>

namespace {

int runDecode(const QStringList &args)
{
    const QString name = QStringLiteral("decode");
    Cli::Parser parser;
    const QCommandLineOption full(QStringLiteral("full"), QStringLiteral("Show whole payloads, not the first 96 bytes."));
    parser.addOption(full);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A pcap capture file ('-' reads standard input)."),
                                 QString(), Cli::Completion::file(QStringLiteral("pcap")));
    if (auto done = Cli::parseArguments(
            parser, name,
            QStringLiteral("Prints the monitor's log line for every packet of a pcap capture file\n"
                           "(Ethernet or raw IPv4; micro- or nanosecond timestamps; either byte order)."),
            args))
        return *done;
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return Cli::fail(name, QStringLiteral("give one capture file."), Cli::Usage);

    Cli::out().flush(); // the lines go straight to the descriptor, behind anything buffered
    const TDecodeFileResult result = decodeCaptureFile(files.first(), parser.isSet(full), STDOUT_FILENO);
    if (result.exitCode != 0)
        return Cli::fail(name, result.message, result.exitCode == 1 ? Cli::Failed : Cli::Usage);
    if (!result.message.isEmpty()) { // a truncated last record: reported, the rest is decoded
        Cli::err() << "veltra decode: " << result.message << "\n";
        Cli::err().flush();
    }
    return Cli::Success;
}

const Cli::Registration registration({QStringLiteral("decode"),
                                      QStringLiteral("print the monitor's log lines of a pcap capture file"),
                                      runDecode});

} // namespace
