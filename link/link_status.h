#pragma once
// What a status reply says about the unit's wireless link, read once for
// everything that acts on it (the link check after a run, the aiming view,
// veltra watch). The window's status line keeps its own wording.
#include <QByteArray>
#include <optional>

enum class LinkState {
    Unknown,        // no reply, or one that names no state the program knows
    NotInRange,     // "NOT ...": the access point is not heard (or not yet joined)
    Associated,     // joined, but the access point refuses the pass phrase
    Authenticated,  // joined and accepted
};

struct LinkStatus {
    LinkState state = LinkState::Unknown;
    QByteArray stateText;          // field 1 as the unit words it
    std::optional<int> levelDbm;   // field 2 when it is a whole number below 0
    QByteArray accessPoint;        // "00:11:22:33:44:55"; empty when absent or all zeros
};

// Reads the raw text of a status reply ("<id>,*STATUS,<payload>"). A
// "NOT" anywhere in the payload means not in range, whatever else it says:
// "NOT AUTHENTICATED" is no link.
LinkStatus ReadLinkStatus(const QByteArray &raw);

// The word the record, the batch report and veltra's JSON use:
// "authenticated", "associated", "not-in-range", or empty for Unknown.
QByteArray LinkStateWord(LinkState state);
