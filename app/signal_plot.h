#pragma once
// The aiming view's plot: dBm over the kept span, newest at the right, with
// a mark (a dashed line and its words) where the access point or the link
// state changed. Drawn in the palette's own colours, so it reads in light
// and dark themes alike.
#include "signal_series.h"

#include <QWidget>

class SignalPlot : public QWidget {
    Q_OBJECT
public:
    explicit SignalPlot(const SignalSeries &series, QWidget *parent = nullptr);

    // The level scale, in dBm.
    static constexpr int TopDbm = -30;
    static constexpr int BottomDbm = -100;

    QSize sizeHint() const override { return {640, 260}; }
    QSize minimumSizeHint() const override { return {320, 160}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const SignalSeries &m_series;
};
