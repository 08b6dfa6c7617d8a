/*
 * Models how a unit's reported signal level changes between status replies. Fixed returns the
 * network's own level. Drift adds an offset moved by a seeded linear congruential generator and
 * kept within plus or minus the span. Script cycles through a list of levels. Callers read level()
 * for each reply and call advance() afterwards. reseeded() copies a model but gives it its own
 * walk.
 */
#include "sim_signal.h"

#include "reply_parsing.h"

#include <algorithm>

SimSignal SimSignal::drifting(int spanDb, quint32 seed)
{
    SimSignal s;
    s.m_kind = Kind::Drift;
    s.m_span = spanDb;
    // A zero seed is replaced by 1, here and in reseeded.
    s.m_state = seed ? seed : 1;
    return s;
}

SimSignal SimSignal::scripted(const QList<int> &levels)
{
    SimSignal s;
    // An empty list falls back to Fixed, so level() never indexes an empty script and advance()
    // never takes a modulo of zero.
    s.m_kind = levels.isEmpty() ? Kind::Fixed : Kind::Script;
    s.m_script = levels;
    return s;
}

std::optional<SimSignal> SimSignal::parse(const QByteArray &text, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<SimSignal> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (text == "fixed")
        return SimSignal();
    // Plain "drift" uses DefaultDriftDb (12 dB) and seed 1.
    if (text == "drift")
        return drifting();
    if (text.startsWith("drift:")) {
        const auto span = ReplyParsing::wholeNumber(text.mid(6));
        if (!span || *span < 1 || *span > 40)
            return fail(QStringLiteral("--signal drift:SPAN needs a span from 1 to 40 dB"));
        return drifting(*span);
    }
    if (text.startsWith("script:")) {
        QList<int> levels;
        // Each level is trimmed before parsing, so "script:-50, -70" is accepted. Levels must be
        // -120 to -1.
        for (const QByteArray &item : text.mid(7).split(',')) {
            const auto level = ReplyParsing::wholeNumber(item.trimmed());
            if (!level || *level < -120 || *level > -1)
                return fail(QStringLiteral("--signal script: '%1' is not a level from -120 to -1 dBm")
                                .arg(QString::fromLatin1(item)));
            levels << *level;
        }
        return scripted(levels);
    }
    return fail(QStringLiteral("--signal must be fixed, drift, drift:SPAN or script:LEVEL,LEVEL,..."));
}

int SimSignal::level(int baseDbm) const
{
    int level = baseDbm;
    if (m_kind == Kind::Drift)
        level = baseDbm + m_offset;
    else if (m_kind == Kind::Script)
        level = m_script[m_next];
    // Every result is forced into -120..-1. For example, a base of -5 with drift offset +8 reports
    // -1.
    return std::clamp(level, -120, -1);
}

void SimSignal::advance()
{
    if (m_kind == Kind::Script) {
        // Wraps to the start, so a script of three levels repeats every three status replies.
        m_next = (m_next + 1) % m_script.size();
    } else if (m_kind == Kind::Drift) {
        // A small linear congruential generator: the same seed, the same walk.
        m_state = m_state * 1103515245u + 12345u;
        // Bits 16 and up of the state, modulo 7, minus 3 give a step from -3 to +3 dB.
        const int step = int((m_state >> 16) % 7) - 3; // -3..+3 dB
        // The offset saturates at the span. With span 12 and offset 11, a +3 step gives 12, not
        // 14.
        m_offset = std::clamp(m_offset + step, -m_span, m_span);
    }
}

SimSignal SimSignal::reseeded(quint32 seed) const
{
    // Only the generator state changes; kind, span, current offset and script position are copied.
    SimSignal s = *this;
    s.m_state = seed ? seed : 1;
    return s;
}
