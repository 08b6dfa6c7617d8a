/*
 * Holds an INI file as a list of lines, each keeping its raw text next to its parsed kind, name
 * and value. Edits touch only the lines they change, and serialize writes every other line back as
 * it was. Lookups go through sectionRange, which finds the first section of a name without regard
 * to case. Reads apply IniReadableValue's rules for trimming, quotes and length. Files are read
 * with a size limit and written by replacing the whole file through a temporary beside it, after
 * symbolic links are followed.
 */
#include "ini_file.h"

#include "bounded_read.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <optional>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

QByteArray trimmed(const QByteArray &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool breaksLine(const QByteArray &s)
{
    for (char c : s)
        if (c == '\n' || c == '\r' || c == '\0')
            return true;
    return false;
}

} // namespace

QByteArray IniReadableValue(const QByteArray &stored)
{
    QByteArray v = trimmed(stored);
    // Example: "  'abc'  " gives abc, while "'abc\"" keeps its quotes. A lone quote also stays,
    // since stripping needs two characters.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v.left(IniValueLimit);
}

IniDocument::Line IniDocument::parseLine(const QByteArray &raw)
{
    Line line;
    line.raw = raw;
    const QByteArray t = trimmed(raw);
    // A '[' line is a section even without a ']': "[Form1" names Form1, because indexOf gives -1
    // and mid then reads to the end.
    if (t.startsWith('[')) {
        const qsizetype close = t.indexOf(']');
        line.kind = Line::Section;
        line.name = trimmed(t.mid(1, close < 0 ? -1 : close - 1));
        return line;
    }
    const qsizetype eq = t.indexOf('=');
    // Blank lines, ';' comments and lines with no '=' or an empty name ("=x") stay Other and are
    // only kept for serialize.
    if (t.isEmpty() || t.startsWith(';') || eq <= 0)
        return line;
    line.kind = Line::Entry;
    line.name = trimmed(t.left(eq));
    line.value = trimmed(t.mid(eq + 1));
    return line;
}

IniDocument IniDocument::parse(const QByteArray &content)
{
    IniDocument doc;
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype end = content.indexOf('\n', start);
        if (end < 0)
            end = content.size();
        QByteArray raw = content.mid(start, end - start);
        // CR LF line ends lose the CR, so serialize writes LF only; a last line without a newline
        // gets one on output.
        if (raw.endsWith('\r'))
            raw.chop(1);
        doc.m_lines.append(parseLine(raw));
        start = end + 1;
    }
    return doc;
}

QByteArray IniDocument::serialize() const
{
    QByteArray out;
    for (const Line &l : m_lines) {
        out += l.raw;
        out += '\n';
    }
    return out;
}

std::pair<qsizetype, qsizetype> IniDocument::sectionRange(const QByteArray &section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind != Line::Section || !sameName(m_lines[i].name, section))
            continue;
        // The section runs to the next header of any name, so a later duplicate of the same name
        // is not part of this range.
        qsizetype end = i + 1;
        while (end < m_lines.size() && m_lines[end].kind != Line::Section)
            ++end;
        return {i + 1, end};
    }
    return {-1, -1};
}

bool IniDocument::hasSection(const QByteArray &section) const
{
    return sectionRange(section).first >= 0;
}

QList<QByteArray> IniDocument::keys(const QByteArray &section) const
{
    QList<QByteArray> out;
    const auto [begin, end] = sectionRange(section);
    // Example: names "a" and "bc" use 1 + 2 + 3 = 6 characters. The name that would push the total
    // past IniKeyListLimit is dropped, and so are all names after it.
    qsizetype used = 1;  // the list's closing terminator
    for (qsizetype i = begin; begin >= 0 && i < end; ++i) {
        if (m_lines[i].kind != Line::Entry)
            continue;
        used += m_lines[i].name.size() + 1;
        if (used > IniKeyListLimit)
            break;
        out.append(m_lines[i].name);
    }
    return out;
}

QByteArray IniDocument::readString(const QByteArray &section, const QByteArray &key,
                                   const QByteArray &defaultValue) const
{
    const auto [begin, end] = sectionRange(section);
    for (qsizetype i = begin; begin >= 0 && i < end; ++i)
        if (m_lines[i].kind == Line::Entry && sameName(m_lines[i].name, key))
            return IniReadableValue(m_lines[i].value);
    return defaultValue;
}

