#pragma once
// A test that can't run here (no root, no namespace, a missing tool) skips
// itself on a developer's machine, but fails under CI: there a skip would
// count as a pass and hide a missing install step or kernel feature.
#include <QString>
#include <QtTest>

namespace VeltraTest {

// CI sets CI=true; an empty value, "0" or "false" counts as unset.
inline bool skipMustFail()
{
    const QString ci = qEnvironmentVariable("CI").trimmed().toLower();
    return !ci.isEmpty() && ci != QLatin1String("0") && ci != QLatin1String("false");
}

} // namespace VeltraTest

#define VELTRA_SKIP_OR_FAIL(reason)                                                        \
    do {                                                                                   \
        const QString veltraSkipReason_ = (reason);                                        \
        if (VeltraTest::skipMustFail())                                                    \
            QFAIL(qPrintable(QStringLiteral("cannot run under CI: ") + veltraSkipReason_)); \
        QSKIP(qPrintable(veltraSkipReason_));                                              \
    } while (false)
