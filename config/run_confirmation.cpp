/*
 * Decides whether a programming run took, by rebuilding the settings that the sent command texts
 * give a unit and comparing them, field by field, with what the settings reader takes from the
 * unit's reply. ReadSentCommands folds the commands into SentSettings. expectedValues and
 * reportedValues then put both sides under the same field names, and SettingsDifferences walks
 * FieldOrder over them. RunConfirmation is driven by the caller: heard and settingsReply feed it
 * events, tick says what to send and enforces the deadline, and decide records the outcome, after
 * which every entry point returns early.
 */
#include "run_confirmation.h"

#include "reply_parsing.h"
#include "secret_text.h"
#include "settings_reply.h"
#include "str_functions.h"

#include <QHash>
#include <exception>

namespace {

// The keyword of a command text and what follows its comma.
struct CommandParts {
    QByteArray keyword;
    QByteArray arguments;
};

// Only the first comma splits: ",#SETSSID,my,net" gives keyword "SETSSID" and arguments "my,net",
// and ",#SETBRIDGED" gives empty arguments. A text without the ",#" prefix is not a command.
std::optional<CommandParts> splitCommand(const QByteArray &command)
{
    if (!command.startsWith(",#"))
        return std::nullopt;
    const QByteArray body = command.mid(2);
    const qsizetype comma = body.indexOf(',');
    if (comma < 0)
        return CommandParts{body, {}};
    return CommandParts{body.left(comma), body.mid(comma + 1)};
}

// The clear bytes of a secret in transport form; nullopt when it doesn't decode.
std::optional<QByteArray> decodeTransport(const QByteArray &transport)
{
    // Any std::exception thrown while reading the hex or unscrambling becomes nullopt; the callers
    // then expect an empty value.
    try {
        return UnscrambleText(HexToStr(transport), UnitStartKey);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Field values keyed by the names the result reports, both sides alike.
using FieldValues = QHash<QString, QByteArray>;

// The order in which differences and reported fields are listed; a name missing here is never
// compared or reported.
const char *const FieldOrder[] = {
    "SSID", "security", "pass phrase", "WEP key selection", "WEP key 1", "WEP key 2", "WEP key 3", "WEP key 4",
    "network mode", "WLAN IP", "WLAN subnet", "WLAN gateway", "DVR IP", "DVR subnet", "DVR gateway",
};

// The security index the settings reader gives the same words.
int securityIndex(const SentSettings &s)
{
    // Matches the reader, which gives 0 for PSK, 2 after SETAUTHTYPE,OPEN and 1 after
    // SETAUTHTYPE,SHARED; here any auth type other than "OPEN" counts as 1.
    if (!s.wep())
        return 0;
    return s.authType == "OPEN" ? 2 : 1;
}

// Only the fields the commands determine are inserted, so SettingsDifferences compares just those.
// SSID and security are always present, even when no command set them, along with either the pass
// phrase or the WEP fields.
FieldValues expectedValues(const SentSettings &s)
{
    FieldValues v;
    v.insert("SSID", s.ssid);
    v.insert("security", QByteArray::number(securityIndex(s)));
    if (s.wep()) {
        // The writer scrambles index and keys as one list; keys are hexadecimal digits in it.
        const QByteArray list = decodeTransport(s.wepListTransport).value_or(QByteArray());
        // A list that fails to decode becomes empty: the selection then reads 0 and every key is
        // empty, because value() yields a default for missing positions and toInt gives 0 for a
        // non-number.
        const QList<QByteArray> fields = list.split(',');
        const auto index = fields.value(0).toInt();
        // An out-of-range index collapses to -1 as the reader does it, so a sent "7" is expected
        // as "-1".
        v.insert("WEP key selection", QByteArray::number(index >= 0 && index <= 4 ? index : -1));
        // Keys are upper-cased because the reader re-encodes the decoded keys with StrToHex, which
        // writes upper-case digits.
        for (int k = 1; k <= 4; ++k)
            v.insert("WEP key " + QString::number(k), fields.value(k).toUpper());
    } else {
        v.insert("pass phrase", decodeTransport(s.passPhraseTransport).value_or(QByteArray()));
    }
    // With no mode command, modeIndex stays -1 and no mode or address field is expected.
    if (s.modeIndex >= 0)
        v.insert("network mode", QByteArray::number(s.modeIndex));
    if (s.modeIndex == 1) {
        v.insert("WLAN IP", s.routed.value(0));
        v.insert("WLAN subnet", s.routed.value(1));
        v.insert("WLAN gateway", s.routed.value(2));
    }
    // Routed fields four and five are expected in DVR gateway and DVR subnet, and the routing rule
    // in DVR IP, under the names reportedValues gives the reader's entries.
    if (s.modeIndex == 1 || s.modeIndex == 2) {
        v.insert("DVR gateway", s.routed.value(3));
        v.insert("DVR subnet", s.routed.value(4));
        v.insert("DVR IP", s.routingRule);
    }
    return v;
}

// What the settings reader would put into the form, named by what was sent.
FieldValues reportedValues(const QByteArray &reply)
{
    // The reader puts the routed line's fifth field into the DVR IP entry and
    // the routing rule into the DVR gateway entry; the writer means the
    // opposite, so they are named here as written.
    static const QHash<QByteArray, QString> names = {
        {"SpecifySSID.text", "SSID"},
        {"CBPSKorWEP.itemindex", "security"},
        {"SpecifyPassword.text", "pass phrase"},
        {"CBKeySelect.itemindex", "WEP key selection"},
        {"EditKey1.text", "WEP key 1"},
        {"EditKey2.text", "WEP key 2"},
        {"EditKey3.text", "WEP key 3"},
        {"EditKey4.text", "WEP key 4"},
        {"LBNetworkMode.itemindex", "network mode"},
        {"WLANIp.text", "WLAN IP"},
        {"WLANSubnet.text", "WLAN subnet"},
        {"WLANGateway.text", "WLAN gateway"},
        {"DVRIp.text", "DVR gateway"},
        {"DVRSubnet.text", "DVR subnet"},
        {"DVRGateway.text", "DVR IP"},
    };
    // ReadSettingsReply stops at a conversion error. Assignments made before it are still used,
    // and fields it never reached are absent, so they count as different.
    FieldValues v;
    // Later lines win, as they do on the form.
    for (const FormAssignment &a : ReadSettingsReply(reply).assignments)
        if (const auto name = names.constFind(a.entry); name != names.cend())
            v.insert(*name, a.value);
    return v;
}

} // namespace

// The order comes from FieldOrder, not from the order of lines in the reply.
QList<std::pair<QString, QByteArray>> ReportedSettings(const QByteArray &settingsReply)
{
    const FieldValues values = reportedValues(settingsReply);
    QList<std::pair<QString, QByteArray>> fields;
    for (const char *name : FieldOrder)
        if (const auto it = values.constFind(QString::fromLatin1(name)); it != values.cend())
            fields.append({it.key(), *it});
    return fields;
}

QByteArray SecurityText(int securityIndex)
{
    switch (securityIndex) {
    case 0: return "WPA / WPA2";
    case 1: return "WEP (Shared)";
    case 2: return "WEP (Open)";
    default: return {};
    }
}

QByteArray ModeText(int networkModeIndex)
{
    switch (networkModeIndex) {
    case 0: return "Bridged";
    case 1: return "Routed";
    case 2: return "Routed (DHCP)";
    default: return {};
    }
}

QByteArray SentSettings::securityText() const
{
    // Same mapping as securityIndex: 0 without WEP, 2 for "OPEN", 1 for any other auth type.
    return SecurityText(wep() ? (authType == "OPEN" ? 2 : 1) : 0);
}

QByteArray SentSettings::modeText() const
{
    return ModeText(modeIndex);
}

QByteArray SentSettings::wlanIp() const
{
    if (modeIndex == 1)
        return routed.value(0);
    // Bridged, or no mode sent, gives an empty address.
    return modeIndex == 2 ? QByteArray("DHCP") : QByteArray();
}

QByteArray SentSettings::dvrIp() const
{
    return modeIndex == 1 || modeIndex == 2 ? routingRule : QByteArray();
}

SentSettings ReadSentCommands(const QList<QByteArray> &commands)
{
    SentSettings s;
    // Later commands override earlier ones; texts that don't split and unknown keywords are
    // skipped. Keywords are compared case-sensitively.
    for (const QByteArray &command : commands) {
        const auto parts = splitCommand(command);
        if (!parts)
            continue;
        const QByteArray &k = parts->keyword;
        const QByteArray &a = parts->arguments;
        if (k == "SETSSID") {
            s.ssid = a;
        } else if (k == "SETAUTHTYPE") {
            s.authType = a.toUpper();
        } else if (k == "SETWEPTYPE") {
            s.wepType = a.toLower();
        } else if (k == "SETPSK") {
            s.passPhraseTransport = a;
        } else if (k == "SETWEP") {
            s.wepListTransport = a;
        } else if (k == "SETBRIDGED") {
            // Bridged drops any routed fields and routing rule sent earlier, so a SETROUTINGRULE
            // before SETBRIDGED is lost, while one after it is kept with modeIndex 0.
            s.modeIndex = 0;
            s.routed.clear();
            s.routingRule.clear();
        } else if (k == "SETROUTED") {
            s.routed = a.split(',');
            // "DHCP" anywhere in the arguments, in any case, selects mode 2; otherwise the mode is
            // 1.
            s.modeIndex = a.toUpper().contains("DHCP") ? 2 : 1;
        } else if (k == "SETROUTINGRULE") {
            s.routingRule = a;
        }
    }
    return s;
}

QStringList SettingsDifferences(const QList<QByteArray> &sentCommands, const QByteArray &settingsReply)
{
    const FieldValues expected = expectedValues(ReadSentCommands(sentCommands));
    const FieldValues reported = reportedValues(settingsReply);
    QStringList differing;
    for (const char *field : FieldOrder) {
        const QString name = QString::fromLatin1(field);
        if (!expected.contains(name))
            continue;
        const auto got = reported.constFind(name);
        // A name the reply lacks, or one whose bytes differ, is listed. The comparison is
        // byte-exact, so a sent SSID "Yard" read back as "yard" gives ["SSID"].
        if (got == reported.cend() || *got != expected.value(name))
            differing << name;
    }
    return differing;
}

QStringList SettingsDifferences(const ProgramEntries &entries, const QByteArray &settingsReply)
{
    return SettingsDifferences(BuildProgramCommands(entries), settingsReply);
}

QByteArray RunResultWord(RunResult result)
{
    switch (result) {
    case RunResult::Confirmed: return "confirmed";
    case RunResult::Returned: return "returned";
    case RunResult::NotConfirmed: return "not-confirmed";
    case RunResult::Different: return "different";
    case RunResult::SendFailed: return "send-failed";
    case RunResult::NotSeen: return "not-seen";
    case RunResult::Interrupted: return "interrupted";
    }
    // Reached only for a value outside the enumerators, giving an empty word.
    return {};
}

// ---- the driver

RunConfirmation::RunConfirmation(const QByteArray &unitId, const QList<QByteArray> &sentCommands,
                                 quint32 firmwareNumber, qint64 nowMs)
    : m_unitId(unitId.toUpper()),
      m_sent(sentCommands),
      m_asksSettings(firmwareNumber == 0 || firmwareNumber >= ReplyParsing::SettingsReadableFrom),
      m_lastAskMs(nowMs)
{
}

// nowMs is unused. An event arriving after the outcome, or from another unit (ids compared
// upper-cased), is dropped. Any other event marks the unit heard, which lets tick start asking and
// shortens the gap before the next request. Returned needs a status reply after at least one
// request was counted, so a status reply heard before tick asked decides nothing.
void RunConfirmation::heard(const QByteArray &unitId, bool statusReply, qint64 nowMs)
{
    Q_UNUSED(nowMs);
    if (m_outcome || unitId.toUpper() != m_unitId)
        return;
    m_heard = true;
    m_heardSinceAsk = true;
    // Old firmware: its status reply after the restart is all it can say.
    if (statusReply && !m_asksSettings && m_asked > 0)
        decide(RunResult::Returned, QStringLiteral("firmware below 2.5.0 reports no settings; the unit came back "
                                                   "and answered a status request"));
}

// A reply is claimed only for this unit, on firmware that answers settings, after at least one
// request. One arriving after the outcome is still claimed but changes nothing, so the first reply
// alone decides.
bool RunConfirmation::settingsReply(const QByteArray &unitId, const QByteArray &raw, qint64 nowMs)
{
    Q_UNUSED(nowMs);
    if (unitId.toUpper() != m_unitId || !m_asksSettings || m_asked == 0)
        return false;
    if (m_outcome)
        return true; // a late answer to a repeated request
    m_heard = true;
    const QStringList differing = SettingsDifferences(m_sent, raw);
    if (differing.isEmpty())
        decide(RunResult::Confirmed, QStringLiteral("settings read back match"));
    else
        decide(RunResult::Different, QStringLiteral("the unit reports other values for: ") + differing.join(", "),
               differing);
    return true;
}

// Only the latest error is kept, and it appears only in a not-confirmed detail.
void RunConfirmation::requestFailed(const QString &error)
{
    m_requestError = error;
}

// The deadline is started by the first full bar and never moved: a bar first full at 50000 ends
// the run at 80000. It is checked before anything else, so it ends the run even if the unit was
// never heard.
RunConfirmation::Request RunConfirmation::tick(qint64 nowMs, bool barFull)
{
    if (m_outcome)
        return Request::None;
    if (barFull && !m_deadlineMs)
        m_deadlineMs = nowMs + ExtraWaitMs;
    if (m_deadlineMs && nowMs >= *m_deadlineMs) {
        QString detail;
        if (!m_heard)
            detail = QStringLiteral("the unit was not heard again after the apply command");
        else if (m_asksSettings)
            detail = QStringLiteral("the unit was heard again but did not report its settings");
        else
            detail = QStringLiteral("the unit was heard again but did not answer a status request");
        if (!m_requestError.isEmpty())
            detail += QStringLiteral("; a request could not be sent: ") + m_requestError;
        decide(RunResult::NotConfirmed, detail);
        return Request::None;
    }
    if (!m_heard)
        return Request::None;
    const qint64 since = nowMs - m_lastAskMs;
    // The first request goes out on the first tick after the unit is heard. Later ones go after
    // RepeatMs without an answer, or after MinGapMs once the unit was heard again. Example: asked
    // at 10000 and heard at 10500, the next request is due at 11000; if the unit is not heard, it
    // is due at 13000.
    const bool due = m_asked == 0 || since >= RepeatMs || (m_heardSinceAsk && since >= MinGapMs);
    if (!due)
        return Request::None;
    // The request is counted as asked here, whether or not the caller manages to send it.
    ++m_asked;
    m_lastAskMs = nowMs;
    m_heardSinceAsk = false;
    return m_asksSettings ? Request::Settings : Request::Status;
}

// Overwrites any earlier outcome; the callers' early returns keep the first one.
void RunConfirmation::decide(RunResult result, const QString &detail, const QStringList &differences)
{
    m_outcome = RunOutcome{result, differences, detail};
}
