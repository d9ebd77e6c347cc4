#include "ui/AboutDialog.h"

#include "base/ProductLinks.h"
#include "base/ProgramVersion.h"

#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char* const LicenceText =
    "Velmo Audio Converter is free software: you can redistribute it and/or modify it under the "
    "terms of the GNU General Public License as published by the Free Software Foundation, either "
    "version 3 of the License, or (at your option) any later version.\n\n"
    "It is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; without even "
    "the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See the GNU "
    "General Public License for more details.\n\n"
    "You should have received a copy of the GNU General Public License along with this program. "
    "If not, see https://www.gnu.org/licenses/.\n\n"
    "Conversions are made by FFmpeg (https://ffmpeg.org), the windows by Qt (https://www.qt.io), "
    "cover pictures are written with TagLib (https://taglib.org).";

} // namespace

// For example 2024 gives "2017-2024"; any year before 2018, including 2017 itself or a clock set
// back, gives "2017" alone.
QString AboutDialog::notice(int currentYear) {
    const QString years =
        currentYear < 2018 ? QStringLiteral("2017") : QStringLiteral("2017-%1").arg(currentYear);
    return QStringLiteral("Copyright \u00a9 %1 the Velmo Audio developers").arg(years);
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    setWindowModality(Qt::WindowModal);

    auto* picture = new QLabel;
    // Uses the application's window icon, or a generic audio theme icon when none is set.
    const QIcon icon = QApplication::windowIcon().isNull()
                           ? QIcon::fromTheme(QStringLiteral("audio-x-generic"))
                           : QApplication::windowIcon();
    picture->setPixmap(icon.pixmap(64, 64));
    picture->setAccessibleName(QStringLiteral("Velmo Audio Converter"));

    auto* version = new QLabel(programNameAndVersion());
    version->setObjectName(QStringLiteral("version"));
    QFont bold = version->font();
    bold.setBold(true);
    version->setFont(bold);
    version->setAccessibleName(version->text());
    auto* noticeLabel = new QLabel(notice(QDate::currentDate().year()));
    noticeLabel->setObjectName(QStringLiteral("notice"));
    noticeLabel->setAccessibleName(noticeLabel->text());
    // The href is only a marker: the handler ignores it and always opens the home page address.
    auto* homepage = new QLabel(QStringLiteral("<a href=\"home\">Homepage</a>"));
    homepage->setAccessibleName(QStringLiteral("Homepage"));
    homepage->setCursor(Qt::PointingHandCursor);
    // Keyboard access lets Tab reach the link and Enter activate it, so it does not need a mouse
    // click.
    homepage->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(homepage, &QLabel::linkActivated, this,
            [] { QDesktopServices::openUrl(QUrl(ProductLinks::homePage())); });

    auto* texts = new QVBoxLayout;
    texts->addWidget(version);
    texts->addWidget(noticeLabel);
    texts->addWidget(homepage);
    texts->addStretch();
    auto* head = new QHBoxLayout;
    head->addWidget(picture, 0, Qt::AlignTop);
    head->addLayout(texts, 1);

    auto* licence = new QPlainTextEdit(QString::fromUtf8(LicenceText));
    licence->setReadOnly(true);
    licence->setAccessibleName(QStringLiteral("Licence"));

    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    // As the default button it is pressed by Enter; Esc closes through QDialog's own reject.
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &AboutDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);

    // Installing this layout on the dialog reparents every widget created above without a parent,
    // so the dialog owns and deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    // Stretch 1 gives the licence box any extra height when the window grows.
    layout->addWidget(licence, 1);
    layout->addLayout(buttons);
    resize(480, 360);
}
