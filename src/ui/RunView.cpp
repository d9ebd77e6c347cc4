#include "ui/RunView.h"

#include "engine/ConversionRun.h"
#include "ui/CachedProgressBar.h"
#include "ui/CpuGraph.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <cmath>

namespace {

QLabel* makeLabel(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAccessibleName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The load texts change ten times a second. A label of fixed size, wide enough
// for the longest text, repaints alone; one that follows its text would lay the
// row out again and repaint the CPU bar beside it each time.
void fixSizeFor(QLabel* label, const QString& longestText) {
    label->setFixedSize(label->fontMetrics().horizontalAdvance(longestText) + 2, label->sizeHint().height());
}

// QProgressBar::setValue paints the bar at once, on its own, outside the
// window's batched painting: ten times a second for the CPU bar. Held back, the
// change is painted with the labels and the graph of the same tick instead.
void setValueInNextPaint(QProgressBar* bar, int value) {
    if (bar->value() == value)
        return;
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true); // schedules the ordinary update
}

} // namespace

RunView::RunView(ConversionRun& run, QWidget* window, const QString& programTitle, QWidget* parent)
    : QWidget(parent), m_run(run), m_window(window), m_programTitle(programTitle),
      m_progressLabel(makeLabel(QStringLiteral("Progress: 0% Done: 0 Success: 0 Error: 0 Remaining: 0"),
                                QStringLiteral("Progress"), this)),
      m_timeLabel(
          makeLabel(QStringLiteral("Time: 00:00:00 Remaing: 00:00:00"), QStringLiteral("Time"), this)),
      m_cpuLabel(makeLabel(QStringLiteral("CPU Usage: 0"), QStringLiteral("CPU Usage"), this)),
      m_speedLabel(makeLabel(QStringLiteral("Speed: 0x"), QStringLiteral("Speed"), this)),
      m_cpuBar(new CachedProgressBar(this)), m_totalBar(new CachedProgressBar(this)),
      m_graph(new CpuGraph(this)) {
    setAccessibleName(QStringLiteral("Conversion Progress"));
    m_cpuBar->setRange(0, 100);
    m_cpuBar->setTextVisible(false);
    m_cpuBar->setFixedHeight(12);
    m_cpuBar->setAccessibleName(QStringLiteral("CPU Usage Bar"));
    m_totalBar->setTextVisible(false);
    m_totalBar->setFixedHeight(14);
    m_totalBar->setAccessibleName(QStringLiteral("Total Progress"));
    m_graph->setFixedHeight(74);
    fixSizeFor(m_cpuLabel, QStringLiteral("CPU Usage: 100.00%"));
    fixSizeFor(m_speedLabel, QStringLiteral("Speed: 9999.99x"));

    auto* cpuRow = new QHBoxLayout;
    cpuRow->addWidget(m_cpuLabel);
    cpuRow->addWidget(m_cpuBar, 1);
    cpuRow->addSpacing(12);
    cpuRow->addWidget(m_speedLabel);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    labels->addWidget(m_progressLabel);
    labels->addWidget(m_timeLabel);
    labels->addLayout(cpuRow);
    labels->addWidget(m_totalBar);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->addLayout(labels, 3);
    layout->addWidget(m_graph, 2);
    hide();

    connect(&run, &ConversionRun::convertingStateChanged, this, &RunView::convertingChanged);
    connect(&run, &ConversionRun::countersChanged, this, &RunView::showCounters);
    connect(&run, &ConversionRun::timesChanged, this, &RunView::showTimes);
    connect(&run, &ConversionRun::loadChanged, this, &RunView::showLoad);
}

RunView::~RunView() = default;

void RunView::convertingChanged(bool converting) {
    setVisible(converting);
    if (converting) {
        m_graph->clear();
        m_graph->start();
        showCounters(m_run.progress());
        return;
    }
    m_graph->stop();
    m_window->setWindowTitle(m_programTitle);
    m_taskbar.clear();
}

void RunView::showCounters(const RunProgress& progress) {
    m_progressLabel->setText(progress.progressText());
    m_totalBar->setMaximum(qMax(1, progress.totalCommandLineCount()));
    setValueInNextPaint(m_totalBar, progress.totalProgressCount());
    if (!m_run.isConverting())
        return;
    m_window->setWindowTitle(
        QStringLiteral("%1/%2 ").arg(progress.totalProgressCount()).arg(progress.totalCommandLineCount()) +
        m_programTitle);
    m_taskbar.setProgress(progress.totalProgressCount(), progress.totalCommandLineCount());
}

void RunView::showTimes(const RunProgress& progress) {
    m_timeLabel->setText(progress.timeText());
}

void RunView::showLoad(const SlotLoad& load) {
    m_cpuLabel->setText(load.cpuUsageText());
    m_speedLabel->setText(load.speedText());
    setValueInNextPaint(m_cpuBar, int(std::lround(load.cpuUsage)));
    m_graph->setValue(load.cpuUsage);
}
