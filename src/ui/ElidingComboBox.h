#pragma once

#include <QComboBox>

// A list whose closed box ends a text too long for it with "…" rather than
// cutting it off mid-letter; the open list and the accessible text keep it whole.
class ElidingComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};
