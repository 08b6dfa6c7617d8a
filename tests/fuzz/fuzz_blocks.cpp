// The packet library's blocks: adapter names, address entries, frame walks.
#include "packet_blocks.h"
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // An exact-size copy, so any read past the block lands outside the allocation; an empty input
    // still gets a one-byte buffer.
    auto *copy = new std::uint8_t[size ? size : 1];
    std::memcpy(copy, data, size);
    const TBytes block(copy, size);

    QStringList names, descriptions;
    parseAdapterNames8(block, names, descriptions);
    // Both parsers append to the same two lists, so at no point may there be more descriptions
    // than names.
    if (descriptions.size() > names.size())
        __builtin_trap();
    parseAdapterNames16(block, names, descriptions);
    if (descriptions.size() > names.size())
        __builtin_trap();

    // The entry count comes from the first input byte, so it ranges from 0 to 255; an empty input
    // gives 0.
    const int count = size ? data[0] : 0;
    parseAddressEntries(block, count, true);
    parseAddressEntries(block, count, false);

    // Walk whole, then in steps of one frame: both see the same frames.
    std::size_t total = 0;
    walkFrames(block, 0, 0, [&](const TFrameHeader &h, TBytes frame) {
        // A frame handed to the callback is never longer than its header's captured length.
        if (frame.size() > h.capturedLength)
            __builtin_trap();
        const TPacketInfo p = decodeFrame(frame, int(h.wireLength), false);
        total += std::size_t(p.data.size());
    });
    std::size_t stepped = 0;
    std::size_t offset = 0;
    for (;;) {
        const TFrameWalk w = walkFrames(block, offset, 1, [&](const TFrameHeader &h, TBytes frame) {
            stepped += std::size_t(decodeFrame(frame, int(h.wireLength), false).data.size());
        });
        if (w.finished)
            break;
        // Each one-frame step must move the offset forward, or this loop would never end.
        if (w.offset <= offset)
            __builtin_trap();
        offset = w.offset;
    }
    // The per-frame walk must decode exactly as many data bytes as the whole walk did.
    if (stepped != total)
        __builtin_trap();
    delete[] copy;
    return 0;
}
