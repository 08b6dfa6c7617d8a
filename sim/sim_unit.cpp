/*
 * Simulates one unit answering the program's commands. handleCommand checks the datagram is
 * addressed to this unit and passes it through the silence, restart and ignore rules. It then
 * looks the keyword up in s_commands and calls a handler that returns zero or more framed replies.
 * Set-commands change the pending settings (m_settings) and send nothing back. SETAPPLYCHANGES
 * copies them into the active settings (m_active) and starts a restart. Link state, status, info
 * and the network chosen all come from m_active matched against the heard networks. The settings
 * report shows the pending copy.
 */
#include "sim_unit.h"

#include "reply_parsing.h"
#include "sim_protocol.h"

using SimProtocol::Command;

QByteArray SimWifiNetwork::securityWord(Security s)
{
    switch (s) {
    case Security::Open: return "OPEN";
    case Security::Wpa: return "WPA2";
    case Security::Wep: return "WEP";
    }
    return {};
}

// Dispatch table: keywords are compared exactly, so only upper-case command keywords reach a
// handler.
const SimUnit::CommandRow SimUnit::s_commands[] = {
    {"STATUS", &SimUnit::onStatus},
    {"SITESURVEY", &SimUnit::onSiteSurvey},
    {"VERSION", &SimUnit::onVersion},
    {"GETINFO", &SimUnit::onGetInfo},
    {"GETSETTINGS", &SimUnit::onGetSettings},
    {"SETROAMPERIODMS", &SimUnit::onSetRoamPeriod},
    {"SETROAMTRIGGER", &SimUnit::onSetRoamTrigger},
    {"SETSSID", &SimUnit::onSetSsid},
    {"SETAUTHTYPE", &SimUnit::onSetAuthType},
    {"SETWEPTYPE", &SimUnit::onSetWepType},
    {"SETPSK", &SimUnit::onSetPsk},
    {"SETWEP", &SimUnit::onSetWep},
    {"SETBRIDGED", &SimUnit::onSetBridged},
    {"SETROUTED", &SimUnit::onSetRouted},
    {"SETROUTINGRULE", &SimUnit::onSetRoutingRule},
    {"SETRADIOMODE", &SimUnit::onSetRadioMode},
    {"SETAPPLYCHANGES", &SimUnit::onApplyChanges},
};

SimUnit::SimUnit(const QByteArray &id, const QByteArray &firmware, const QList<SimWifiNetwork> &networks,
                 const SimSettings &settings)
    : m_id(id.toUpper()), m_firmware(firmware), m_networks(networks), m_settings(settings), m_active(settings)
{
    // Each network without a BSSID gets one derived from its SSID, so equal SSIDs get equal
    // addresses across units and runs.
    for (SimWifiNetwork &n : m_networks)
        if (n.bssid.isEmpty())
            n.bssid = SimProtocol::derivedBssid(n.ssid);
}

QList<QByteArray> SimUnit::handleCommand(const QByteArray &datagram)
{
    const std::optional<Command> command = SimProtocol::parseCommand(datagram);
    // The unit's id is upper-case, so the sender's id matches in either case. Commands with an
    // empty id or another unit's id, and everything after power loss, are dropped before being
    // recorded.
    if (!command || command->unitId.toUpper() != m_id || m_silent)
        return {};
    m_received.append(datagram);
    // The command heard last before the power goes is still carried out and answered.
    const bool lastCommand = (m_commandsUntilSilent > 0 && --m_commandsUntilSilent == 0)
        || (!m_silentAfterKeyword.isEmpty() && command->keyword == m_silentAfterKeyword);
    if (lastCommand) {
        m_silent = true;
        note("power lost: silent from now on");
    }
    // Checked after the silence step, so a command heard during a restart can still count toward
    // power loss.
    if (m_restarting) {
        note("restarting, ignored " + command->keyword);
        return {};
    }
    // m_ignored is matched against the keyword as sent, so the unit takes these commands without
    // changing any setting or replying.
    if (m_ignored.contains(command->keyword)) {
        note("ignored " + command->keyword + " as told");
        return {};
    }
    for (const CommandRow &row : s_commands)
        if (command->keyword == row.keyword)
            return (this->*row.handler)(command->arguments, command->hasArguments);
    // Unknown keywords, including lower-case spellings of known ones, are noted and get no reply.
    return refuse("unknown command " + command->keyword);
}

