#pragma once
// Text colours that stay readable: the contrast ratio of two colours as
// WCAG 2 defines it, and a softened text colour that keeps at least 4.5:1
// against its background, on a light palette as on a dark one.
#include <QColor>

namespace ReadableColour {

constexpr double MinimumContrast = 4.5;

// (L1 + 0.05) / (L2 + 0.05) of the relative luminances, lighter first: 1 to 21.
double contrast(const QColor &a, const QColor &b);

// text moved toward background by softness (0 keeps text, 1 reaches the
// background), but no further than keeps MinimumContrast against it.
QColor softened(const QColor &text, const QColor &background, double softness);

} // namespace ReadableColour
