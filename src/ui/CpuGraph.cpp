#include "ui/CpuGraph.h"

#include <QPainter>
#include <QPolygonF>
#include <cmath>

CpuGraph::CpuGraph(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Cpu Usage"));
    setMinimumSize(120, 60);
    m_timer.setInterval(StepMs);
    connect(&m_timer, &QTimer::timeout, this, &CpuGraph::step);
}

void CpuGraph::start() {
    m_timer.start();
}

void CpuGraph::stop() {
    m_timer.stop();
}

void CpuGraph::clear() {
    m_points.clear();
    m_value = 0;
    update();
}

void CpuGraph::step() {
    m_points.append(int(std::lround(m_value)));
    if (m_points.size() > Steps)
        m_points.removeFirst();
    update();
}

void CpuGraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillRect(rect(), QColor(0x10, 0x18, 0x10));

    painter.setPen(QPen(QColor(0x1f, 0x5f, 0x2f), 1));
    for (int line = 1; line < GridCells; ++line) {
        const qreal x = area.left() + area.width() * line / GridCells;
        const qreal y = area.top() + area.height() * line / GridCells;
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    painter.drawRect(area);

    if (m_points.size() < 2)
        return;
    // The newest point sits at the right edge; older ones move left one step each.
    const qreal stepWidth = area.width() / (Steps - 1);
    QPolygonF line;
    line.reserve(m_points.size());
    for (qsizetype index = 0; index < m_points.size(); ++index) {
        const qreal x = area.right() - (m_points.size() - 1 - index) * stepWidth;
        const qreal level = qBound(0, m_points.at(index), ScaleMaximum) / qreal(ScaleMaximum);
        line.append(QPointF(x, area.bottom() - level * area.height()));
    }
    // A one-pixel pen takes the painter's fast line drawing; a wider one would
    // stroke the whole line anew ten times a second for the length of a run.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x4c, 0xe0, 0x5a), 1));
    painter.drawPolyline(line);
}
