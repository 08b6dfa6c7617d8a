// veltra watch UNIT: the unit's link and signal, one line per status reply,
// for aiming its antenna from a terminal.
#include "cli_command.h"
#include "cli_output.h"
#include "interrupt.h"
#include "link_status.h"
#include "program_validation.h"
#include "signal_statistics.h"
#include "signal_tone.h"
#include "time_base.h"
#include "unit_message.h"
#include "unit_query.h"
#include "veltra_error.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

namespace {

// Every status request is followed by the link's pause; the period can't be shorter.
constexpr double MinIntervalSeconds = 1.0;
// A reply counts while its request is this fresh.
constexpr qint64 ReplyValidMs = 3000;

// The level on a scale from -100 dBm (empty) to -30 dBm (full).
QString levelBar(std::optional<int> dBm, int width = 20)
{
    // Maps the 70 dB span onto width characters. At -65 dBm, (35*20)/70 gives 10 '#' and 10 '.'.
    // At -120 the result is -5, which qBound raises to 0. An unknown level gives an empty bar.
    int filled = 0;
    if (dBm)
        filled = qBound(0, int((*dBm + 100) * width / 70), width);
    return QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char('.'));
}

QString levelText(std::optional<int> dBm)
{
    // Right-aligned to four characters so the column lines up; a missing level keeps the same
    // width with a dash.
    return dBm ? QStringLiteral("%1 dBm").arg(*dBm, 4) : QStringLiteral("   - dBm");
}

