#pragma once

#include <QList>
#include <QTimer>
#include <QWidget>

// The run's processor use as a line scrolling from right to left: one point
// every 100 ms, 373 points across, a vertical scale of 0 to 73 (a busier
// machine runs off the top), over a grid of 8 by 8.
class CpuGraph : public QWidget {
    Q_OBJECT
public:
    static constexpr int Steps = 373;
    static constexpr int ScaleMaximum = 73;
    static constexpr int GridCells = 8;
    static constexpr int StepMs = 100;

    explicit CpuGraph(QWidget* parent = nullptr);

    // The value the next step plots, in percent.
    void setValue(double percent) { m_value = percent; }
    void start();
    void stop();
    void clear();
    bool isActive() const { return m_timer.isActive(); }
    // The plotted points, oldest first.
    const QList<int>& points() const { return m_points; }

    QSize sizeHint() const override { return {Steps / 2, 80}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step();

    QTimer m_timer;
    QList<int> m_points;
    double m_value = 0;
};
