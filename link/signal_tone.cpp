#include "signal_tone.h"

#include <algorithm>
#include <cmath>

namespace SignalTone {

ToneStep toneFor(double levelDbm, double averageDbm)
{
    const double rise = std::clamp(levelDbm - averageDbm, -SpanDb, SpanDb);
    const double t = (rise + SpanDb) / (2 * SpanDb); // 0 at the bottom of the glass, 1 at its top
    ToneStep step;
    step.periodMs = int(std::lround(SlowestPeriodMs + t * (FastestPeriodMs - SlowestPeriodMs)));
    step.pitchHz = int(std::lround(LowestPitchHz + t * (HighestPitchHz - LowestPitchHz)));
    return step;
}

} // namespace SignalTone
