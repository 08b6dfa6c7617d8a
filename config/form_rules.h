#pragma once
// Plain rules the window applies to its own entries: the WEP key types and
// whether the entries of steps 1 to 3 allow programming. They read values
// only, so they are tested without a window.
#include <array>
#include <optional>

// What a WEP key type demands of each key.
struct WepKeyType {
    int length;   // characters per key
    bool hexOnly; // only hexadecimal digits are accepted
};

// The key type at an index of the key type list, in the list's order:
// "128bit / hex", "128bit / ascii", "64bit / hex", "64bit / ascii".
// Nothing for an index outside the list (no selection is -1).
inline std::optional<WepKeyType> WepKeyTypeAt(int index)
{
    constexpr std::array<WepKeyType, 4> types{{{26, true}, {13, false}, {10, true}, {5, false}}};
    if (index < 0 || index >= int(types.size()))
        return std::nullopt;
    return types[size_t(index)];
}

// Security type list: 0 "WPA / WPA2", 1 "WEP (Shared)", 2 "WEP (Open)".
inline bool IsWepSecurity(int securityIndex)
{
    return securityIndex == 1 || securityIndex == 2;
}

// Everything the program button depends on, read from the form.
struct ProgramButtonInputs {
    bool programming = false;
    bool unitSelected = false;
    int ssidLength = 0;
    int passwordLength = 0;
    int securityIndex = 0;  // -1: no selection
    int keyTypeIndex = 0;   // -1: no selection
    int keySelectIndex = 0; // 0 "Unselected", 1..4 "Key 1".."Key 4", -1: no selection
    std::array<int, 4> keyLengths{};
};

// Whether "&PROGRAM UNIT" may be pressed.
// WPA needs a unit, an SSID and a pass phrase of 8 or more characters. WEP
// needs a unit, an SSID, a selected key holding exactly one key length, and
// a key total of one to four key lengths. Without a key type there is no key
// length, so no WEP entry can be complete: WEP stays disabled (WPA doesn't
// look at the keys and is unaffected). A key select list without selection
// counts as "Unselected".
inline bool ProgramButtonAllowed(const ProgramButtonInputs &in)
{
    const std::optional<WepKeyType> keyType = WepKeyTypeAt(in.keyTypeIndex);
    const bool wep = IsWepSecurity(in.securityIndex);

    bool enable = false;
    if (!in.programming && in.unitSelected && in.ssidLength > 0) {
        const bool passwordGate = in.passwordLength >= 8 || wep;
        if (passwordGate) {
            int total = 0;
            for (int n : in.keyLengths)
                total += n;
            bool wholeKeys = false;
            if (keyType) {
                for (int count = 1; count <= 4; ++count)
                    wholeKeys = wholeKeys || total == count * keyType->length;
            }
            enable = wholeKeys || in.securityIndex == 0;
        }
    }
    if (wep) {
        const int k = in.keySelectIndex;
        if (k < 1 || k > 4 || !keyType)
            enable = false;
        else if (in.keyLengths[size_t(k - 1)] != keyType->length)
            enable = false;
    }
    return enable;
}
