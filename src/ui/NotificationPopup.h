#pragma once

#include <QFrame>
#include <QPropertyAnimation>
#include <QTimer>

class QLabel;

// The small window that reports the end of a run: it slides up in the
// bottom-right corner of the screen's free area (panels excluded), does not
// take the focus, and slides away after 10 seconds. A second notification
// while it shows replaces the text and restarts the 10 seconds; Esc closes it.
class NotificationPopup : public QFrame {
    Q_OBJECT
public:
    enum class Picture { Success = 0, Warning = 1, Error = 2 };

    static constexpr int Width = 342;
    static constexpr int Height = 48;
    static constexpr int ShownMs = 10000;
    static constexpr int SlideStepMs = 5; // per pixel

    // pictureFolder: where success.png, warning.png and error.png lie.
    explicit NotificationPopup(const QString& pictureFolder, QWidget* parent = nullptr);
    ~NotificationPopup() override;

    // Chooses the picture of the next notification; a missing file leaves none.
    void setPicture(Picture picture);
    QString picturePath() const { return m_picturePath; }

    void showNotification(const QString& message, const QString& caption);
    QString message() const;
    // On screen or sliding in.
    bool isBeingDisplayed() const { return m_beingDisplayed; }
    bool isHideTimerActive() const { return m_hideTimer.isActive(); }

    // Where the popup rests and where it starts from, within the screen's free area.
    static QPoint restPosition(const QRect& availableGeometry);
    static QPoint hiddenPosition(const QRect& availableGeometry);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QRect availableGeometry() const;
    void slideOut();

    QString m_pictureFolder;
    QString m_picturePath;
    QLabel* m_picture;
    QLabel* m_message;
    QTimer m_hideTimer;
    QPropertyAnimation m_slide;
    bool m_beingDisplayed = false;
};
