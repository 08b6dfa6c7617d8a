/*
 * A window of its own that follows one unit's link while it is aimed. Each status given to
 * addStatus is added to the series, which the plot reads by reference, and refreshes the level,
 * the state text, the statistics, the plot and the tone. The tone is a single-shot timer that
 * beeps and rearms itself with a period from the latest level against the running average, so it
 * stops once the box is cleared or a level is missing. CSV and PNG saving work from the same
 * series and plot; closing stops the tone and emits closed before the window deletes itself.
 */
#include "signal_view.h"

#include "reply_parsing.h"
#include "signal_plot.h"
#include "signal_tone.h"
#include "unit_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {

QString dBmText(std::optional<double> value, int decimals = 0)
{
    // An absent value shows as "-"; decimals sets the places, so -67.26 with 1 gives "-67.3 dBm".
    return value ? QStringLiteral("%1 dBm").arg(*value, 0, 'f', decimals) : QStringLiteral("-");
}

// Unit text is shown as it came, never read as markup.
QLabel *plainLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

SignalView::SignalView(const QByteArray &unitId, QWidget *parent) : QWidget(parent, Qt::Window), m_unitId(unitId)
{
    setObjectName(QStringLiteral("SignalView"));
    // The window frees itself once closed, so any pointer held to it is stale after closed().
    setAttribute(Qt::WA_DeleteOnClose);
    // Control bytes are stripped from the unit id before it goes into the title.
    const QString unitText = QString::fromLatin1(ReplyParsing::unitEntry(UnitText::withoutControlBytes(unitId)));
    setWindowTitle(QStringLiteral("Signal of unit %1").arg(unitText));
    setAccessibleName(windowTitle());

    Level = plainLabel(QStringLiteral("Level"), this);
    QFont big = Level->font();
    big.setPixelSize(56);
    big.setBold(true);
    Level->setFont(big);
    Level->setText(QStringLiteral("- dBm"));
    Level->setAccessibleName(QStringLiteral("Signal level"));
    // The minimum width fits "-100 dBm" in the large font, so the layout doesn't shift as the
    // level text changes width.
    Level->setMinimumWidth(Level->fontMetrics().horizontalAdvance(QStringLiteral("-100 dBm")) + 8);

    State = plainLabel(QStringLiteral("State"), this);
    State->setAccessibleName(QStringLiteral("Link state and access point"));
    State->setText(QStringLiteral("Waiting for the unit's status..."));

    // The plot reads m_series by reference on every paint.
    Plot = new SignalPlot(m_series, this);

    Statistics = plainLabel(QStringLiteral("Statistics"), this);
    Statistics->setAccessibleName(QStringLiteral("Peak, minimum and average"));
    ResetPeak = new QPushButton(QStringLiteral("&Reset peak"), this);
    ResetPeak->setObjectName(QStringLiteral("ResetPeak"));
    Tone = new QCheckBox(QStringLiteral("&Tone (faster as the level rises above its average)"), this);
    Tone->setObjectName(QStringLiteral("Tone"));
    Tone->setChecked(false);
    SaveCsv = new QPushButton(QStringLiteral("Save &CSV..."), this);
    SaveCsv->setObjectName(QStringLiteral("SaveCsv"));
    SavePng = new QPushButton(QStringLiteral("Save &PNG..."), this);
    SavePng->setObjectName(QStringLiteral("SavePng"));
    CloseButton = new QPushButton(QStringLiteral("C&lose"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));

    auto *top = new QHBoxLayout;
    top->addWidget(Level);
    top->addWidget(State, 1);
    auto *stats = new QHBoxLayout;
    stats->addWidget(Statistics, 1);
    stats->addWidget(ResetPeak);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Tone, 1);
    buttons->addWidget(SaveCsv);
    buttons->addWidget(SavePng);
    buttons->addWidget(CloseButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Plot, 1);
    layout->addLayout(stats);
    layout->addLayout(buttons);
    setTabOrder(ResetPeak, Tone);
    setTabOrder(Tone, SaveCsv);
    setTabOrder(SaveCsv, SavePng);
    setTabOrder(SavePng, CloseButton);

    connect(ResetPeak, &QPushButton::clicked, this, [this] {
        m_series.resetPeak();
        showStatistics();
    });
    connect(Tone, &QCheckBox::toggled, this, [this] { updateTone(); });
    connect(SaveCsv, &QPushButton::clicked, this, [this] { saveCsvAs(); });
    connect(SavePng, &QPushButton::clicked, this, [this] { savePngAs(); });
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    // Single-shot: each beep rearms it with the period current at that moment, so a new level
    // changes the rhythm from the next beep.
    m_tone.setSingleShot(true);
    connect(&m_tone, &QTimer::timeout, this, [this] { beep(); });
    showStatistics();
    resize(720, 460);
}

