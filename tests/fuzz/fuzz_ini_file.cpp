// The settings file: any content parses, survives a rewrite with the same
// keys and values, and a value written is the value read back.
#include "ini_file.h"
#include <cstdint>

namespace {

const QByteArray Section("Form1");

QList<QByteArray> entries(const IniDocument &doc)
{
    QList<QByteArray> out;
    for (const QByteArray &key : doc.keys(Section))
        out << key << doc.readString(Section, key);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The file, then after a NUL byte a key line and its value.
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nul = input.indexOf('\0');
    const QByteArray content = nul < 0 ? input : input.left(nul);
    IniDocument doc = IniDocument::parse(content);
    const IniDocument again = IniDocument::parse(doc.serialize());
    if (entries(doc) != entries(again) || doc.hasSection(Section) != again.hasSection(Section))
        __builtin_trap();
    if (nul >= 0) {
        const QByteArray rest = input.mid(nul + 1);
        const qsizetype eol = rest.indexOf('\n');
        const QByteArray key = eol < 0 ? rest : rest.left(eol);
        const QByteArray value = eol < 0 ? QByteArray() : rest.mid(eol + 1);
        if (doc.writeString(Section, key, value)) {
            const IniDocument written = IniDocument::parse(doc.serialize());
            if (written.readString(Section, key.trimmed(), "<none>") != IniReadableValue(value))
                __builtin_trap();
        }
    }
    return 0;
}
