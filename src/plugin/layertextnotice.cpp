#include "plugin/layertextnotice.h"

#include <QAccessible>

namespace lumaread {

LayerTextNotice::LayerTextNotice(QWidget* layer)
    : layer(layer)
{
}

void LayerTextNotice::show(const QString& newSummary, const QString& newDetail)
{
    summary = newSummary;
    detail = newDetail;
    // A notice already up is shown again: every arrival is told.
    visible = true;
    tell(QAccessible::ObjectShow);
}

void LayerTextNotice::withdraw()
{
    if (!visible)
        return;
    visible = false;
    tell(QAccessible::ObjectHide);
}

void LayerTextNotice::tell(QAccessible::Event kind)
{
    QAccessibleEvent event(this, kind);
    QAccessible::updateAccessibility(&event);
}

bool LayerTextNotice::isValid() const
{
    return !layer.isNull();
}

// No object of its own: the layer's accessible interface owns the notice
// through Qt's registry of interfaces.
QObject* LayerTextNotice::object() const
{
    return nullptr;
}

QWindow* LayerTextNotice::window() const
{
    QAccessibleInterface* up = parent();
    return up ? up->window() : nullptr;
}

// Takes no room on the screen, so pointing at the layer finds its text.
QAccessibleInterface* LayerTextNotice::childAt(int, int) const
{
    return nullptr;
}

QAccessibleInterface* LayerTextNotice::parent() const
{
    return layer ? QAccessible::queryAccessibleInterface(layer.data()) : nullptr;
}

QAccessibleInterface* LayerTextNotice::child(int) const
{
    return nullptr;
}

int LayerTextNotice::childCount() const
{
    return 0;
}

int LayerTextNotice::indexOfChild(const QAccessibleInterface*) const
{
    return -1;
}

QString LayerTextNotice::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return summary;
    case QAccessible::Description:
        return detail;
    default:
        return QString();
    }
}

void LayerTextNotice::setText(QAccessible::Text, const QString&) {}

QRect LayerTextNotice::rect() const
{
    return QRect();
}

QAccessible::Role LayerTextNotice::role() const
{
    return QAccessible::Notification;
}

QAccessible::State LayerTextNotice::state() const
{
    QAccessible::State s;
    s.invisible = !visible;
    s.readOnly = true;
    return s;
}

} // namespace lumaread