void SignalView::addStatus(const LinkStatus &status, qint64 msecsSinceEpoch)
{
    m_series.add(msecsSinceEpoch, status);
    Level->setText(status.levelDbm ? QStringLiteral("%1 dBm").arg(*status.levelDbm) : QStringLiteral("- dBm"));
    const QString ap = status.accessPoint.isEmpty()
        ? QStringLiteral("N/A")
        : QString::fromLatin1(UnitText::withoutControlBytes(status.accessPoint));
    QString state = QString::fromLatin1(UnitText::withoutControlBytes(status.stateText));
    // For the Associated state the pass-phrase note is appended to the unit's own state text.
    if (status.state == LinkState::Associated)
        state += QStringLiteral(" (the access point refuses the pass phrase)");
    State->setText(QStringLiteral("%1\nAP MAC: %2").arg(state, ap));
    Level->setAccessibleDescription(Level->text());
    showStatistics();
    Plot->update();
    updateTone();
}

void SignalView::showStatistics()
{
    const SignalStatistics &s = m_series.statistics();
    // Peak and minimum are whole dBm, widened to double so dBmText prints them with no decimals,
    // while the average gets one place.
    auto whole = [](std::optional<int> v) { return v ? std::optional<double>(*v) : std::nullopt; };
    Statistics->setText(QStringLiteral("Peak: %1    Minimum: %2    Average: %3")
                            .arg(dBmText(whole(s.peak())), dBmText(whole(s.minimum())), dBmText(s.average(), 1)));
}

int SignalView::tonePeriodMs() const
{
    // 0 means no tone: the box is cleared, there are no samples, the latest reply lacks a level,
    // or there is no running average yet.
    if (!Tone->isChecked() || m_series.samples().isEmpty())
        return 0;
    const auto level = m_series.samples().last().status.levelDbm;
    const auto average = m_series.statistics().runningAverage();
    if (!level || !average)
        return 0;
    return SignalTone::toneFor(*level, *average).periodMs;
}

void SignalView::updateTone()
{
    const int period = tonePeriodMs();
    // A running tone is left alone so each new status doesn't reset its countdown; the new period
    // takes effect when beep rearms it.
    if (period == 0)
        m_tone.stop();
    else if (!m_tone.isActive())
        m_tone.start(period);
}

void SignalView::beep()
{
    // The system's bell: where there is no sound device it stays silent.
    QApplication::beep();
    // Rearmed only while a period is still given, otherwise the tone ends after this beep.
    if (const int period = tonePeriodMs())
        m_tone.start(period);
}

bool SignalView::saveCsv(const QString &path, QString *error) const
{
    // QSaveFile replaces the target only on commit, so a failed open, a short write or a failed
    // commit leaves an existing file as it was.
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        const QByteArray data = m_series.csv(m_unitId);
        if (f.write(data) == data.size() && f.commit())
            return true;
    }
    if (error)
        *error = f.errorString();
    return false;
}

bool SignalView::savePng(const QString &path, QString *error) const
{
    // grab renders the plot at its on-screen size, and the PNG format is used whatever the
    // extension.
    if (Plot->grab().save(path, "PNG"))
        return true;
    // The save call gives no reason, so the error only names the path.
    if (error)
        *error = QStringLiteral("can't write %1").arg(path);
    return false;
}

void SignalView::saveCsvAs()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save the signal as CSV"), QString(),
                                                      QStringLiteral("CSV files (*.csv)"));
    QString error;
    // An empty path means the dialog was cancelled: nothing is saved or reported.
    if (!path.isEmpty() && !saveCsv(path, &error))
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Unable to save %1: %2").arg(path, error));
}

void SignalView::savePngAs()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save the plot as PNG"), QString(),
                                                      QStringLiteral("PNG images (*.png)"));
    QString error;
    if (!path.isEmpty() && !savePng(path, &error))
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Unable to save %1: %2").arg(path, error));
}

void SignalView::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window the same way as the Close button, through closeEvent.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SignalView::closeEvent(QCloseEvent *event)
{
    // The tone stops before closed is emitted, so no beep fires from a window that is about to be
    // deleted.
    m_tone.stop();
    emit closed();
    event->accept();
}
