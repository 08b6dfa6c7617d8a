#pragma once
// Statistics over a series of signal levels in dBm: the minimum, maximum
// and average of everything added, the peak since it was last reset, and
// the running average of the latest few levels (what the aiming tone
// compares each new level with).
#include <QList>
#include <optional>

class SignalStatistics {
public:
    static constexpr int RunningSamples = 10;

    void add(int dBm);
    // The peak starts again with the next level; the rest is kept.
    void resetPeak() { m_peak.reset(); }
    void clear() { *this = SignalStatistics(); }

    int count() const { return m_count; }
    std::optional<int> minimum() const { return m_min; }
    std::optional<int> maximum() const { return m_max; }
    std::optional<int> peak() const { return m_peak; }
    std::optional<double> average() const;
    std::optional<double> runningAverage() const;

private:
    int m_count = 0;
    double m_sum = 0;
    std::optional<int> m_min, m_max, m_peak;
    QList<int> m_recent; // the latest RunningSamples levels, oldest first
};
