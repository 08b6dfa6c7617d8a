/*
 * Reads the --link-wait seconds as milliseconds and, after a programming run, asks the unit for
 * its status again and again. Every heard datagram is fed to a LinkCheck until it says it is done,
 * a signal asks for a stop, or a send fails. LinkCheck decides when to ask and what the answers
 * mean; this loop only sends and listens.
 */
#include "link_wait.h"

#include "cli_command.h"
#include "cli_output.h"
#include "wait_note.h"
#include "interrupt.h"
#include "time_base.h"
#include "veltra_error.h"

#include <QElapsedTimer>

LinkWaitOptions::LinkWaitOptions()
    : wait(QStringLiteral("link-wait"),
           QStringLiteral("After a confirmed run, wait this long for the unit to report its link to the access "
                          "point (default 20; 0 skips the check)."),
           QStringLiteral("S"), QStringLiteral("20")),
      require(QStringLiteral("require-link"),
              QStringLiteral("Exit with 3 when a unit reports no link to its access point within the --link-wait "
                             "time."))
{
}

std::optional<qint64> LinkWaitOptions::waitMs(const QCommandLineParser &parser, const QString &command) const
{
    const std::optional<double> seconds = Cli::secondsValue(parser, wait, command, 3600);
    if (!seconds)
        return std::nullopt;
    // 2.5 seconds becomes 2500 ms; the bound is 3600 seconds.
    return qint64(*seconds * 1000);
}

LinkCheck WaitForLink(UnitSession &session, const QByteArray &unitId, qint64 waitMs,
                      const std::function<void(const QString &)> &progress)
{
    QElapsedTimer clock;
    clock.start();
    auto now = [&] { return qint64(double(clock.elapsed()) / TimeBase::factor()); };
    LinkCheck check(unitId, waitMs, now());
    // When LinkCheck declines to check, it returns at once, with no progress line and no request.
    if (!check.checked())
        return check;
    progress(LinkCheckText::checking());
    const qint64 endMs = now() + waitMs;
    const Cli::WaitNote note(QStringLiteral("checking unit %1's wireless link").arg(Cli::unitIdText(unitId)),
                             [&] { return qint64(double(endMs - now()) * TimeBase::factor()); });
    const auto hearing = session.hearEach([&](const HeardDatagram &d) { check.heard(d.bytes); });
    while (!check.done(now()) && !Interrupt::stopNow()) {
        // Between requests it listens in 50 ms slices, so replies reach check.heard.
        if (!check.askNow(now())) {
            session.listen(TimeBase::scaled(50));
            continue;
        }
        try {
            session.send(unitId, ",#STATUS");
        } catch (const VeltraError &) {
            break; // the run is over and confirmed; the link stays unknown
        }
    }
    return check;
}
