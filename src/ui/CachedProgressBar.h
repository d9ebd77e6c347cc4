#pragma once

#include <QProgressBar>

// A progress bar that keeps each look it has painted and shows it again when
// the bar comes back to the same value, size and state. The style draws a bar
// with gradients and rounded, smoothed edges: far more work than copying a
// picture, and the run's CPU bar is painted ten times a second with values
// that keep coming back. A bar without a range (the busy animation) is drawn
// as usual.
class CachedProgressBar : public QProgressBar {
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent* event) override;
};
