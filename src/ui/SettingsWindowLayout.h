#pragma once

#include <functional>

class QDialog;
class QTabWidget;

// The layout both settings windows share: the tabs, and below them "Reset" on
// the left, "Cancel" (which rejects the dialog) and "Save" on the right.
void layOutSettingsWindow(QDialog& dialog, QTabWidget* tabs, const std::function<void()>& reset,
                          const std::function<void()>& save);
