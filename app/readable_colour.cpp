/*
 * Computes the WCAG 2 contrast ratio of two colours and a softened text colour. channel linearises
 * one sRGB component, luminance weights the three, and softened tries mixes from the requested
 * softness downward until one keeps MinimumContrast.
 */
#include "readable_colour.h"

#include <cmath>

namespace ReadableColour {

namespace {

double channel(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor mixed(const QColor &from, const QColor &to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

} // namespace

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor softened(const QColor &text, const QColor &background, double softness)
{
    // Back off in small steps toward the text colour itself.
    for (double t = softness; t > 0; t -= 0.02) {
        const QColor c = mixed(text, background, t);
        if (contrast(c, background) >= MinimumContrast)
            return c;
    }
    return text;
}

} // namespace ReadableColour
