#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;

// "Progress": shown while the user waits for a long operation (adding files,
// listing folders, preparing a run, waiting for converters to stop), with the
// main window blocked but painting. Only its owner hides it: it has no close
// button and ignores Alt+F4 and Esc. "Abort" only asks; the operation decides
// when to end.
class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget* mainWindow);
    ~ProgressDialog() override;

    // Shows the dialog without blocking the caller, as wide as the main window
    // less 20 pixels; when it is already shown only the texts change.
    void showProgress(const QString& stateText, bool abortable, const QString& message);
    // Hides the dialog and brings the main window to the front again.
    void hideProgress();
    // A long path is shortened in the middle to the label's width. The message
    // and the bar show the latest values a few dozen times a second.
    void setMessage(const QString& text);
    void setBar(int maximum, int position);

    QString stateText() const;
    QString message() const { return m_message; }
    int barMaximum() const;
    int barPosition() const;
    bool isAbortEnabled() const;

    // Follows a worker's busy signals (FileAdder, ConversionRun): shown while it
    // is busy, with its texts and bar.
    template <typename Source> void follow(Source& source) {
        connect(&source, &Source::busyStarted, this, &ProgressDialog::showProgress);
        connect(&source, &Source::busyMessageChanged, this, &ProgressDialog::setMessage);
        connect(&source, &Source::busyProgressChanged, this, &ProgressDialog::setBar);
        connect(&source, &Source::busyEnded, this, &ProgressDialog::hideProgress);
    }

signals:
    void abortRequested();

public slots:
    // Esc does nothing.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QProgressBar* makeBar();
    void scheduleRefresh();
    void showProgressState();
    void showElidedMessage();

    QWidget* m_mainWindow;
    QLabel* m_stateLabel;
    QLabel* m_messageLabel;
    QPushButton* m_abortButton;
    QProgressBar* m_bar;
    QString m_message;
    int m_barMaximum = 0;
    int m_barPosition = 0;
    QTimer m_refresh;
};
