/*
 * Paints through the application-wide QPixmapCache: the style draws each distinct look once into a
 * pixmap, and later paints copy it.
 */
#include "ui/CachedProgressBar.h"

#include <QPainter>
#include <QPixmapCache>
#include <QStyleOptionProgressBar>

void CachedProgressBar::paintEvent(QPaintEvent* event) {
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    // A minimum and maximum of 0 is the busy mode, whose animation changes every frame.
    if (option.minimum == 0 && option.maximum == 0) {
        QProgressBar::paintEvent(event);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Everything the style's drawing depends on: a change of any of them is a new look.
    const QString key = QStringLiteral("velmo-bar/%1/%2/%3/%4/%5x%6@%7/%8/%9/%10")
                            .arg(quintptr(style()))
                            .arg(option.minimum)
                            .arg(option.maximum)
                            .arg(option.progress)
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(int(option.state))
                            .arg(palette().cacheKey())
                            .arg(option.textVisible ? text() : QString());
    QPixmap look;
    if (!QPixmapCache::find(key, &look)) {
        look = QPixmap(size() * ratio);
        look.setDevicePixelRatio(ratio);
        // Transparent, so the parent shows through behind the rounded corners.
        look.fill(Qt::transparent);
        QPainter painter(&look);
        style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
        painter.end();
        QPixmapCache::insert(key, look);
    }
    // The cached pixmap covers the whole bar, so it is drawn at the origin whatever region needs
    // updating.
    QPainter(this).drawPixmap(0, 0, look);
}
