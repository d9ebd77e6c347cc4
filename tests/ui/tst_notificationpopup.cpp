#include "TestSupport.h"
#include "ui/NotificationPopup.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QtTest>

// The popup that reports the end of a run: where it rests and slides from,
// how a second notification and Esc act on it.
class TestNotificationPopup : public QObject {
    Q_OBJECT

    QString pictures() const { return QDir(TestSupport::programDir()).filePath(QStringLiteral("img")); }

private slots:
    // The corner of the free area, whichever side the panels take.
    void placementInTheFreeArea_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("rest");
        QTest::addColumn<QPoint>("hidden");
        QTest::newRow("panel of 40 below")
            << QRect(0, 0, 1920, 1040) << QPoint(1576, 990) << QPoint(1576, 1040);
        QTest::newRow("panel of 80 on the right")
            << QRect(0, 0, 1840, 1080) << QPoint(1496, 1030) << QPoint(1496, 1080);
        QTest::newRow("panel on top, second screen")
            << QRect(1920, 32, 1280, 992) << QPoint(2856, 974) << QPoint(2856, 1024);
    }
    void placementInTheFreeArea() {
        QFETCH(QRect, available);
        QFETCH(QPoint, rest);
        QFETCH(QPoint, hidden);
        QCOMPARE(NotificationPopup::restPosition(available), rest);
        QCOMPARE(NotificationPopup::hiddenPosition(available), hidden);
        // The slide covers the popup's height and 2 pixels.
        QCOMPARE(hidden.y() - rest.y(), NotificationPopup::Height + 2);
    }

    // (That it leaves the focus where it was shows only on a real window
    // system; the end-to-end test checks it.)
    void showsSlidesAndStays() {
        NotificationPopup popup(pictures());
        QCOMPARE(popup.size(), QSize(342, 48));
        popup.setPicture(NotificationPopup::Picture::Success);
        QCOMPARE(QFileInfo(popup.picturePath()).fileName(), QStringLiteral("success.png"));
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        popup.showNotification(QStringLiteral("Convertion is finished successfully."),
                               QStringLiteral("Velmo Audio Converter"));
        QVERIFY(popup.isVisible());
        QVERIFY(popup.isBeingDisplayed());
        QCOMPARE(popup.windowTitle(), QStringLiteral("Velmo Audio Converter"));
        QTRY_COMPARE(popup.pos(), NotificationPopup::restPosition(available));

        // A second notification replaces the text where the popup is and starts the 10 seconds again.
        QTest::qWait(1500);
        popup.setPicture(NotificationPopup::Picture::Error);
        popup.showNotification(QStringLiteral("2 files failed to convert. Please see logs."),
                               QStringLiteral("Velmo Audio Converter"));
        QCOMPARE(popup.pos(), NotificationPopup::restPosition(available));
        QCOMPARE(popup.message(), QStringLiteral("2 files failed to convert. Please see logs."));
        QCOMPARE(QFileInfo(popup.picturePath()).fileName(), QStringLiteral("error.png"));
        QVERIFY(popup.isHideTimerActive());

        // Ten seconds after the last notification it slides away and hides.
        QTest::qWait(9000);
        QVERIFY(popup.isBeingDisplayed());
        QTRY_VERIFY_WITH_TIMEOUT(!popup.isVisible(), 5000);
        QVERIFY(!popup.isBeingDisplayed());
        QCOMPARE(popup.pos(), NotificationPopup::hiddenPosition(available));
    }

    void escapeClosesIt() {
        NotificationPopup popup(pictures());
        popup.showNotification(QStringLiteral("Done"), QStringLiteral("Velmo Audio Converter"));
        QVERIFY(popup.isVisible());
        QTest::keyClick(&popup, Qt::Key_Escape);
        QVERIFY(!popup.isVisible());
        QVERIFY(!popup.isBeingDisplayed());
        QVERIFY(!popup.isHideTimerActive());
        // Shown again later, it slides in anew.
        popup.showNotification(QStringLiteral("Again"), QStringLiteral("Velmo Audio Converter"));
        QVERIFY(popup.isVisible());
        QTRY_COMPARE(popup.pos(),
                     NotificationPopup::restPosition(QGuiApplication::primaryScreen()->availableGeometry()));
    }

    // Without its picture file the popup shows the text alone.
    void missingPictureLeavesNone() {
        QTemporaryDir empty;
        NotificationPopup popup(empty.path());
        popup.setPicture(NotificationPopup::Picture::Warning);
        QVERIFY(popup.picturePath().isEmpty());
        const QList<QLabel*> labels = popup.findChildren<QLabel*>();
        for (const QLabel* label : labels)
            QVERIFY(label->pixmap().isNull());
    }
};

QTEST_MAIN(TestNotificationPopup)
#include "tst_notificationpopup.moc"
