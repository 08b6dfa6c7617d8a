/*
 * Turns a settings reply into form assignments. SplitReplyLines cuts the reply into lines,
 * ReadSettingsReply feeds each line after the first to a ReplyReader, and the reader appends an
 * entry for every keyword rule the upper-cased line matches. The rules are substring tests, not a
 * parse. The reader keeps one piece of state across lines: the WEP index chosen by the last
 * SETAUTHTYPE line.
 */
#include "settings_reply.h"

#include "int_text.h"
#include "secret_text.h"
#include "str_functions.h"
#include "veltra_error.h"

namespace {

bool contains(const QByteArray &upperLine, const char *keyword)
{
    return PosFrom(1, upperLine, keyword) > 0;
}

// Everything after the line's first comma; the whole line when it has none.
QByteArray afterFirstComma(const QByteArray &line)
{
    const int comma = PosFrom(1, line, ",");
    return MidText(line, comma + 1, int(line.size()));
}

QByteArray field(const QByteArray &line, quint8 n)
{
    return GetField(line, ",", n);
}

QByteArray decodeSecret(const QByteArray &transport)
{
    return UnscrambleText(HexToStr(transport), UnitStartKey);
}

class ReplyReader {
public:
    explicit ReplyReader(QList<FormAssignment> &out) : m_out(out) {}

    // Rules are not exclusive and run in this order, so one line can match several; a later
    // assignment to the same entry overrides an earlier one on the form.
    void readLine(QByteArray line)
    {
        QByteArray upper = line.toUpper();
        if (contains(upper, "SETSSID"))
            set("SpecifySSID.text", afterFirstComma(line));
        if (contains(upper, "SETAUTHTYPE,OPEN"))
            m_pendingWep = 2;
        if (contains(upper, "SETAUTHTYPE,SHARED"))
            m_pendingWep = 1;
        if (contains(upper, "SETWEPTYPE,PSK"))
            setIndex("CBPSKorWEP.itemindex", 0);
        if (contains(upper, "SETWEPTYPE,ON"))
            setIndex("CBPSKorWEP.itemindex", m_pendingWep);
        if (contains(upper, "SETPSK")) {
            // Later rules see the line without its keyword part.
            line = afterFirstComma(line);
            upper = line.toUpper();
            set("SpecifyPassword.text", decodeSecret(line));
        }
        if (contains(upper, "SETWEP,"))
            readWepKeys(line);
        if (contains(upper, "SETBRIDGED"))
            setIndex("LBNetworkMode.itemindex", 0);
        // DHCP is searched for in the whole line; the routed rules below pick mode 1 or 2 by it,
        // and the routing rule sets DVR gateway between the two.
        const bool dhcp = contains(upper, "DHCP");
        if (contains(upper, "SETROUTED") && !dhcp) {
            setIndex("LBNetworkMode.itemindex", 1);
            set("WLANIp.text", field(line, 2));
            set("WLANSubnet.text", field(line, 3));
            set("WLANGateway.text", field(line, 4));
            set("DVRIp.text", field(line, 5));
            set("DVRSubnet.text", field(line, 6));
        }
        if (contains(upper, "SETROUTINGRULE"))
            set("DVRGateway.text", field(line, 2));
        if (contains(upper, "SETROUTED") && dhcp) {
            setIndex("LBNetworkMode.itemindex", 2);
            set("DVRIp.text", field(line, 5));
            set("DVRSubnet.text", field(line, 6));
        }
    }

private:
    void readWepKeys(const QByteArray &line)
    {
        // A non-number selection index raises VeltraError, which ends the whole reading in
        // ReadSettingsReply.
        const qint32 index = TextToIntOrRaise(field(line, 2));
        setIndex("CBKeySelect.itemindex", index >= 0 && index <= 4 ? index : -1);
        QByteArray key1;
        for (quint8 n = 1; n <= 4; ++n) {
            // Keys arrive scrambled and are shown as upper-case hexadecimal, so a 13-byte key
            // becomes 26 digits and a 5-byte key 10.
            const QByteArray key = StrToHex(decodeSecret(field(line, n + 2)));
            set("EditKey" + QByteArray::number(n) + ".text", key);
            if (n == 1)
                key1 = key;
        }
        // The key type follows the length of key 1; other lengths leave it.
        if (key1.size() == 26)
            setIndex("CBAthenticationType.itemindex", 0);
        else if (key1.size() == 10)
            setIndex("CBAthenticationType.itemindex", 2);
    }

    void set(const char *entry, const QByteArray &value) { m_out.append({entry, value}); }
    void set(const QByteArray &entry, const QByteArray &value) { m_out.append({entry, value}); }
    void setIndex(const char *entry, int index) { set(entry, QByteArray::number(index)); }

    QList<FormAssignment> &m_out;
    int m_pendingWep = 0;
};

} // namespace

QList<QByteArray> SplitReplyLines(const QByteArray &reply)
{
    QList<QByteArray> lines;
    QByteArray current;
    for (char ch : reply) {
        const quint8 c = static_cast<quint8>(ch);
        // Example: "A\nB\rC" gives "A" and "B"; "C" and anything after the carriage return are
        // dropped. Byte 127 is kept.
        if (c == 13) {
            lines.append(current);
            return lines;
        }
        if (c < 32 || c > 127) {
            lines.append(current);
            current.clear();
            continue;
        }
        current.append(ch);
    }
    return lines;
}

SettingsReply ReadSettingsReply(const QByteArray &reply)
{
    SettingsReply result;
    result.lines = SplitReplyLines(reply);
    ReplyReader reader(result.assignments);
    try {
        // Starts at 1, skipping the first line; only VeltraError is caught.
        for (qsizetype i = 1; i < result.lines.size(); ++i)
            reader.readLine(result.lines[i]);
    } catch (const VeltraError &e) {
        result.error = e.text();
    }
    return result;
}
