#include "debug/toast.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

Toast::Toast(QWidget* parent)
    : QWidget(parent)
{
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(10.0);
    setGraphicsEffect(shadow);
    auto* layout = new QHBoxLayout(this);
    label = new QLabel(this);
    label->setStyleSheet(QStringLiteral(
        "border-color:red;background-color:#1e1e1e;color:white;font:bold 20px;"));
    layout->addWidget(label);
    hide();
}

void Toast::showMessage(const QString& text)
{
    label->setText(text);
    adjustSize();
    // Lay the label out in the new size now: a hidden toast hears of its
    // resize only when shown, and would be placed by the label's old size.
    layout()->setGeometry(rect());
    if (QWidget* parent = parentWidget()) {
        QRect r = label->rect();
        r.moveCenter(parent->rect().center());
        move(r.topLeft());
    }
    show();
    QTimer::singleShot(1000, this, &QWidget::hide);
}
