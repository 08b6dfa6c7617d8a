#pragma once
// Whether a programming run took: what the run sent compared with what the
// unit reports afterwards, and the small state machine that decides when to
// ask and what the run's result is. No sockets, no timers, no widgets: the
// caller feeds it events and the time, and sends what it asks for.
#include "program_commands.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The window's words for a security and a network mode index, as the
// programming record and every output of veltra use them ("WPA / WPA2",
// "Routed (DHCP)"); empty for an index outside the lists.
QByteArray SecurityText(int securityIndex);
QByteArray ModeText(int networkModeIndex);

// The settings a run's set-commands give a unit, read from the command texts
// (",#KEYWORD,arguments", without unit id and carriage return). Secrets are
// held decoded only for the comparison; they never leave this module.
struct SentSettings {
    QByteArray ssid;
    QByteArray authType;        // "OPEN" or "SHARED"
    QByteArray wepType;         // "psk" or "on", lower case
    int modeIndex = -1;         // 0 Bridged, 1 Routed, 2 Routed (DHCP), -1 none sent
    QList<QByteArray> routed;   // the five fields of the routed command
    QByteArray routingRule;     // the DVR IP
    QByteArray passPhraseTransport; // the SETPSK argument
    QByteArray wepListTransport;    // the SETWEP argument

    bool wep() const { return wepType == "on"; }
    // Security as the window names it: "WPA / WPA2", "WEP (Shared)", "WEP (Open)".
    QByteArray securityText() const;
    // "Bridged", "Routed", "Routed (DHCP)", or empty when no mode was sent.
    QByteArray modeText() const;
    QByteArray wlanIp() const;  // routed: the WLAN address; DHCP: "DHCP"; bridged: empty
    QByteArray dvrIp() const;   // routed modes: the routing rule's address
};

SentSettings ReadSentCommands(const QList<QByteArray> &commands);

// The names of the fields in which a unit's settings reply differs from what
// the commands set, in a fixed order: "SSID", "security", "pass phrase",
// "WEP key selection", "WEP key 1".."WEP key 4", "network mode", "WLAN IP",
// "WLAN subnet", "WLAN gateway", "DVR IP", "DVR subnet", "DVR gateway".
// The reply is read as the settings reader reads it (its DVR IP and gateway
// exchanged, WEP keys one per field); a field the reply doesn't hold, or
// that the reader could not decode, differs. Roam values are not read back
// and not compared. Empty when everything sent came back.
QStringList SettingsDifferences(const QList<QByteArray> &sentCommands, const QByteArray &settingsReply);
QStringList SettingsDifferences(const ProgramEntries &entries, const QByteArray &settingsReply);

// A settings reply as the unit holds it, field by field in the order above,
// named as the commands write them (so the DVR IP is the routing rule's
// address); only the fields the reply holds. The pass phrase is in clear and
// keys are hexadecimal digits: callers showing them to people hide them.
QList<std::pair<QString, QByteArray>> ReportedSettings(const QByteArray &settingsReply);

// The result words of a run, as the programming record writes them.
// NotSeen: a unit a batch plan named that never showed, so no run was made;
// it appears in batch reports, never in the programming record.
// Interrupted: the program was stopped (a signal, the window closed) in the
// middle of the run; the unit may hold part of the new settings.
enum class RunResult { Confirmed, Returned, NotConfirmed, Different, SendFailed, NotSeen, Interrupted };
QByteArray RunResultWord(RunResult result);

// What a returned run adds for people: old firmware came back, but what it
// holds was never read.
inline constexpr char OldFirmwareNote[] =
    "This unit's firmware is older than 2.5.0: it cannot report its settings, so the settings were not checked.";

struct RunOutcome {
    RunResult result = RunResult::NotConfirmed;
    QStringList differences;    // for Different
    QString detail;             // one line for people; never a secret
};

// Confirms one run, from the moment its apply command has gone out.
//
// Firmware from 2.5.0 on (or unknown) answers settings requests: once the
// unit is heard again (heartbeat or status reply) the driver asks for its
// settings, and the first settings reply of that unit decides: confirmed or
// different. Older firmware answers none: once heard again it is asked for
// its status, and a status reply of that unit is the confirmation
// (returned). Requests are repeated while no answer comes. When the caller
// reports the progress bar full, the driver keeps asking for up to
// ExtraWaitMs more; then the run is not confirmed.
class RunConfirmation {
public:
    enum class Request { None, Settings, Status };

    static constexpr qint64 RepeatMs = 3000;     // ask again after this without an answer
    static constexpr qint64 MinGapMs = 1000;     // never ask more often than this
    static constexpr qint64 ExtraWaitMs = 30000; // after the bar is full

    // unitId: 12 characters, upper case. firmwareNumber: major << 16 |
    // minor << 8 | patch, 0 when unknown. nowMs: the caller's clock.
    RunConfirmation(const QByteArray &unitId, const QList<QByteArray> &sentCommands, quint32 firmwareNumber,
                    qint64 nowMs);

    QByteArray unitId() const { return m_unitId; }
    const QList<QByteArray> &sentCommands() const { return m_sent; }
    bool asksSettings() const { return m_asksSettings; }
    // The unit was heard again after the apply command.
    bool unitHeardAgain() const { return m_heard; }

    // A heartbeat or a status reply; other units' are ignored.
    void heard(const QByteArray &unitId, bool statusReply, qint64 nowMs);
    // A settings reply. True when it belongs to this run (its unit, after the
    // run asked): the caller must not apply it to anything else then.
    bool settingsReply(const QByteArray &unitId, const QByteArray &raw, qint64 nowMs);
    // A request the caller could not send; the text goes into the detail.
    void requestFailed(const QString &error);

    // What to send now, if anything; the caller sends it and the driver
    // counts it as asked. barFull: the run's progress bar is at its end.
    Request tick(qint64 nowMs, bool barFull);

    // Set once the run is decided.
    const std::optional<RunOutcome> &outcome() const { return m_outcome; }

private:
    void decide(RunResult result, const QString &detail, const QStringList &differences = {});

    QByteArray m_unitId;
    QList<QByteArray> m_sent;
    bool m_asksSettings;
    bool m_heard = false;
    bool m_heardSinceAsk = false;
    int m_asked = 0;
    qint64 m_lastAskMs = 0;
    std::optional<qint64> m_deadlineMs;
    QString m_requestError;
    std::optional<RunOutcome> m_outcome;
};
