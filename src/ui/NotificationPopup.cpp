/*
 * A frameless, always-on-top tool window that slides up from just below the screen's free area
 * into its bottom-right corner, stays for ShownMs, then slides back down and hides.
 * showNotification sets the text, starts the slide in (or snaps to the rest position when already
 * displayed) and restarts the single-shot hide timer, whose timeout calls slideOut.
 * m_beingDisplayed is the state these steps share: it turns true on show and false on slide-out or
 * close. The slide-out's finished handler hides the popup only if the flag is still false.
 */
#include "ui/NotificationPopup.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

namespace {

// Each slide moves the popup by its height and 2 pixels.
constexpr int SlideDistance = NotificationPopup::Height + 2;

} // namespace

NotificationPopup::NotificationPopup(const QString& pictureFolder, QWidget* parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_pictureFolder(pictureFolder), m_picture(new QLabel(this)), m_message(new QLabel(this)),
      m_slide(this, "pos") {
    // The popup appears without taking the focus from the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAccessibleName(QStringLiteral("Notification"));
    setFrameShape(QFrame::Box);
    setFixedSize(Width, Height);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);

    m_picture->setFixedSize(64, Height);
    m_picture->setAlignment(Qt::AlignCenter);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    // No fixed accessible name: a screen reader reads the message itself.
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(13);
    m_message->setFont(font);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 4, 0);
    layout->setSpacing(0);
    layout->addWidget(m_picture);
    layout->addWidget(m_message, 1);

    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &NotificationPopup::slideOut);
    // The duration is 5 ms per pixel over Height + 2 = 50 pixels, so 250 ms, whether sliding in or
    // out.
    m_slide.setDuration(SlideDistance * SlideStepMs);
    // Starts out of view, just below the free area, so the first notification slides in from
    // there.
    move(hiddenPosition(availableGeometry()));
}

NotificationPopup::~NotificationPopup() = default;

void NotificationPopup::setPicture(Picture picture) {
    static const QStringList names = {QStringLiteral("success.png"), QStringLiteral("warning.png"),
                                      QStringLiteral("error.png")};
    m_picture->clear();
    m_picturePath.clear();
    // The enum's value, 0 to 2, picks the file name in that order.
    const QString path = QDir(m_pictureFolder).filePath(names.value(int(picture)));
    if (QFileInfo(path).isFile()) {
        m_picture->setPixmap(QPixmap(path));
        m_picturePath = path;
    }
}

QString NotificationPopup::message() const {
    return m_message->text();
}

QRect NotificationPopup::availableGeometry() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a 1024 by 768 area at the origin is used, so the positions can
    // still be computed.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QPoint NotificationPopup::restPosition(const QRect& availableGeometry) {
    // For a free area at 0,0 sized 1920x1040, this gives (1920-342-2, 1040-48-2) = (1576, 990):
    // two pixels in from the right and bottom edges.
    return {availableGeometry.x() + availableGeometry.width() - Width - 2,
            availableGeometry.y() + availableGeometry.height() - Height - 2};
}

QPoint NotificationPopup::hiddenPosition(const QRect& availableGeometry) {
    // Same x as the rest position, with the top at the free area's bottom edge, e.g. (1576, 1040),
    // just out of the visible area.
    return {restPosition(availableGeometry).x(), availableGeometry.y() + availableGeometry.height()};
}

void NotificationPopup::showNotification(const QString& message, const QString& caption) {
    setWindowTitle(caption);
    m_message->setText(message);
    const QRect free = availableGeometry();
    // Any running slide, in or out, stops first, so it cannot overwrite the position set next.
    m_slide.stop();
    if (m_beingDisplayed) {
        // Already displayed: snap to the rest position, cutting short a slide-in; only the text
        // and the timer change.
        move(restPosition(free));
    } else {
        // Not displayed, which includes partway through a slide-out: the slide starts again from
        // below the free area.
        move(hiddenPosition(free));
        show();
        m_slide.setStartValue(hiddenPosition(free));
        m_slide.setEndValue(restPosition(free));
        m_slide.start();
    }
    m_hideTimer.start(ShownMs);
    // A slide-out's finished handler that is still connected sees true here and leaves the popup
    // shown.
    m_beingDisplayed = true;
}

void NotificationPopup::slideOut() {
    m_hideTimer.stop();
    // Once the popup has started leaving, or Esc has closed it, a further call does nothing.
    if (!m_beingDisplayed)
        return;
    m_beingDisplayed = false;
    const QRect free = availableGeometry();
    m_slide.stop();
    // Slides from wherever the popup is now, which can be partway up if the slide-in was still
    // running.
    m_slide.setStartValue(pos());
    m_slide.setEndValue(hiddenPosition(free));
    // The animation ends at the hidden position; hide then, unless a new notification came meanwhile.
    QObject::connect(
        &m_slide, &QPropertyAnimation::finished, this,
        [this] {
            if (!m_beingDisplayed)
                hide();
        },
        Qt::SingleShotConnection);
    m_slide.start();
}

void NotificationPopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Esc closes the popup; closeEvent then stops the timer and the slide and clears the
        // displayed flag.
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void NotificationPopup::closeEvent(QCloseEvent* event) {
    m_hideTimer.stop();
    m_slide.stop();
    // Cleared so that the next showNotification slides in from below instead of snapping into
    // place.
    m_beingDisplayed = false;
    QFrame::closeEvent(event);
}
