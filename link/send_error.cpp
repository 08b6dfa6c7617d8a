/*
 * Builds a SendError's two texts and its short text from the same list of per-interface failures,
 * each one rendered by describe.
 */
#include "send_error.h"
#include <QStringList>

namespace {
QString describe(const InterfaceSendFailure &f)
{
    // Appends " on <name>" only when the failure names an interface.
    if (f.interfaceName.isEmpty())
        return f.description;
    return f.description + QStringLiteral(" on ") + QString::fromLocal8Bit(f.interfaceName);
}

QString boxText(const QList<InterfaceSendFailure> &failures)
{
    QStringList lines;
    for (const InterfaceSendFailure &f : failures)
        lines << QStringLiteral("Socket Error # %1\r\n%2").arg(f.wsaCode).arg(describe(f));
    // Each failure becomes two lines, and the failures are joined with CRLF.
    return lines.join(QStringLiteral("\r\n"));
}
QString systemWords(const QList<InterfaceSendFailure> &failures)
{
    QStringList parts;
    for (const InterfaceSendFailure &f : failures)
        parts << describe({f.interfaceName, f.wsaCode,
                           f.osError ? SystemErrorText(f.osError) : f.description, f.osError});
    return parts.join(QStringLiteral("; "));
}
} // namespace

SendError::SendError(QList<InterfaceSendFailure> failures)
    : VeltraError(boxText(failures), systemWords(failures)), m_failures(std::move(failures))
{
}

QString SendError::shortText() const
{
    QStringList parts;
    for (const InterfaceSendFailure &f : m_failures)
        parts << describe(f);
    return parts.join(QStringLiteral("; "));
}
