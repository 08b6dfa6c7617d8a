#pragma once
// The wait for a programmed unit's wireless link: after a confirmed run,
// asks the unit's status until it reports AUTHENTICATED or ASSOCIATED, or
// the wait is over. The one place veltra waits for a link.
#include "link_check.h"
#include "unit_session.h"

#include "cli_parser.h"

#include <QCommandLineParser>
#include <functional>
#include <optional>

// --link-wait S and --require-link, for the commands that program units.
struct LinkWaitOptions {
    LinkWaitOptions();
    QCommandLineOption wait;
    QCommandLineOption require;
    void addTo(Cli::Parser &parser) const { parser.addOptions({wait, require}); }
    // The wait in milliseconds; nothing, after saying why, when it is bad.
    std::optional<qint64> waitMs(const QCommandLineParser &parser, const QString &command) const;
};

// waitMs in the program's own (unscaled) milliseconds; 0 checks nothing. A
// stop asked by a signal ends the wait early. progress gets a line when the
// wait begins.
LinkCheck WaitForLink(UnitSession &session, const QByteArray &unitId, qint64 waitMs,
                      const std::function<void(const QString &)> &progress);