void SimUnit::setSilentAfter(int commands)
{
    m_commandsUntilSilent = commands;
    // Zero silences the unit at once. A negative value never counts down, because handleCommand
    // only decrements positive values.
    if (commands == 0) {
        m_silent = true;
        note("power lost: silent from now on");
    }
}

bool SimUnit::reportsSettings() const
{
    // Firmware whose version cannot be read counts as too old, so GETSETTINGS is refused for it.
    const auto number = ReplyParsing::versionNumber(m_firmware);
    return number && *number >= ReplyParsing::SettingsReadableFrom;
}

QByteArray SimUnit::heartbeat() const
{
    // No heartbeat text while restarting or silent; the caller gets an empty array.
    if (m_restarting || m_silent)
        return {};
    return SimProtocol::reply(m_id, "VA45HB", m_firmware);
}

// The first network with the programmed SSID whose credentials match wins;
// a known SSID with wrong credentials associates without authenticating.
const SimWifiNetwork *SimUnit::joinedNetwork(LinkState *state) const
{
    const SimWifiNetwork *associated = nullptr;
    *state = LinkState::NotAssociated;
    // Without a programmed SSID no network is considered, whatever is in range.
    if (m_active.ssid.isEmpty())
        return nullptr;
    for (const SimWifiNetwork &n : m_networks) {
        if (n.ssid != m_active.ssid)
            continue;
        bool credentialsMatch = false;
        switch (n.security) {
        case SimWifiNetwork::Security::Open:
            credentialsMatch = true;
            break;
        case SimWifiNetwork::Security::Wpa:
            // WPA needs a non-WEP configuration with the exact pass phrase, and that phrase must
            // not equal m_refusedPassPhrase when one is set.
            credentialsMatch = !m_active.usesWep() && m_active.passPhrase == n.secret
                && (m_refusedPassPhrase.isEmpty() || m_active.passPhrase != m_refusedPassPhrase);
            break;
        case SimWifiNetwork::Security::Wep: {
            const int k = m_active.wepKeyIndex;
            // Index 1 to 4 selects wepKeys[index-1]. Index 0, or a network without a key, never
            // authenticates.
            credentialsMatch = m_active.usesWep() && k >= 1 && k <= 4 && !n.secret.isEmpty()
                && m_active.wepKeys[k - 1] == n.secret;
            break;
        }
        }
        if (credentialsMatch) {
            *state = LinkState::Authenticated;
            return &n;
        }
        // The first network with the SSID is kept as a fallback. With "Lab" WPA secret "a"
        // followed by "Lab" open, pass phrase "b" fails the first, then the open one authenticates
        // and is returned.
        if (!associated)
            associated = &n;
    }
    if (associated)
        *state = LinkState::Associated;
    return associated;
}

QByteArray SimUnit::linkStateWord(LinkState state)
{
    switch (state) {
    case LinkState::NotAssociated: return "NOT ASSOCIATED";
    case LinkState::Associated: return "ASSOCIATED";
    case LinkState::Authenticated: return "AUTHENTICATED";
    }
    return {};
}

SimUnit::LinkState SimUnit::linkState() const
{
    // Only the state is needed; the network pointer is discarded.
    LinkState state;
    joinedNetwork(&state);
    return state;
}

QByteArray SimUnit::statusPayload() const
{
    LinkState state;
    const SimWifiNetwork *n = joinedNetwork(&state);
    // Without any SSID match the reply is "NOT ASSOCIATED,0,000000000000". An associated-only
    // network still reports its level and BSSID.
    if (!n)
        return linkStateWord(state) + ",0,000000000000";
    // The level passes through the signal model, so drift or script apply here, for example
    // "AUTHENTICATED,-57,02...".
    return linkStateWord(state) + ',' + QByteArray::number(m_signal.level(n->signalDbm)) + ',' + n->bssid;
}

