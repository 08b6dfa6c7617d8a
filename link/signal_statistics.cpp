/*
 * Accumulates the count, sum, extremes and peak per level and keeps the last RunningSamples levels
 * for the running average; both averages are nullopt until a level is added.
 */
#include "signal_statistics.h"

#include <algorithm>
#include <numeric>

void SignalStatistics::add(int dBm)
{
    ++m_count;
    m_sum += dBm;
    m_min = m_min ? std::min(*m_min, dBm) : dBm;
    m_max = m_max ? std::max(*m_max, dBm) : dBm;
    m_peak = m_peak ? std::max(*m_peak, dBm) : dBm;
    m_recent.append(dBm);
    // Drops the oldest level once the eleventh arrives.
    if (m_recent.size() > RunningSamples)
        m_recent.removeFirst();
}

std::optional<double> SignalStatistics::average() const
{
    if (m_count == 0)
        return std::nullopt;
    return m_sum / m_count;
}

std::optional<double> SignalStatistics::runningAverage() const
{
    if (m_recent.isEmpty())
        return std::nullopt;
    return std::accumulate(m_recent.begin(), m_recent.end(), 0.0) / double(m_recent.size());
}
