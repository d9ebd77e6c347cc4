#pragma once

#include <QLabel>
#include <QString>

struct MediaFile;

// The cover picture of the file-list row the user is on, 251 by 166 pixels,
// centred and scaled in proportion; the placeholder picture when the row has
// no cover picture or its extracted copy is gone.
class ArtworkBox : public QLabel {
    Q_OBJECT
public:
    static constexpr int Width = 251;
    static constexpr int Height = 166;

    explicit ArtworkBox(const QString& placeholderPath, QWidget* parent = nullptr);

    // nullptr: no row.
    void showFile(const MediaFile* file);
    // The picture file on show; empty when even the placeholder could not be read.
    QString picturePath() const { return m_picturePath; }

private:
    void showPicture(const QString& path);

    QString m_placeholderPath;
    QString m_picturePath;
};
