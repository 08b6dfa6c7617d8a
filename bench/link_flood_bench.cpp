// The unit link under a realistic flood. The window runs in a namespace of
// its own, shown on the platform QT_QPA_PLATFORM names (run it under Xvfb for
// a real display); a simulated unit in a peer namespace, across a veth link,
// answers its polls, while a child in that namespace broadcasts a mix to port
// 50000 in batches every millisecond:
//   25 % heartbeats of 40 other units, 25 % status replies of other units,
//   20 % random binary datagrams of 1 to 1400 bytes, 20 % plain text,
//    9 % site-survey replies of other units, 1 % datagrams of 3000 bytes.
// 5 s in, the simulated unit is selected as a click on its entry would; the
// window then polls its status every 3 s. Printed: the kernel's drops on
// port 50000, the window's processor time and memory, the memos' lines, the
// worst gap between ticks of a 50 ms timer, and the status replies of the
// selected unit the window handled (with the worst time from poll to reply
// and between replies).
//   link_flood_bench [RATE [SECONDS [eng]]]   defaults 5000 a second, 60 s;
//   "eng" opens the engineering view first (root)
#include "process_stats.h"
#include "flood.h"
#include "form1.h"
#include "clickable_label.h"
#include "list_box.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <cstdio>
#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

const QByteArray kSelectedUnit = "0011AABB0001";

// Datagrams the kernel dropped for port 50000 (the last column of
// /proc/net/udp), in this namespace or in the peer's, where the simulated
// unit takes the flood too.
long long port50000Drops(bool peer = false)
{
    QByteArray table;
    if (peer) {
        table = Flood::peerOutput("cat /proc/net/udp");
    } else {
        QFile f(QStringLiteral("/proc/net/udp"));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        table = f.readAll();
    }
    long long drops = 0;
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 12 && fields[1].endsWith(":C350"))
            drops += fields.last().toLongLong();
    }
    return drops;
}

// 4,000 datagrams of the mix in a shuffled order, the same every run.
std::vector<QByteArray> realisticMix()
{
    std::mt19937 rng(20261213);
    auto below = [&](int n) { return int(rng() % unsigned(n)); };
    auto unitId = [&](int first, int count) {
        return QByteArray("0011AABB") + QByteArray::number(first + below(count), 16).rightJustified(4, '0').toUpper();
    };
    auto binary = [&](int size) {
        QByteArray b(size, '\0');
        for (char &c : b)
            c = char(rng());
        return b;
    };
    static const QByteArray words = "the quick brown fox jumps over the lazy dog; NOTIFY * HTTP/1.1 Host: 239.255.255.250:1900 ";
    std::vector<QByteArray> mix;
    for (int i = 0; i < 4000; ++i) {
        const int kind = below(100);
        if (kind < 25) {
            mix.push_back(unitId(0x100, 40) + ",*VA45HB\r");
        } else if (kind < 50) {
            mix.push_back(unitId(0x200, 40) + ",*STATUS,AUTHENTICATED,-" + QByteArray::number(40 + below(50))
                          + ",00:1e:c0:44:00:" + QByteArray::number(10 + below(80)) + "\r");
        } else if (kind < 70) {
            mix.push_back(binary(1 + below(1400)));
        } else if (kind < 90) {
            QByteArray text;
            const int size = 20 + below(600);
            while (text.size() < size)
                text += words;
            mix.push_back(text.left(size));
        } else if (kind < 99) {
            mix.push_back(unitId(0x300, 40) + ",*SITESURVEY,Office-" + QByteArray::number(below(30)) + ",-"
                          + QByteArray::number(40 + below(50)) + ",WPA2,00:1e:c0:44:01:"
                          + QByteArray::number(10 + below(80)) + "\r");
        } else {
            mix.push_back(binary(3000));
        }
    }
    return mix;
}

} // namespace

