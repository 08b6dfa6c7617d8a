#pragma once
// INI files with the private-profile rules: section and key names match
// without regard to case, values are read trimmed with one pair of
// enclosing quotes dropped and at most IniValueLimit characters long.
// Everything else in a file (other sections, comments) survives a rewrite.
#include <QByteArray>
#include <QList>
#include <QString>

constexpr qsizetype IniValueLimit = 2047;     // characters of one value read
constexpr qsizetype IniKeyListLimit = 16384;  // characters of key names listed per section

class IniDocument {
public:
    static IniDocument parse(const QByteArray &content);
    QByteArray serialize() const;

    // Key names of the first section of that name, in file order, as many
    // as fit the listing limit (each name counts with one terminator).
    QList<QByteArray> keys(const QByteArray &section) const;
    bool hasSection(const QByteArray &section) const;
    QByteArray readString(const QByteArray &section, const QByteArray &key,
                          const QByteArray &defaultValue = {}) const;

    void eraseSection(const QByteArray &section);
    // Replaces the key's value, or adds the key (and the section) at the end.
    // Refuses names and values that would break the line structure.
    bool writeString(const QByteArray &section, const QByteArray &key, const QByteArray &value);

private:
    struct Line {
        QByteArray raw;
        enum Kind { Other, Section, Entry } kind = Other;
        QByteArray name;   // section name or key, trimmed
        QByteArray value;  // entry value, trimmed, quotes kept
    };
    static Line parseLine(const QByteArray &raw);
    // [first line inside, end) of the first section of that name; begin = -1 when absent.
    std::pair<qsizetype, qsizetype> sectionRange(const QByteArray &section) const;

    QList<Line> m_lines;
};

// The value as a reader sees it: trimmed, one pair of enclosing quotes dropped, cut at the limit.
QByteArray IniReadableValue(const QByteArray &stored);

// A settings file is a few hundred bytes; anything near this size is not
// one, and reading it whole would only eat memory.
constexpr qint64 IniFileSizeLimit = 1024 * 1024;

enum class IniRead { Ok, Missing, Unreadable, TooLarge };

// The file's contents into doc (left as it was unless Ok).
IniRead ReadIniFile(const QString &path, IniDocument &doc);

// Replaces the file as a whole (temporary file and rename), readable and
// writable by its owner only. A symbolic link is written through: its
// target is replaced the same way beside itself and keeps its mode. False
// when it can't be written, and also when the file's owner made it
// read-only (which root could otherwise override).
bool WriteIniFile(const QString &path, const IniDocument &doc);
