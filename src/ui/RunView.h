#pragma once

#include "system/TaskbarProgress.h"

#include <QWidget>

class ConversionRun;
class CpuGraph;
class QLabel;
class QProgressBar;
class RunProgress;
struct SlotLoad;

// What the user sees of a run besides the list rows: the progress panel below
// the list (counters, elapsed and remaining time, CPU usage with its bar and
// graph, the summed speed, the overall bar), shown only during a run; the
// window caption "done/total Velmo Audio Converter"; and the progress on the
// taskbar button. It only follows the run's signals.
class RunView : public QWidget {
    Q_OBJECT
public:
    // window: the main window, whose caption the view keeps.
    RunView(ConversionRun& run, QWidget* window, const QString& programTitle, QWidget* parent = nullptr);
    ~RunView() override;

    QLabel* progressLabel() const { return m_progressLabel; }
    QLabel* timeLabel() const { return m_timeLabel; }
    QLabel* cpuUsageLabel() const { return m_cpuLabel; }
    QLabel* speedLabel() const { return m_speedLabel; }
    QProgressBar* cpuBar() const { return m_cpuBar; }
    QProgressBar* totalBar() const { return m_totalBar; }
    CpuGraph* graph() const { return m_graph; }

private:
    void convertingChanged(bool converting);
    void showCounters(const RunProgress& progress);
    void showTimes(const RunProgress& progress);
    void showLoad(const SlotLoad& load);

    ConversionRun& m_run;
    QWidget* m_window;
    QString m_programTitle;
    TaskbarProgress m_taskbar;
    QLabel* m_progressLabel;
    QLabel* m_timeLabel;
    QLabel* m_cpuLabel;
    QLabel* m_speedLabel;
    QProgressBar* m_cpuBar;
    QProgressBar* m_totalBar;
    CpuGraph* m_graph;
};
