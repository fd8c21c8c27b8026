#pragma once

#include <QObject>
#include <QPoint>

class QAbstractScrollArea;
class QTimer;

// Scrolls a scroll area while a drag (the left button held) that started on
// a widget inside it goes on outside the area's viewport, faster the
// further out the pointer is, as text views do. The text layer keeps the
// selection's end under the pointer as the picture moves under it, so this
// is all a host does for selections beyond the visible part.
class DragScroller : public QObject
{
    Q_OBJECT
public:
    explicit DragScroller(QAbstractScrollArea* area);

    // Watches the drags that start on widget (the text layer); another
    // widget replaces it.
    void watch(QObject* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step();

    QAbstractScrollArea* area;
    QObject* watched = nullptr;
    QTimer* timer;
    bool dragging = false;
};