int runWatch(const QStringList &args)
{
    UnitQuery::Options options(QStringLiteral("watch"));
    Cli::Parser parser;
    const QCommandLineOption interval(
        QStringLiteral("interval"),
        QStringLiteral("Ask the unit's status every S seconds (default 1; never faster than the link's pause "
                       "after each request allows)."),
        QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("End after N seconds (default: until Ctrl+C)."),
                                     QStringLiteral("N"));
    const QCommandLineOption beep(
        QStringLiteral("beep"),
        QStringLiteral("Sound the terminal bell, faster as the level rises above its running average."));
    parser.addOptions({interval, seconds, beep});
    if (auto done = UnitQuery::parse(
            parser, options,
            QStringLiteral("Watches a unit's link state and signal level: one line per status reply with the time, "
                           "state, level, a bar, the peak and the access point. Ctrl+C ends it with a summary "
                           "(minimum, average and maximum level, time authenticated)."),
            args))
        return *done;
    // The interval is checked up to 3600 seconds. When no value comes back, the command ends with
    // the usage code.
    const std::optional<double> intervalSeconds = Cli::secondsValue(parser, interval, options.command, 3600);
    if (!intervalSeconds)
        return Cli::Usage;
    std::optional<double> limitSeconds;
    if (parser.isSet(seconds)) {
        // Parsed only when --seconds is given, up to a week. Without it limitSeconds stays empty
        // and only a signal ends the loop.
        limitSeconds = Cli::secondsValue(parser, seconds, options.command, 7 * 24 * 3600);
        if (!limitSeconds)
            return Cli::Usage;
    }
    // Short periods are raised to one second: --interval 0.2 gives 1000 ms, while --interval 2.5
    // gives 2500 ms.
    const qint64 periodMs = qint64(qMax(*intervalSeconds, MinIntervalSeconds) * 1000);
    const bool json = options.json;
    const bool bell = parser.isSet(beep);

    // Not gentle: the first Ctrl+C sets stopNow, which over() below checks.
    Interrupt::install(false);
    return UnitQuery::withSession(options, [&](UnitSession &session) {
        UnitQuery::findUnit(session, options);
        // The watch's own (unscaled) clock.
        QElapsedTimer clock;
        clock.start();
        // Real elapsed time divided by TimeBase's factor, so the period, the limit and the 3000 ms
        // reply window are all in the program's own milliseconds.
        auto now = [&] { return qint64(double(clock.elapsed()) / TimeBase::factor()); };
        SignalStatistics stats;
        // Holds the send time of the open request. The reply handler clears it, so a second reply
        // to the same request is dropped.
        std::optional<qint64> askedMs;
        int replies = 0;
        qint64 authenticatedMs = 0;
        std::optional<qint64> authenticatedSince;
        std::optional<int> lastLevel;

        // The handler runs while session.listen waits in the loop below.
        const auto hearing = session.hearEach([&](const HeardDatagram &d) {
            // Only the asked unit's own answer to a request still open.
            if (!askedMs || now() - *askedMs > ReplyValidMs || UnitMessage::classify(d.bytes) != UnitMessage::Status
                || !UnitMessage::isReplyFrom(options.unitId, d.bytes))
                return;
            askedMs.reset();
            const LinkStatus status = ReadLinkStatus(d.bytes);
            ++replies;
            if (status.levelDbm)
                stats.add(*status.levelDbm);
            lastLevel = status.levelDbm;
            const qint64 t = now();
            // The span since the previous reply counts only if that reply was Authenticated.
            // Replies at 0 (Authenticated), 1000 (Authenticated) and 2000 ms (Associated) add 2000
            // ms.
            if (authenticatedSince)
                authenticatedMs += t - *authenticatedSince;
            authenticatedSince.reset();
            if (status.state == LinkState::Authenticated)
                authenticatedSince = t;
            const QDateTime time = QDateTime::currentDateTime();
            // A missing level, peak or access point becomes null rather than being left out, so
            // every line carries the same keys.
            if (json) {
                QJsonObject o{{QStringLiteral("time"), Cli::jsonTime(time)},
                              {QStringLiteral("unit"), QString::fromLatin1(options.unitId)},
                              {QStringLiteral("link"), QString::fromLatin1(LinkStateWord(status.state))},
                              {QStringLiteral("state"), QString::fromLatin1(status.stateText)}};
                o.insert(QStringLiteral("signal_dbm"), status.levelDbm ? QJsonValue(*status.levelDbm) : QJsonValue());
                o.insert(QStringLiteral("peak_dbm"), stats.peak() ? QJsonValue(*stats.peak()) : QJsonValue());
                o.insert(QStringLiteral("access_point"),
                         status.accessPoint.isEmpty() ? QJsonValue() : QString::fromLatin1(status.accessPoint));
                Cli::printJson(o);
            } else {
                Cli::out() << time.toString(QStringLiteral("HH:mm:ss")) << "  "
                           << Cli::unitText(status.stateText).leftJustified(16) << "  " << levelText(status.levelDbm)
                           << "  " << levelBar(status.levelDbm) << "  peak "
                           << (stats.peak() ? QStringLiteral("%1 dBm").arg(*stats.peak()) : QStringLiteral("-"))
                           << "  AP "
                           << (status.accessPoint.isEmpty() ? QStringLiteral("N/A") : Cli::unitText(status.accessPoint))
                           << "\n";
                // Flushed for each reply so a pipe or terminal sees the line at once.
                Cli::out().flush();
            }
        });

        // The bell, at the tone's rate: faster the further the level is above its running average.
        QTimer bellTimer;
        qint64 nextBellMs = 0;
        // Fires about every 20 ms but rings only once nextBellMs is reached. The next ring is set
        // from SignalTone's period for the latest level against the running average. There is no
        // ring until both a level and an average exist.
        QObject::connect(&bellTimer, &QTimer::timeout, [&] {
            const auto average = stats.runningAverage();
            if (!lastLevel || !average || now() < nextBellMs)
                return;
            Cli::err() << '\a';
            Cli::err().flush();
            nextBellMs = now() + SignalTone::toneFor(*lastLevel, *average).periodMs;
        });
        if (bell)
            bellTimer.start(TimeBase::scaled(20));

        // -1 means no limit.
        const qint64 limitMs = limitSeconds ? qint64(*limitSeconds * 1000) : -1;
        auto over = [&] { return Interrupt::stopNow() || (limitMs >= 0 && now() >= limitMs); };
        // Each round sends one status request, then listens in slices of at most 50 ms until the
        // period has passed. With 1000 ms and 970 ms already gone, the last slice is 30 ms.
        while (!over()) {
            const qint64 started = now();
            askedMs = started;
            try {
                session.send(options.unitId, ",#STATUS");
            } catch (const VeltraError &e) {
                // A send failure ends the watch with the failure code and no summary.
                return Cli::fail(options.command, e.text(), Cli::Failed);
            }
            while (!over() && now() - started < periodMs)
                session.listen(TimeBase::scaled(int(qMin<qint64>(50, periodMs - (now() - started)))));
        }
        bellTimer.stop();
        // Closes a span still open at the stop, so the summary counts authenticated time up to the
        // end.
        if (authenticatedSince)
            authenticatedMs += now() - *authenticatedSince;

        // With no reply at all, the unit is reported as not heard instead of printing an empty
        // summary.
        if (replies == 0)
            return UnitQuery::notHeard(options, QStringLiteral("a status request"));
        auto dBm = [](std::optional<double> v) {
            // The average is shown to one decimal; a missing value shows as a dash.
            return v ? QStringLiteral("%1 dBm").arg(*v, 0, 'f', 1) : QStringLiteral("-");
        };
        const QString summary =
            QStringLiteral("%1 replies: min %2, avg %3, max %4; authenticated for %5 s")
                .arg(replies)
                .arg(stats.minimum() ? QStringLiteral("%1 dBm").arg(*stats.minimum()) : QStringLiteral("-"),
                     dBm(stats.average()),
                     stats.maximum() ? QStringLiteral("%1 dBm").arg(*stats.maximum()) : QStringLiteral("-"))
                .arg(authenticatedMs / 1000.0, 0, 'f', 1);
        // JSON lines stay objects on standard output; the summary is for people.
        (json ? Cli::err() : Cli::out()) << summary << "\n";
        (json ? Cli::err() : Cli::out()).flush();
        return int(Cli::Success);
    });
}

// Registers the command under "watch", with its one-line description and runWatch as its entry,
// when the program starts.
const Cli::Registration reg({QStringLiteral("watch"), QStringLiteral("a unit's link and signal, live"), runWatch});

} // namespace
