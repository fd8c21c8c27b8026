/*
 * The event filter turns mouse events on the watched widget into a dragging flag and a running
 * timer, and the timer's ticks do the scrolling. A left press only sets the flag; the first move
 * with the button held starts the timer. Release or hiding ends both.
 */
#include "dragscroller.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

namespace {

// One step every 30 ms; each moves by the pointer's distance past the edge,
// held to a few lines, so a drag just past the edge creeps and one far out
// runs.
constexpr int kStepMs = 30;
constexpr int kMaxStep = 60;

int stepFor(int outside)
{
    // Half the distance, at least 1 so that a single pixel outside still moves: 1 gives 1, -50
    // gives -25, and 120 or more gives 60.
    return outside == 0 ? 0 : (outside > 0 ? 1 : -1) * qBound(1, qAbs(outside) / 2, kMaxStep);
}

} // namespace

DragScroller::DragScroller(QAbstractScrollArea* area)
    : QObject(area)
    , area(area)
    , timer(new QTimer(this))
{
    timer->setInterval(kStepMs);
    connect(timer, &QTimer::timeout, this, &DragScroller::step);
}

void DragScroller::watch(QObject* widget)
{
    // Setting the same widget again must not cut off a drag in progress.
    if (watched == widget)
        return;
    if (watched)
        watched->removeEventFilter(this);
    watched = widget;
    dragging = false;
    timer->stop();
    if (watched)
        watched->installEventFilter(this);
}

bool DragScroller::eventFilter(QObject* object, QEvent* event)
{
    if (object == watched) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            dragging = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
            break;
        case QEvent::MouseMove:
            if (dragging && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
                if (!timer->isActive())
                    timer->start();
            }
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::Hide:
            dragging = false;
            timer->stop();
            break;
        default:
            break;
        }
    }
    // The base class returns false, so the widget still gets these events and can extend its
    // selection.
    return QObject::eventFilter(object, event);
}

void DragScroller::step()
{
    if (!dragging) {
        timer->stop();
        return;
    }
    // The pointer is read on each tick because one held still outside sends no move events.
    const QPoint p = area->viewport()->mapFromGlobal(QCursor::pos());
    const QRect view = area->viewport()->rect();
    const int dx = p.x() < view.left() ? p.x() - view.left() : (p.x() > view.right() ? p.x() - view.right() : 0);
    const int dy = p.y() < view.top() ? p.y() - view.top() : (p.y() > view.bottom() ? p.y() - view.bottom() : 0);
    if (dx == 0 && dy == 0)
        return; // back inside: wait, the drag may leave again
    QScrollBar* h = area->horizontalScrollBar();
    QScrollBar* v = area->verticalScrollBar();
    // The scroll bar holds the value to its range, so steps past the end change nothing.
    h->setValue(h->value() + stepFor(dx));
    v->setValue(v->value() + stepFor(dy));
}
