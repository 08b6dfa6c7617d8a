#pragma once
// Writing capture files in the classic pcap form (microsecond timestamps,
// this machine's byte order), which tcpdump and Wireshark read.
#include <QFile>
#include <QString>
#include <cstdint>
#include <span>

class TPcapWriter {
public:
    // Creates or empties the file and writes its header; false with
    // message() set when that fails.
    bool open(const QString &path, std::uint32_t linkType, std::uint32_t snapLength = 262144);
    // One record; bytes beyond the snap length are cut, as a capture would.
    bool write(std::uint32_t seconds, std::uint32_t microseconds, std::uint32_t wireLength,
               std::span<const std::uint8_t> bytes);
    // Flushes and closes; false when anything could not be written.
    bool close();
    QString message() const { return m_message; }

private:
    bool fail();
    QFile m_file;
    QString m_message;
    std::uint32_t m_snapLength = 0;
};