QList<QByteArray> SimUnit::siteSurveyPayloads() const
{
    QList<QByteArray> out;
    for (const SimWifiNetwork &n : m_networks)
        out << n.ssid + ',' + QByteArray::number(n.signalDbm) + ',' + SimWifiNetwork::securityWord(n.security)
                + ',' + n.bssid;
    return out;
}

namespace {

QByteArray modeText(SimSettings::Mode mode)
{
    switch (mode) {
    case SimSettings::Mode::Bridged: return "Bridged";
    case SimSettings::Mode::Routed: return "Routed";
    case SimSettings::Mode::RoutedDhcp: return "Routed (DHCP)";
    }
    return {};
}

} // namespace

// Diagnostic text for people; it never carries a pass phrase or key.
QByteArray SimUnit::infoPayload() const
{
    LinkState state;
    // Built from the active settings, so changes not yet applied do not show here. The signal
    // shown is the network's base level.
    const SimWifiNetwork *n = joinedNetwork(&state);
    QByteArray text = "Veltra unit (simulated)\n";
    text += "Unit ID: " + m_id + '\n';
    text += "Firmware: " + m_firmware + '\n';
    text += "Link: " + linkStateWord(state) + '\n';
    text += "SSID: " + m_active.ssid + '\n';
    text += "Signal: " + (n ? QByteArray::number(n->signalDbm) + " dBm" : QByteArray("-")) + '\n';
    text += "AP MAC: " + (n ? n->bssid : QByteArray("-")) + '\n';
    // Under WEP the auth type is appended, for example "WEP SHARED". Anything else is shown as
    // "WPA/WPA2" whatever the network's security.
    text += "Security: " + QByteArray(m_active.usesWep() ? "WEP " + m_active.authType : "WPA/WPA2") + '\n';
    text += "Mode: " + modeText(m_active.mode) + '\n';
    text += "Radio: " + m_active.radioMode + '\n';
    text += "Roam: " + QByteArray::number(m_active.roamPeriodMs) + " ms, -" + QByteArray::number(m_active.roamTrigger)
        + " dBm";
    return text;
}

// Header first, lines joined by line feeds, the reply's carriage return last:
// the program reads every line but the first and stops at the carriage
// return. Lines repeat the set-commands as they were given; WEP keys travel
// one per field, each scrambled by itself, behind the key index in clear.
QByteArray SimUnit::settingsPayload() const
{
    // Reads the pending settings, so set-commands show up here even before SETAPPLYCHANGES.
    const SimSettings &s = m_settings;
    QList<QByteArray> lines;
    lines << "Veltra settings, firmware " + m_firmware;
    lines << "SETROAMPERIODMS," + QByteArray::number(s.roamPeriodMs);
    lines << "SETROAMTRIGGER," + QByteArray::number(s.roamTrigger);
    lines << "SETSSID," + s.ssid;
    lines << "SETAUTHTYPE," + s.authType;
    lines << "SETWEPTYPE," + s.wepType;
    // Only one credential line is written: the WEP key list when WEP is in use, the encoded pass
    // phrase otherwise.
    if (s.usesWep()) {
        QByteArray line = "SETWEP," + QByteArray::number(s.wepKeyIndex);
        for (const QByteArray &key : s.wepKeys)
            line += ',' + SimProtocol::encodeSecret(key);
        lines << line;
    } else {
        lines << "SETPSK," + SimProtocol::encodeSecret(s.passPhrase);
    }
    if (s.mode == SimSettings::Mode::Bridged) {
        lines << "SETBRIDGED";
    } else {
        // The five routed fields are rejoined with commas, matching the SETROUTED arguments that
        // set them.
        lines << "SETROUTED," + s.routedAddresses.join(',');
        lines << "SETROUTINGRULE," + s.routingRule;
    }
    lines << "SETRADIOMODE," + s.radioMode;
    return lines.join('\n');
}

