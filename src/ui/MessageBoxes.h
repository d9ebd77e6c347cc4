#pragma once

#include <QString>

class QWidget;

// The program's message boxes.

// A question with Yes and No and the question icon, in a window of its own
// over the parent; true when the answer is Yes.
bool askQuestion(QWidget* parent, const QString& caption, const QString& text);

// Tells the user that a settings file could not be written (caption "Error").
void showSaveError(QWidget* parent, const QString& path, const QString& errorText);