int main(int argc, char **argv)
{
    const int rate = argc > 1 ? std::atoi(argv[1]) : 5000;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 60.0;
    const bool engineering = argc > 3 && QByteArray(argv[3]) == "eng";
    QString why;
    if (!Flood::makeLink(&why)) {
        std::fprintf(stderr, "link_flood_bench: %s\n", qPrintable(why));
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray sim = QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/../sim/veltra-unit-sim"));
    const pid_t unit = Flood::startInPeer({sim, "--ids", kSelectedUnit});
    TForm1 form;
    form.show();
    if (engineering) // a double click with Ctrl on the logo
        QTest::mouseDClick(form.Image1, Qt::LeftButton, Qt::ControlModifier);
    const QByteArray loadBefore = loadAverage();

    QElapsedTimer clock;
    clock.start();
    // Status replies of the selected unit, seen as the window logs them in
    // the filtered memo, which each poll empties just before it is sent.
    qint64 polledAt = -1, lastStatusAt = -1, worstReply = 0, worstBetween = 0, selectedAt = -1;
    int statuses = 0;
    QObject::connect(form.filtered->document(), &QTextDocument::contentsChanged, &form, [&] {
        const qint64 now = clock.elapsed();
        QTextDocument *d = form.filtered->document();
        if (d->isEmpty()) {
            polledAt = now;
            return;
        }
        if (polledAt < 0 || !d->lastBlock().text().startsWith(QLatin1String(kSelectedUnit + ",*STATUS")))
            return;
        ++statuses;
        worstReply = std::max(worstReply, now - polledAt);
        if (lastStatusAt >= 0)
            worstBetween = std::max(worstBetween, now - lastStatusAt);
        lastStatusAt = now;
        polledAt = -1;
    });

    // The unit is picked 5 s in, once listed.
    QTimer pick;
    pick.callOnTimeout([&] {
        for (int row = 0; row < form.LBUnits->count(); ++row) {
            if (form.LBUnits->item(row)->text().toLatin1().replace(":", "") == kSelectedUnit) {
                form.LBUnits->setCurrentRow(row);
                selectedAt = clock.elapsed();
                form.LBUnitsClick();
                pick.stop();
                return;
            }
        }
    });
    QTimer::singleShot(5000, &pick, [&] { pick.start(100); });

    const long long dropsBefore = port50000Drops();
    const long long unitDropsBefore = port50000Drops(true);
    const long memoryBefore = residentKiB();
    const double cpuBefore = cpuSeconds();
    const Flood::Sender sender = Flood::startMixSender("255.255.255.255", 50000, rate, seconds, realisticMix());

    qint64 lastTick = 0, worstTickGap = 0;
    long memoryPeak = memoryBefore;
    QTimer tick;
    tick.callOnTimeout([&] {
        const qint64 now = clock.elapsed();
        if (lastTick)
            worstTickGap = std::max(worstTickGap, now - lastTick);
        lastTick = now;
        if (now / 1000 != (now - 50) / 1000)
            memoryPeak = std::max(memoryPeak, residentKiB());
    });
    tick.start(50);
    QEventLoop loop;
    QTimer done;
    done.callOnTimeout([&] {
        siginfo_t info{};
        if (waitid(P_PID, id_t(sender.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == sender.pid)
            loop.quit();
    });
    done.start(100);
    loop.exec();
    const double cpu = cpuSeconds() - cpuBefore;
    const long long sent = Flood::finishSender(sender);
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    const long long drops = port50000Drops() - dropsBefore;
    const long long unitDrops = port50000Drops(true) - unitDropsBefore;
    kill(unit, SIGTERM);
    waitpid(unit, nullptr, 0);

    // The engineering view shows the datagram memos inside the window.
    const bool memosShown = form.Working->x() + form.Working->width() <= form.width();
    std::printf("platform %s, window %dx%d, datagram memos %s; load average before %s, after %s\n",
                qgetenv("QT_QPA_PLATFORM").constData(), form.width(), form.height(),
                memosShown ? "in view (engineering view open)" : "out of view", loadBefore.constData(),
                loadAverage().constData());
    std::printf("sent by the peer:            %lld datagrams to port 50000 at %d/s for %.0f s (realistic mix)\n",
                sent, rate, seconds);
    std::printf("kernel drops on port 50000:  %lld = %.3f %%\n", drops,
                sent > 0 ? 100.0 * double(drops) / double(sent) : 0.0);
    std::printf("the simulated unit's socket: %lld dropped (it takes the flood too; a poll lost there "
                "goes unanswered)\n", unitDrops);
    std::printf("window process:              %.2f s CPU over the flood = %.1f %% of a core\n", cpu,
                100.0 * cpu / seconds);
    std::printf("resident memory:             %ld KiB before, %ld KiB peak, %ld KiB after\n", memoryBefore,
                memoryPeak, residentKiB());
    std::printf("memo lines:                  unfiltered %d, filtered %d\n", form.unfiltered->document()->blockCount(),
                form.filtered->document()->blockCount());
    std::printf("worst gap between 50 ms timer ticks: %lld ms\n", (long long)worstTickGap);
    if (selectedAt < 0) {
        std::printf("selected unit:               never listed\n");
    } else {
        const double polling = (seconds * 1000.0 - double(selectedAt)) / 1000.0;
        std::printf("selected unit's status:      %d replies handled in the %.0f s after selection (one poll "
                    "every 3 s); worst poll to reply %lld ms, worst between replies %lld ms\n",
                    statuses, polling, (long long)worstReply, (long long)worstBetween);
    }
    return 0;
}
