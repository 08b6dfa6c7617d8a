// Writes the realistic capture file that the decoding benchmark reads:
//   make_capture FILE [FRAMES]   (1,000,000 frames by default)
#include "realistic_capture.h"
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_capture FILE [FRAMES]\n");
        return 2;
    }
    const std::uint64_t count = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000u;
    QString why;
    if (!writeRealisticCapture(QString::fromLocal8Bit(argv[1]), count, &why)) {
        std::fprintf(stderr, "make_capture: %s\n", qPrintable(why));
        return 1;
    }
    return 0;
}
