#include "unit_text.h"

namespace UnitText {

namespace {

const char HexDigits[] = "0123456789abcdef";

void appendByteEscape(QByteArray &out, unsigned char byte)
{
    switch (byte) {
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    default: break;
    }
    out += "\\x";
    out += HexDigits[byte >> 4];
    out += HexDigits[byte & 0xF];
}

// The length of the valid UTF-8 sequence at data[i] and its code point, or 0
// when the bytes there aren't one (a stray continuation byte, a truncated or
// overlong sequence, a surrogate, or beyond U+10FFFF).
int utf8Sequence(const unsigned char *data, qsizetype size, qsizetype i, char32_t &codePoint)
{
    const unsigned char lead = data[i];
    int length;
    char32_t cp;
    char32_t min;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (size - i < length)
        return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char next = data[i + k];
        if ((next & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    codePoint = cp;
    return length;
}

// Code points that change what a terminal shows beyond their own glyph.
bool mustEscape(char32_t cp)
{
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) // C0, DEL, C1
        || cp == 0x2028 || cp == 0x2029                            // line and paragraph separators
        || cp == 0x061C || cp == 0x200E || cp == 0x200F            // bidirectional marks
        || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

} // namespace

QString forTerminal(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    QByteArray out;
    out.reserve(size);
    for (qsizetype i = 0; i < size;) {
        char32_t cp = 0;
        const int length = utf8Sequence(data, size, i, cp);
        if (length == 0) {
            appendByteEscape(out, data[i]);
            ++i;
            continue;
        }
        if (cp == '\\')
            out += "\\\\";
        else if (mustEscape(cp))
            for (int k = 0; k < length; ++k)
                appendByteEscape(out, data[i + k]);
        else
            out.append(bytes.constData() + i, length);
        i += length;
    }
    return QString::fromUtf8(out);
}

QByteArray withoutControlBytes(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            appendByteEscape(out, byte);
        else
            out += c;
    }
    return out;
}

} // namespace UnitText
