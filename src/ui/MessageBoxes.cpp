/*
 * Two modal message boxes: a Yes/No question whose default button is Yes, so Enter answers Yes,
 * and a critical box naming the settings file and why writing it failed.
 */
#include "ui/MessageBoxes.h"

#include <QMessageBox>

bool askQuestion(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void showSaveError(QWidget* parent, const QString& path, const QString& errorText) {
    QMessageBox::critical(parent, QStringLiteral("Error"),
                          QStringLiteral("Unable to save the settings to %1: %2").arg(path, errorText));
}
