// A unit's settings reply, read into what it sets on the form.
#include "settings_reply.h"
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray reply(reinterpret_cast<const char *>(data), qsizetype(size));
    // Lines only ever hold printable ASCII: anything else closes a line.
    for (const QByteArray &line : SplitReplyLines(reply))
        for (char c : line)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 127)
                __builtin_trap();
    const SettingsReply read = ReadSettingsReply(reply);
    for (const FormAssignment &a : read.assignments)
        if (a.entry.isEmpty())
            __builtin_trap();
    return 0;
}
