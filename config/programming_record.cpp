#include "programming_record.h"
#include "unit_text.h"

#include "program_commands.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The detail is for people and stays on its line: control characters
// (a socket error's CR LF) become spaces.
QByteArray oneLine(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    for (char &c : bytes)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = ' ';
    return bytes.simplified();
}

// Writes all of data with appends; false with errno set on failure.
bool appendAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

QString failure(const QString &path, int error)
{
    return QStringLiteral("Unable to write to %1: %2. This run is not in the programming record; "
                          "nothing else was changed.")
        .arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

QByteArray IsoTimeText(const QDateTime &time)
{
    // Always with its zone: the offset, or "Z" for UTC.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate).toLatin1();
}

QByteArray ProgrammingRecordHeader()
{
    return "time,unit,interface,firmware,ssid,security,mode,wlan_ip,dvr_ip,result,detail,link,signal_dbm\n";
}

ProgrammingRecordRow RecordRowFromCommands(const QList<QByteArray> &commands)
{
    const SentSettings sent = ReadSentCommands(commands);
    ProgrammingRecordRow row;
    row.ssid = sent.ssid;
    row.security = sent.securityText();
    row.mode = sent.modeText();
    row.wlanIp = sent.wlanIp();
    row.dvrIp = sent.dvrIp();
    return row;
}

QByteArray CsvField(const QByteArray &raw)
{
    // A row is one physical line whatever a unit or an access point sent:
    // control bytes are written as escapes, not kept inside quotes.
    const QByteArray value = UnitText::withoutControlBytes(raw);
    // A network name comes from any access point in range: one that begins
    // like a formula must stay text when a spreadsheet opens the file.
    // A plain negative number (a level in dBm) is a number there, not a formula.
    static const QRegularExpression number(QStringLiteral("^-[0-9]+$"));
    const bool formula = !value.isEmpty() && QByteArray("=+-@").contains(value.front())
        && !number.match(QString::fromLatin1(value)).hasMatch();
    const bool quote = formula || value.contains(',') || value.contains('"') || value.startsWith(' ')
        || value.endsWith(' ');
    if (!quote)
        return value;
    QByteArray out = formula ? '\'' + value : value;
    out.replace('"', "\"\"");
    return '"' + out + '"';
}

QList<QByteArray> RecordFields(const ProgrammingRecordRow &row)
{
    const QByteArray fields[] = {
        IsoTimeText(row.time), row.unit, row.interface, row.firmware.trimmed(), row.ssid, row.security, row.mode,
        row.wlanIp, row.dvrIp, RunResultWord(row.result), oneLine(row.detail), row.link, row.signalDbm,
    };
    QList<QByteArray> out;
    for (const QByteArray &f : fields)
        out << CsvField(f);
    return out;
}

QByteArray FormatRecordLine(const ProgrammingRecordRow &row)
{
    return RecordFields(row).join(',') + '\n';
}

QString InterruptedRunDetail(const QString &why, const QList<QByteArray> &sent, qsizetype total)
{
    if (sent.isEmpty())
        return QStringLiteral("%1 before any of its %2 commands was sent").arg(why).arg(total);
    return QStringLiteral("%1 after %2 of %3 commands were sent; the last was %4")
        .arg(why)
        .arg(sent.size())
        .arg(total)
        .arg(QString::fromLatin1(CommandKeyword(sent.last())));
}

std::optional<QString> AppendProgrammingRecord(const QString &path, const ProgrammingRecordRow &row)
{
    QDir().mkpath(QFileInfo(path).path()); // a failure shows at the open
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return failure(path, errno);
    // The window and veltra may append at the same moment: each waits its
    // turn, so a line cut back below is only ever this one.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    // The record names units and networks: the owner's alone, also when the
    // file was made by something else.
    if (ok && (st.st_mode & 07777) != 0600)
        ok = ::fchmod(fd, 0600) == 0;
    const off_t start = st.st_size;
    QByteArray data;
    if (ok && start == 0) {
        data = ProgrammingRecordHeader();
    } else if (ok) {
        char last = '\n';
        if (::pread(fd, &last, 1, start - 1) == 1 && last != '\n')
            data = "\n"; // a line an older program left without its end: this row must not join it
    }
    data += FormatRecordLine(row);
    // Written and on the disk, or cut back: never a line without its end.
    ok = ok && appendAll(fd, data) && ::fdatasync(fd) == 0;
    const int error = errno;
    if (!ok && ::fstat(fd, &st) == 0 && st.st_size > start && ::ftruncate(fd, start) != 0) {
        // Left as it is: the next append ends the cut line before its own.
    }
    if (::close(fd) != 0 && ok)
        return failure(path, errno);
    if (!ok)
        return failure(path, error);
    return std::nullopt;
}
