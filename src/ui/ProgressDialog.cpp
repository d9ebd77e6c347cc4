#include "ui/ProgressDialog.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

constexpr int RefreshMs = 40;

} // namespace

ProgressDialog::ProgressDialog(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_mainWindow(mainWindow), m_stateLabel(new QLabel(this)), m_messageLabel(new QLabel(this)),
      m_abortButton(new QPushButton(QStringLiteral("Abort"), this)), m_bar(makeBar()) {
    setWindowTitle(QStringLiteral("Progress"));
    setAccessibleName(QStringLiteral("Progress"));
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(false);

    // The label keeps the width the dialog gives it; long texts are shortened, not wrapped.
    m_messageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_stateLabel->setTextFormat(Qt::PlainText);
    m_abortButton->setAccessibleName(QStringLiteral("Abort"));
    m_abortButton->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_stateLabel, 0, 0);
    layout->addWidget(m_messageLabel, 1, 0);
    layout->addWidget(m_abortButton, 0, 1, 2, 1, Qt::AlignVCenter);
    layout->addWidget(m_bar, 2, 0, 1, 2);
    layout->setColumnStretch(0, 1);

    connect(m_abortButton, &QPushButton::clicked, this, &ProgressDialog::abortRequested);

    // An add reports every file; the dialog shows the latest a few dozen times a
    // second instead of painting each one.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(RefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &ProgressDialog::showProgressState);
}

ProgressDialog::~ProgressDialog() = default;

QProgressBar* ProgressDialog::makeBar() {
    auto* bar = new QProgressBar(this);
    bar->setAccessibleName(QStringLiteral("Progress"));
    bar->setTextVisible(false);
    bar->setFixedHeight(10);
    return bar;
}

void ProgressDialog::showProgress(const QString& stateText, bool abortable, const QString& message) {
    if (!isVisible()) {
        if (m_mainWindow) {
            resize(qMax(m_mainWindow->width() - 20, minimumSizeHint().width()), sizeHint().height());
            move(m_mainWindow->geometry().center() - rect().center());
        }
        show();
    }
    m_stateLabel->setText(stateText);
    m_abortButton->setEnabled(abortable);
    m_message = message;
    showProgressState();
}

void ProgressDialog::hideProgress() {
    hide();
    m_refresh.stop();
    m_barMaximum = 0;
    m_barPosition = 0;
    m_bar->reset();
    if (m_mainWindow) {
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
}

void ProgressDialog::setMessage(const QString& text) {
    m_message = text;
    scheduleRefresh();
}

void ProgressDialog::setBar(int maximum, int position) {
    m_barMaximum = maximum;
    m_barPosition = position;
    // A busy bar that gets a range at once (a run's preparation) never shows as busy.
    if ((maximum == 0) != (m_bar->maximum() == 0))
        showProgressState();
    else
        scheduleRefresh();
}

int ProgressDialog::barMaximum() const {
    return m_barMaximum;
}

int ProgressDialog::barPosition() const {
    return m_barPosition;
}

void ProgressDialog::scheduleRefresh() {
    if (!m_refresh.isActive())
        m_refresh.start();
}

void ProgressDialog::showProgressState() {
    m_refresh.stop();
    // The style animates a busy bar sixty times a second, and keeps doing so
    // after the bar got a range, for as long as the bar lives: a new bar ends it.
    if (m_bar->maximum() == 0 && m_barMaximum > 0) {
        QProgressBar* busy = m_bar;
        m_bar = makeBar();
        delete layout()->replaceWidget(busy, m_bar);
        delete busy;
    }
    m_bar->setMaximum(m_barMaximum);
    m_bar->setValue(m_barPosition);
    showElidedMessage();
}

QString ProgressDialog::stateText() const {
    return m_stateLabel->text();
}

bool ProgressDialog::isAbortEnabled() const {
    return m_abortButton->isEnabled();
}

void ProgressDialog::reject() {}

// Alt+F4 and the window manager's close request end up here; hide() does not.
void ProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void ProgressDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    showElidedMessage();
}

void ProgressDialog::showElidedMessage() {
    const QFontMetrics metrics(m_messageLabel->font());
    m_messageLabel->setText(metrics.elidedText(m_message, Qt::ElideMiddle, m_messageLabel->width()));
    m_messageLabel->setAccessibleDescription(m_message);
}
