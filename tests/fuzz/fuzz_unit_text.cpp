// Text a unit (or anyone posing as one) sends, as veltra prints it on a
// terminal and as a CSV field of the programming record writes it. What must
// hold: the terminal text holds no control character and reads back, escape
// by escape, to exactly the bytes received; the CSV field holds no control
// byte (one record, one line).
#include "programming_record.h"
#include "unit_text.h"

#include <cstdint>

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The bytes a terminal text (as UTF-8) stands for, read apart from the escaper.
QByteArray unescape(const QByteArray &text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size())
            __builtin_trap();
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 'x': {
            if (i + 2 >= text.size())
                __builtin_trap();
            const int high = hexDigit(text[i + 1]);
            const int low = hexDigit(text[i + 2]);
            if (high < 0 || low < 0)
                __builtin_trap();
            out += char(high * 16 + low);
            i += 2;
            break;
        }
        default: __builtin_trap();
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString shown = UnitText::forTerminal(bytes);
    for (const QChar c : shown) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f) || u == 0x2028 || u == 0x2029
            || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069))
            __builtin_trap();
    }
    if (unescape(shown.toUtf8()) != bytes)
        __builtin_trap();
    for (const char c : CsvField(bytes))
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            __builtin_trap();
    return 0;
}
