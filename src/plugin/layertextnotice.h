#pragma once

#include <QAccessibleInterface>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace lumaread {

// The short notice a screen reader speaks when the layer's text arrives: an
// accessible child of the layer with the notification role, no widget
// behind it, shown (as a desktop notification shows) each time there is
// something to tell.
//
// Why not the text events alone: Orca speaks inserted text only when it
// knows what caused it (the user typing, pasting, a Ctrl command); text that
// a recognition brings minutes after the last key has no such cause and is
// not spoken. Name or description changes do not help either, since Qt's
// AT-SPI bridge (5.15 and 6) sends them with the object instead of the new
// string, which Orca then declines to speak. A notification becoming
// visible is spoken for what it says, whatever the user did last, and Orca
// keeps it in its list of notifications for reading again.
//
// Its text is told in two parts: the name (how much text there is) and the
// description (the first line, where the caret stands).
class LayerTextNotice : public QAccessibleInterface
{
public:
    explicit LayerTextNotice(QWidget* layer);

    // Shows the notice with the given words, telling assistive technology;
    // withdraw() hides it again (nothing is spoken then).
    void show(const QString& summary, const QString& detail);
    void withdraw();
    bool shown() const { return visible; }

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

private:
    void tell(QAccessible::Event kind);

    QPointer<QWidget> layer;
    QString summary;
    QString detail;
    bool visible = false;
};

} // namespace lumaread
