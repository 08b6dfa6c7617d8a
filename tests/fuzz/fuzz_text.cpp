// Address texts and "ports.txt" contents.
#include "packet_text.h"
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    auto *copy = new char[size ? size : 1];
    std::memcpy(copy, data, size);
    const QByteArrayView text(copy, qsizetype(size));

    TIpAddr ip;
    if (TextToIp(text, ip)) {
        // A parsed address prints back as something that parses to itself.
        TIpAddr again;
        if (!TextToIp(IpToText(ip), again) || again != ip)
            __builtin_trap();
    } else if (ip != TIpAddr{}) {
        __builtin_trap();
    }

    TPortNames names;
    names.parse(text);
    for (int port : {0, 1, 7, 80, 9999, 50000, 65535, 65536, -1})
        names.name(port);
    delete[] copy;
    return 0;
}
