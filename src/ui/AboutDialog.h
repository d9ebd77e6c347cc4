#pragma once

#include <QDialog>

// "About": the program's picture, name and version, the notice, a link to the
// home page and the licence. "Close" and Esc close it.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    // The notice line: "2017" alone until the end of 2017, "2017-<year>" after.
    static QString notice(int currentYear);
};