void SimUnit::note(const QByteArray &line) const
{
    // With no sink set, notes are dropped.
    if (m_noteSink)
        m_noteSink(m_id + ": " + line);
}

QList<QByteArray> SimUnit::refuse(const QByteArray &why)
{
    // An empty list means no datagram goes back; the reason exists only as a note.
    note("refused: " + why);
    return {};
}

QList<QByteArray> SimUnit::one(const QByteArray &keyword, const QByteArray &payload) const
{
    const QByteArray datagram = SimProtocol::reply(m_id, keyword, payload);
    // A reply over MaxReplyBytes is dropped with a note, so the program never receives an
    // oversized datagram.
    if (datagram.size() > SimProtocol::MaxReplyBytes) {
        note("reply " + keyword + " too long, not sent");
        return {};
    }
    return {datagram};
}

bool SimUnit::setText(QByteArray &field, const QByteArray &arguments, bool hasArguments, const char *what)
{
    // On refusal the field keeps its old value.
    if (!hasArguments) {
        refuse(QByteArray(what) + " without argument");
        return false;
    }
    if (arguments.size() > SimProtocol::MaxTextArgument) {
        refuse(QByteArray(what) + " too long");
        return false;
    }
    field = arguments;
    return true;
}

QList<QByteArray> SimUnit::onStatus(const QByteArray &, bool)
{
    // The reply is built before the step, so the first status reports the model's starting level.
    const QList<QByteArray> reply = one("STATUS", statusPayload());
    m_signal.advance();
    return reply;
}

QList<QByteArray> SimUnit::onSiteSurvey(const QByteArray &, bool)
{
    QList<QByteArray> out;
    // One datagram per network; an oversized one is dropped on its own while the others are still
    // sent.
    for (const QByteArray &payload : siteSurveyPayloads())
        out += one("SITESURVEY", payload);
    return out;
}

QList<QByteArray> SimUnit::onVersion(const QByteArray &, bool)
{
    return one("VERSION", m_firmware);
}

QList<QByteArray> SimUnit::onGetInfo(const QByteArray &, bool)
{
    return one("GETINFO", infoPayload());
}

QList<QByteArray> SimUnit::onGetSettings(const QByteArray &, bool)
{
    if (!reportsSettings())
        return refuse("GETSETTINGS: firmware " + m_firmware + " has no settings report");
    return one("GETSETTINGS", settingsPayload());
}

QList<QByteArray> SimUnit::onSetRoamPeriod(const QByteArray &arguments, bool)
{
    const auto ms = ReplyParsing::wholeNumber(arguments);
    // Negative or non-numeric periods are refused and leave the setting as it was.
    if (!ms || *ms < 0)
        return refuse("roam period not a whole number of milliseconds");
    m_settings.roamPeriodMs = *ms;
    return {};
}

QList<QByteArray> SimUnit::onSetRoamTrigger(const QByteArray &arguments, bool)
{
    const auto level = ReplyParsing::wholeNumber(arguments);
    if (!level || *level < 0)
        return refuse("roam trigger not a whole number");
    m_settings.roamTrigger = *level;
    return {};
}

QList<QByteArray> SimUnit::onSetSsid(const QByteArray &arguments, bool hasArguments)
{
    // Any refusal inside setText is only noted; the empty return means no reply in either case.
    setText(m_settings.ssid, arguments, hasArguments, "SSID");
    return {};
}

QList<QByteArray> SimUnit::onSetAuthType(const QByteArray &arguments, bool)
{
    const QByteArray word = arguments.toUpper();
    if (word != "OPEN" && word != "SHARED")
        return refuse("authentication type " + arguments);
    // Stored in upper case, so "shared" is kept as "SHARED".
    m_settings.authType = word;
    return {};
}

