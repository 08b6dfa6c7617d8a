#pragma once
// The aiming tone: how a level compares with its running average, as a
// beep period and a pitch. Only the difference counts, within +-SpanDb (a
// magnifying glass around the average): at the average the beep is in the
// middle of both ranges, SpanDb above it the fastest and highest, SpanDb
// below it the slowest and lowest; beyond that it stays at the end.
struct ToneStep {
    int periodMs = 0; // from one beep to the next
    int pitchHz = 0;
    bool operator==(const ToneStep &) const = default;
};

namespace SignalTone {
constexpr double SpanDb = 10.0;
constexpr int SlowestPeriodMs = 1000;
constexpr int FastestPeriodMs = 100;
constexpr int LowestPitchHz = 400;
constexpr int HighestPitchHz = 1600;
constexpr int BeepMs = 60; // how long each beep sounds

ToneStep toneFor(double levelDbm, double averageDbm);
} // namespace SignalTone
