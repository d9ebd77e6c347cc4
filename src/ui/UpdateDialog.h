#pragma once

#include "update/UpdateDocument.h"

#include <QDialog>
#include <QTextBrowser>

class QLabel;

// A change-log view that loads nothing: pictures, style sheets and other
// resources of the HTML stay out, local or remote, and links open in the
// web browser only when they are web addresses.
class ChangeLogBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit ChangeLogBrowser(QWidget* parent = nullptr);
};

// "New Version": offers the release an update check found, with its change
// log; "Download" opens its download page in the web browser.
class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpdateDialog(QWidget* parent = nullptr);

    // Fills the window and shows it, without blocking.
    void showUpdate(const UpdateInfo& info);

private:
    QLabel* m_version;
    ChangeLogBrowser* m_changeLog;
    QString m_downloadLink;
};
