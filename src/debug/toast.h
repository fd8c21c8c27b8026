#pragma once

#include <QWidget>

class QLabel;

// A small dark label centred over its parent that hides itself one second
// after it was shown.
class Toast : public QWidget
{
    Q_OBJECT
public:
    explicit Toast(QWidget* parent);

    // Shows text centred in the parent; hides 1000 ms after this call (a
    // second call inside that second does not extend it).
    void showMessage(const QString& text);

private:
    QLabel* label = nullptr;
};
