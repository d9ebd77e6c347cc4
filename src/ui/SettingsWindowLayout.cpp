/*
 * Builds the frame both settings windows share: the caller's tab widget on top and, below it, a
 * row of three buttons, with "Reset" and "Save" calling the caller's functions and "Cancel"
 * rejecting the dialog.
 */
#include "ui/SettingsWindowLayout.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

void layOutSettingsWindow(QDialog& dialog, QTabWidget* tabs, const std::function<void()>& reset,
                          const std::function<void()>& save) {
    auto* resetButton = new QPushButton(QStringLiteral("Reset"));
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"));
    auto* saveButton = new QPushButton(QStringLiteral("Save"));
    // Each accessible name copies the visible text, so a screen reader or a test finds the buttons
    // by "Reset", "Cancel" and "Save".
    for (QPushButton* button : {resetButton, cancelButton, saveButton})
        button->setAccessibleName(button->text());
    QObject::connect(resetButton, &QPushButton::clicked, &dialog, reset);
    QObject::connect(cancelButton, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(saveButton, &QPushButton::clicked, &dialog, save);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(resetButton);
    // The stretch keeps "Reset" at the left edge and pushes "Cancel" and "Save" to the right.
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton);
    // Giving the dialog here installs this as its top-level layout, so the tabs and buttons become
    // the dialog's children and go with it.
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
}
