#pragma once
// How a simulated unit's signal level moves from one status reply to the
// next: fixed at its network's level, drifting around it (a bounded random
// walk, the same walk for the same seed), or following a script of levels
// in turn, over and over.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class SimSignal {
public:
    static constexpr int DefaultDriftDb = 12;

    SimSignal() = default;
    static SimSignal drifting(int spanDb = DefaultDriftDb, quint32 seed = 1);
    static SimSignal scripted(const QList<int> &levels);

    // "fixed", "drift", "drift:SPAN" (1..40 dB) or "script:L1,L2,..." (dBm,
    // -120..-1); nullopt with the reason otherwise.
    static std::optional<SimSignal> parse(const QByteArray &text, QString *error);

    bool isFixed() const { return m_kind == Kind::Fixed; }
    // The level now, for a network heard at baseDbm; always -120..-1.
    int level(int baseDbm) const;
    // On to the next level (each status reply takes one step).
    void advance();
    // The same model with a walk of its own (for several units).
    SimSignal reseeded(quint32 seed) const;

private:
    enum class Kind { Fixed, Drift, Script };
    Kind m_kind = Kind::Fixed;
    int m_span = 0;
    quint32 m_state = 1;
    int m_offset = 0;
    QList<int> m_script;
    qsizetype m_next = 0;
};
