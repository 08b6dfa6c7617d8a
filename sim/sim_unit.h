#pragma once
// One simulated Veltra unit: what it hears, what it keeps, what it answers.
// No sockets and no timers here; SimHost runs units on a link and a clock.
#include "sim_signal.h"

#include <QByteArray>
#include <QList>
#include <array>
#include <functional>

// A wireless network the unit can hear.
struct SimWifiNetwork {
    enum class Security { Open, Wpa, Wep };
    QByteArray ssid;
    int signalDbm = -60;
    Security security = Security::Wpa;
    QByteArray secret;  // WPA: the pass phrase; WEP: the key bytes; open: unused
    QByteArray bssid;   // 12 hexadecimal digits; derived from the SSID when empty

    static QByteArray securityWord(Security s);
};

// The configuration a unit holds, as the set-commands give it.
struct SimSettings {
    enum class Mode { Bridged, Routed, RoutedDhcp };
    int roamPeriodMs = 60000;
    int roamTrigger = 75;
    QByteArray ssid;
    QByteArray authType = "OPEN";   // OPEN or SHARED
    QByteArray wepType = "psk";     // psk (WPA) or on (WEP), as the program words them
    QByteArray passPhrase;          // in clear, decoded from the transport form
    int wepKeyIndex = 0;            // 0 unselected, 1..4
    std::array<QByteArray, 4> wepKeys;  // key bytes
    Mode mode = Mode::Bridged;
    // The five addresses of the routed command as sent: WLAN IP, WLAN subnet,
    // WLAN gateway, the unit's DVR-side address (the DVR's gateway), DVR subnet.
    QList<QByteArray> routedAddresses;
    QByteArray routingRule;         // the DVR's address
    QByteArray radioMode = "BGAN";

    bool usesWep() const { return wepType.compare("on", Qt::CaseInsensitive) == 0; }
    bool operator==(const SimSettings &) const = default;
};

class SimUnit {
public:
    enum class LinkState { NotAssociated, Associated, Authenticated };

    // The id is 12 hexadecimal digits (kept upper-cased); the firmware version
    // text is sent as it is, for example "2.5.0".
    SimUnit(const QByteArray &id, const QByteArray &firmware = "2.5.0",
            const QList<SimWifiNetwork> &networks = {}, const SimSettings &settings = {});

    QByteArray id() const { return m_id; }
    QByteArray firmware() const { return m_firmware; }
    const QList<SimWifiNetwork> &networks() const { return m_networks; }

    // The configuration as programmed (what GETSETTINGS reports) and the one
    // in force since the last restart (what the radio uses).
    const SimSettings &settings() const { return m_settings; }
    const SimSettings &activeSettings() const { return m_active; }
    LinkState linkState() const;
    // The word a status reply starts with: "NOT ASSOCIATED", "ASSOCIATED", "AUTHENTICATED".
    static QByteArray linkStateWord(LinkState state);

    // One datagram from the link; returns the reply datagrams, in order.
    // Commands for other unit ids, malformed or refused commands, and all
    // commands while restarting or silent give none.
    QList<QByteArray> handleCommand(const QByteArray &datagram);

    // The heartbeat datagram; empty while restarting or silent.
    QByteArray heartbeat() const;

    // ",#SETAPPLYCHANGES" puts the programmed settings in force and starts a
    // restart, which lasts until finishRestart() (called by the host's timer).
    bool isRestarting() const { return m_restarting; }
    void finishRestart() { m_restarting = false; }

    // A unit that loses power: after it has heard `commands` more commands
    // (0: at once) it neither answers nor sends heartbeats, for good.
    // Negative: never (the default).
    void setSilentAfter(int commands);
    // The same, after the first command with that keyword (e.g. "SETROAMPERIODMS").
    void setSilentAfterCommand(const QByteArray &keyword) { m_silentAfterKeyword = keyword.toUpper(); }
    bool isSilent() const { return m_silent; }

    // Set-commands (keywords such as "SETSSID") the unit takes without
    // keeping their values, so it comes back with what it held before.
    void setIgnoredCommands(const QList<QByteArray> &keywords) { m_ignored = keywords; }

    // How the reported level moves from one status reply to the next.
    void setSignal(const SimSignal &signal) { m_signal = signal; }
    const SimSignal &signal() const { return m_signal; }

    // A pass phrase the access points refuse: a unit programmed with it
    // associates but never authenticates (reports ASSOCIATED after the apply).
    void setRefusedPassPhrase(const QByteArray &passPhrase) { m_refusedPassPhrase = passPhrase; }

    // Firmware from 2.5.0 on answers settings requests; older firmware doesn't.
    bool reportsSettings() const;

    // Every datagram that carried this unit's id, in arrival order.
    const QList<QByteArray> &receivedCommands() const { return m_received; }

    // A line for each notable event (refused command, restart, new state).
    void setNoteSink(std::function<void(const QByteArray &)> sink) { m_noteSink = std::move(sink); }

    // Reply payloads, also used by the tests' expectations.
    QByteArray statusPayload() const;
    QByteArray infoPayload() const;
    QByteArray settingsPayload() const;
    QList<QByteArray> siteSurveyPayloads() const;

private:
    using Handler = QList<QByteArray> (SimUnit::*)(const QByteArray &arguments, bool hasArguments);
    struct CommandRow {
        const char *keyword;
        Handler handler;
    };
    static const CommandRow s_commands[];

    QList<QByteArray> onStatus(const QByteArray &, bool);
    QList<QByteArray> onSiteSurvey(const QByteArray &, bool);
    QList<QByteArray> onVersion(const QByteArray &, bool);
    QList<QByteArray> onGetInfo(const QByteArray &, bool);
    QList<QByteArray> onGetSettings(const QByteArray &, bool);
    QList<QByteArray> onSetRoamPeriod(const QByteArray &, bool);
    QList<QByteArray> onSetRoamTrigger(const QByteArray &, bool);
    QList<QByteArray> onSetSsid(const QByteArray &, bool);
    QList<QByteArray> onSetAuthType(const QByteArray &, bool);
    QList<QByteArray> onSetWepType(const QByteArray &, bool);
    QList<QByteArray> onSetPsk(const QByteArray &, bool);
    QList<QByteArray> onSetWep(const QByteArray &, bool);
    QList<QByteArray> onSetBridged(const QByteArray &, bool);
    QList<QByteArray> onSetRouted(const QByteArray &, bool);
    QList<QByteArray> onSetRoutingRule(const QByteArray &, bool);
    QList<QByteArray> onSetRadioMode(const QByteArray &, bool);
    QList<QByteArray> onApplyChanges(const QByteArray &, bool);

    QList<QByteArray> refuse(const QByteArray &why);
    QList<QByteArray> one(const QByteArray &keyword, const QByteArray &payload) const;
    bool setText(QByteArray &field, const QByteArray &arguments, bool hasArguments, const char *what);
    const SimWifiNetwork *joinedNetwork(LinkState *state) const;
    void note(const QByteArray &line) const;

    QByteArray m_id;
    QByteArray m_firmware;
    QList<SimWifiNetwork> m_networks;
    SimSettings m_settings;
    SimSettings m_active;
    bool m_restarting = false;
    bool m_silent = false;
    int m_commandsUntilSilent = -1;
    QByteArray m_silentAfterKeyword;
    QList<QByteArray> m_ignored;
    SimSignal m_signal;
    QByteArray m_refusedPassPhrase;
    QList<QByteArray> m_received;
    std::function<void(const QByteArray &)> m_noteSink;
};