void IniDocument::eraseSection(const QByteArray &section)
{
    // Every copy goes, so no stale duplicate takes the erased one's place.
    for (;;) {
        const auto [begin, end] = sectionRange(section);
        if (begin < 0)
            return;
        // begin - 1 is the header line, so the header and the body go together.
        m_lines.remove(begin - 1, end - begin + 1);
    }
}

bool IniDocument::writeString(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    const QByteArray k = trimmed(key);
    // Such a key would be read back as a section, a comment or a different name, and a line break
    // would split the entry. A ']' would cut the section name short.
    if (k.isEmpty() || k.contains('=') || k.startsWith('[') || k.startsWith(';') || breaksLine(k)
        || breaksLine(value) || breaksLine(section) || section.contains(']'))
        return false;
    const Line entry = parseLine(k + '=' + value);

    auto [begin, end] = sectionRange(section);
    if (begin < 0) {
        m_lines.append(parseLine('[' + section + ']'));
        m_lines.append(entry);
        return true;
    }
    // New keys go after the section's last entry, ahead of any trailing comments or blank lines;
    // with no entries, they go right after the header.
    qsizetype insertAt = begin;
    for (qsizetype i = begin; i < end; ++i) {
        if (m_lines[i].kind != Line::Entry)
            continue;
        if (sameName(m_lines[i].name, k)) {
            m_lines[i] = entry;
            return true;
        }
        insertAt = i + 1;
    }
    m_lines.insert(insertAt, entry);
    return true;
}

IniRead ReadIniFile(const QString &path, IniDocument &doc)
{
    const BoundedRead read = ReadBounded(path, IniFileSizeLimit);
    switch (read.status) {
    case BoundedRead::Missing: return IniRead::Missing;
    case BoundedRead::Unreadable: return IniRead::Unreadable;
    case BoundedRead::TooLarge: return IniRead::TooLarge;
    case BoundedRead::Ok: break;
    }
    doc = IniDocument::parse(read.content);
    return IniRead::Ok;
}

namespace {

// The file a path names in the end: symbolic links followed (a relative one
// from its own folder), as an editor does when it saves. A dangling link
// gives the path it points to; a loop gives nothing.
std::optional<QByteArray> finalTarget(QByteArray path)
{
    // The walk gives up after 40 links, which also ends a loop of links.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        // A path that doesn't exist ends the walk as well, which is how a dangling link gives the
        // path it points to.
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), link.data(), size_t(link.size()));
        // A target that fills the whole buffer may have been cut short, so it is refused.
        if (n <= 0 || n >= link.size())
            return std::nullopt;
        link.truncate(n);
        if (link.startsWith('/')) {
            path = link;
        } else {
            const qsizetype slash = path.lastIndexOf('/');
            path = (slash < 0 ? QByteArray() : path.left(slash + 1)) + link;
        }
    }
    return std::nullopt;
}

} // namespace

bool WriteIniFile(const QString &path, const IniDocument &doc)
{
    // A linked settings file (kept with the user's other dot files, say) is
    // written where the link points and stays linked.
    const std::optional<QByteArray> resolved = finalTarget(QFile::encodeName(path));
    if (!resolved)
        return false;
    const QByteArray &target = *resolved;
    const bool linked = target != QFile::encodeName(path);
    const QByteArray temp = target + ".tmp";
    struct stat existing {};
    const bool exists = ::stat(target.constData(), &existing) == 0;
    // A target without the owner write bit is refused, even when the process could write it
    // anyway.
    if (exists && !(existing.st_mode & S_IWUSR))
        return false;
    // Ours is owner-only, for the secrets in it; a file the user linked in
    // keeps the mode the user gave it.
    const mode_t mode = linked && exists ? (existing.st_mode & 07777) : 0600;
    // A fresh file of our own: a left-over temporary (or a link planted in
    // its place) is never written through.
    ::unlink(temp.constData());
    // With O_EXCL and O_NOFOLLOW, open fails rather than reuse or follow anything that appeared at
    // the temporary path after the unlink.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The final mode is set on the open descriptor before any data goes in. A plain file always
    // ends at 0600; only a linked file that already exists keeps its bits.
    bool ok = ::fchmod(fd, mode) == 0;
    const QByteArray data = doc.serialize();
    qsizetype done = 0;
    while (ok && done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        // An interrupted write is retried; a zero-byte write counts as a failure, so the loop
        // can't spin.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += n;
    }
    ok = ok && ::fsync(fd) == 0;
    // close runs even after a failure, so the descriptor is always released.
    ok = (::close(fd) == 0) && ok;
    // rename replaces the target in one step, so a reader sees either the old file or the new one,
    // never one that is half written.
    ok = ok && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}
