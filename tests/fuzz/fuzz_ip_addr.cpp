// The address edit's text checks: a text that passes is a strict dotted
// address, and its octets print back as the same text.
#include "ip_addr_utils.h"
#include "veltra_error.h"
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    bool passed = false;
    try {
        CheckIPString(text);
        passed = true;
    } catch (const VeltraError &) {
    }
    if (passed) {
        QByteArray back;
        for (quint8 n = 1; n <= 4; ++n) {
            const int octet = GetIPOctet(text, n);
            if (octet < 0 || octet > 255)
                __builtin_trap();
            back += (n > 1 ? "." : "") + QByteArray::number(octet);
        }
        if (back != text || GetIPOctet(text, 0) != 0 || GetIPOctet(text, 5) != 0)
            __builtin_trap();
    }
    try {
        CheckFixedIP(text, text);
    } catch (const VeltraError &) {
    }
    for (int n = -1; n <= 5; ++n)
        GetToken(text, n, '.');
    RemoveChars(text, QByteArrayLiteral(".0"));
    return 0;
}
