#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

// Answers every message box that opens while it lives: it notes the caption
// and the text and presses the chosen button. Works for boxes shown with
// exec() (a nested event loop) and with open().
class MessageBoxAnswerer : public QObject {
public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer) : m_answer(answer) {
        connect(&m_timer, &QTimer::timeout, this, &MessageBoxAnswerer::answerOpenBoxes);
        m_timer.start(10);
    }

    void setAnswer(QMessageBox::StandardButton answer) { m_answer = answer; }
    QStringList captions;
    QStringList texts;

private:
    void answerOpenBoxes() {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box || !box->isVisible() || m_answered.contains(box))
                continue;
            m_answered.append(box);
            captions.append(box->windowTitle());
            texts.append(box->text());
            if (QAbstractButton* button = box->button(m_answer))
                button->click();
        }
    }

    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
    QList<QPointer<QMessageBox>> m_answered;
};
