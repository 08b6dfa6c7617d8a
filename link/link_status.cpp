/*
 * Parses a unit's status reply into a LinkStatus, reading the payload's comma-separated fields 1
 * to 3 as state text, level and access point, and names link states for the record.
 */
#include "link_status.h"

#include "reply_parsing.h"
#include "str_functions.h"

LinkStatus ReadLinkStatus(const QByteArray &raw)
{
    const QByteArray payload = ReplyParsing::statusPayload(raw);
    const QByteArray upper = payload.toUpper();
    LinkStatus status;
    status.stateText = GetField(payload, ",", 1);
    // Only a negative whole number is taken as dBm; 0 or a positive value leaves the level unset.
    if (const auto level = ReplyParsing::wholeNumber(GetField(payload, ",", 2)); level && *level < 0)
        status.levelDbm = *level;
    const QByteArray apField = GetField(payload, ",", 3);
    if (!apField.isEmpty()) {
        const QByteArray mac = ReplyParsing::accessPointMac(apField);
        if (!mac.contains("00:00:00:00:00:00"))
            status.accessPoint = mac;
    }
    // NOT is tested first, so a text with NOT before AUTHENTICATED still counts as not in range.
    // The match runs over the whole upper-cased payload, not only the state field.
    if (upper.contains("NOT"))
        status.state = LinkState::NotInRange;
    else if (upper.contains("AUTHENTICATED"))
        status.state = LinkState::Authenticated;
    else if (upper.contains("ASSOCIATED"))
        status.state = LinkState::Associated;
    return status;
}

QByteArray LinkStateWord(LinkState state)
{
    switch (state) {
    case LinkState::Authenticated: return "authenticated";
    case LinkState::Associated: return "associated";
    case LinkState::NotInRange: return "not-in-range";
    case LinkState::Unknown: break;
    }
    // Unknown has no word and gives an empty value.
    return {};
}
