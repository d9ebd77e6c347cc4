/*
 * Shows a release found by an update check: a version line, the change log as HTML in a browser
 * that loads no resources and passes only http and https links to the desktop, and "Download",
 * which opens the page built from the release's link. showUpdate fills these and shows the window;
 * the link stays in m_downloadLink until "Download" is pressed.
 */
#include "ui/UpdateDialog.h"

#include "base/ProgramVersion.h"
#include "update/UpdateAddresses.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The document itself would read local files that the browser does not
// provide, so it is the document that refuses every resource.
class InertDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    // An empty QVariant for every resource type and URL means pictures, style sheets and other
    // referenced files of the change log are not loaded.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

ChangeLogBrowser::ChangeLogBrowser(QWidget* parent) : QTextBrowser(parent) {
    // The browser takes this document as the one setHtml fills; as its parent it also deletes it.
    setDocument(new InertDocument(this));
    // With openLinks off the browser follows no clicked link by itself; the handler below decides.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        // Any other scheme, such as file or mailto, is ignored.
        if (url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http"))
            QDesktopServices::openUrl(url);
    });
}

UpdateDialog::UpdateDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("New Version"));

    m_version = new QLabel;
    m_version->setObjectName(QStringLiteral("version"));
    m_version->setTextFormat(Qt::PlainText); // the version comes from the network
    auto* changeLogLabel = new QLabel(QStringLiteral("Change log:"));
    m_changeLog = new ChangeLogBrowser;
    m_changeLog->setAccessibleName(QStringLiteral("Change log"));
    changeLogLabel->setBuddy(m_changeLog);

    auto* download = new QPushButton(QStringLiteral("Download"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    download->setAccessibleName(download->text());
    cancel->setAccessibleName(cancel->text());
    download->setDefault(true);
    connect(download, &QPushButton::clicked, this, [this] {
        // downloadPageUrl turns the stored link into the page address; the dialog then closes as
        // accepted.
        QDesktopServices::openUrl(downloadPageUrl(m_downloadLink));
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &UpdateDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(download);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_version);
    layout->addWidget(changeLogLabel);
    layout->addWidget(m_changeLog, 1);
    layout->addLayout(buttons);
    resize(520, 400);
}

void UpdateDialog::showUpdate(const UpdateInfo& info) {
    m_version->setText(QStringLiteral("There is a new version: ") + info.version +
                       QStringLiteral(" (Your current version is ") + releaseVersion() + u')');
    // The accessible name follows the text, so a screen reader announces the current version line.
    m_version->setAccessibleName(m_version->text());
    m_downloadLink = info.downloadLink;
    // Goes into the document set in ChangeLogBrowser's constructor, so its resources stay
    // unloaded.
    m_changeLog->setHtml(info.changeLog);
    show();
    raise();
    activateWindow();
}
