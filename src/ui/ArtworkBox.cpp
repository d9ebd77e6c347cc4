/*
 * Shows one picture for the chosen row: its extracted cover while that file exists, else the
 * placeholder, scaled to fit the fixed box.
 */
#include "ui/ArtworkBox.h"

#include "model/MediaFile.h"

#include <QFileInfo>
#include <QPixmap>

ArtworkBox::ArtworkBox(const QString& placeholderPath, QWidget* parent)
    : QLabel(parent), m_placeholderPath(placeholderPath) {
    setFixedSize(Width, Height);
    setAlignment(Qt::AlignCenter);
    setAccessibleName(QStringLiteral("Artwork"));
    showFile(nullptr);
}

void ArtworkBox::showFile(const MediaFile* file) {
    const CoverArt* cover = file ? file->selectedCoverArt() : nullptr;
    if (cover && QFileInfo(cover->tempFilePath).isFile())
        showPicture(cover->tempFilePath);
    else
        showPicture(m_placeholderPath);
}

void ArtworkBox::showPicture(const QString& path) {
    // Moving between rows that show the same picture skips reloading and rescaling.
    if (path == m_picturePath && !pixmap().isNull())
        return;
    QPixmap picture(path);
    // The placeholder path ends the recursion; if it fails too, the box is cleared.
    if (picture.isNull() && path != m_placeholderPath) {
        showPicture(m_placeholderPath); // removed or unreadable since the probe wrote it
        return;
    }
    m_picturePath = picture.isNull() ? QString() : path;
    if (picture.isNull()) {
        clear();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // At ratio 2 the picture is scaled into 502 by 332 device pixels and marked to show at 251 by
    // 166.
    QPixmap scaled =
        picture.scaled(QSize(Width, Height) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    setPixmap(scaled);
}