QList<QByteArray> SimUnit::onSetWepType(const QByteArray &arguments, bool)
{
    const QByteArray word = arguments.toLower();
    if (word != "psk" && word != "on")
        return refuse("WEP type " + arguments);
    // Stored in lower case, so "PSK" is kept as "psk".
    m_settings.wepType = word;
    return {};
}

QList<QByteArray> SimUnit::onSetPsk(const QByteArray &arguments, bool)
{
    // The pass phrase must be in transport form: an even count of hex digits that unscrambles.
    // Clear text is refused.
    const auto phrase = SimProtocol::decodeSecret(arguments);
    if (!phrase)
        return refuse("pass phrase not in transport form");
    m_settings.passPhrase = *phrase;
    return {};
}

// The key list arrives scrambled as a whole: "index,key1,key2,key3,key4",
// each key as hexadecimal digits of its bytes.
QList<QByteArray> SimUnit::onSetWep(const QByteArray &arguments, bool)
{
    const auto list = SimProtocol::decodeSecret(arguments);
    if (!list)
        return refuse("WEP key list not in transport form");
    // The decoded text must split into exactly five fields: the index, then four keys.
    const QList<QByteArray> fields = list->split(',');
    if (fields.size() != 5)
        return refuse("WEP key list without index and four keys");
    const auto index = ReplyParsing::wholeNumber(fields[0]);
    // Index 0 to 4 is accepted here, though only 1 to 4 can authenticate a WEP network.
    if (!index || *index < 0 || *index > 4)
        return refuse("WEP key index out of range");
    std::array<QByteArray, 4> keys;
    for (int k = 0; k < 4; ++k) {
        const auto bytes = SimProtocol::hexToBytes(fields[k + 1], SimProtocol::MaxSecretBytes);
        if (!bytes)
            return refuse("WEP key " + QByteArray::number(k + 1) + " not hexadecimal");
        keys[k] = *bytes;
    }
    // Settings change only after all four keys have converted, so a bad key leaves the old index
    // and keys in place.
    m_settings.wepKeyIndex = *index;
    m_settings.wepKeys = keys;
    return {};
}

QList<QByteArray> SimUnit::onSetBridged(const QByteArray &, bool)
{
    m_settings.mode = SimSettings::Mode::Bridged;
    // Bridged mode clears the routed addresses and rule, so the settings report writes only
    // SETBRIDGED.
    m_settings.routedAddresses.clear();
    m_settings.routingRule.clear();
    return {};
}

QList<QByteArray> SimUnit::onSetRouted(const QByteArray &arguments, bool)
{
    const QList<QByteArray> fields = arguments.split(',');
    if (fields.size() != 5)
        return refuse("routed mode needs five addresses");
    for (const QByteArray &f : fields)
        if (f.size() > SimProtocol::MaxTextArgument)
            return refuse("routed address too long");
    m_settings.mode = fields[0].compare("DHCP", Qt::CaseInsensitive) == 0 ? SimSettings::Mode::RoutedDhcp
                                                                           : SimSettings::Mode::Routed;
    m_settings.routedAddresses = fields;
    return {};
}

QList<QByteArray> SimUnit::onSetRoutingRule(const QByteArray &arguments, bool hasArguments)
{
    setText(m_settings.routingRule, arguments, hasArguments, "routing rule");
    return {};
}

QList<QByteArray> SimUnit::onSetRadioMode(const QByteArray &arguments, bool hasArguments)
{
    setText(m_settings.radioMode, arguments, hasArguments, "radio mode");
    return {};
}

QList<QByteArray> SimUnit::onApplyChanges(const QByteArray &, bool)
{
    // Pending settings become active in one copy, so the link state from now on follows every
    // set-command given so far.
    m_active = m_settings;
    // While this flag stays set, commands are noted and dropped and heartbeat() returns nothing.
    m_restarting = true;
    // The logged link state is already computed from the new active settings.
    note("applying settings and restarting; link will be " + linkStateWord(linkState()));
    return {};
}
