#pragma once
// The aiming view: a window of its own, beside the main window and not
// modal, with one unit's signal as a large number, a plot of the last five
// minutes, the peak since "Reset peak" with minimum and average, and an
// optional tone that beeps faster as the level rises above its running
// average. It shows what it is given; the main window asks the unit and
// hands it the replies.
#include "signal_series.h"

#include <QByteArray>
#include <QTimer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class SignalPlot;

class SignalView : public QWidget {
    Q_OBJECT
public:
    explicit SignalView(const QByteArray &unitId, QWidget *parent = nullptr);

    QByteArray unitId() const { return m_unitId; }
    const SignalSeries &series() const { return m_series; }

    // A status reply of the unit, at that time.
    void addStatus(const LinkStatus &status, qint64 msecsSinceEpoch);

    // Without a dialog; false with the reason when the file can't be written.
    bool saveCsv(const QString &path, QString *error = nullptr) const;
    bool savePng(const QString &path, QString *error = nullptr) const;

    // The beep period now, in milliseconds; 0 while the tone is silent.
    int tonePeriodMs() const;

    QLabel *Level;
    QLabel *State;
    QLabel *Statistics;
    SignalPlot *Plot;
    QPushButton *ResetPeak;
    QCheckBox *Tone;
    QPushButton *SaveCsv;
    QPushButton *SavePng;
    QPushButton *CloseButton;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showStatistics();
    void updateTone();
    void beep();
    void saveCsvAs();
    void savePngAs();

    QByteArray m_unitId;
    SignalSeries m_series;
    QTimer m_tone;
};
