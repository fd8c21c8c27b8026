/*
 * Paints one picture at the zoom, or the placeholder text while there is none. Painting uses the
 * same pictureRect() that callers can ask for, worked out afresh from the widget's size, the zoom
 * and the pixmap, so whatever lies over the picture can follow it by asking again on each
 * pictureMoved(). Ctrl+wheel is only passed on as a signal; the zoom itself changes through
 * setZoom() alone.
 */
#include "picturecanvas.h"

#include <QPainter>
#include <QWheelEvent>

PictureCanvas::PictureCanvas(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
}

void PictureCanvas::setPicture(const QPixmap& picture)
{
    shown = picture;
    update();
    emit pictureMoved();
}

void PictureCanvas::setZoom(double zoom)
{
    ratio = zoom;
    update();
    emit pictureMoved();
}

QSize PictureCanvas::scaledSize() const
{
    if (shown.isNull())
        return QSize(0, 0);
    return QSize(qRound(ratio * shown.width()), qRound(ratio * shown.height()));
}

QRect PictureCanvas::pictureRect() const
{
    const QSize size = scaledSize();
    // In a widget 800 wide a picture 600 wide starts at 100; one wider than the widget starts at
    // 0, never at a negative offset.
    const QPoint topLeft(qMax(0, (width() - size.width()) / 2), qMax(0, (height() - size.height()) / 2));
    return QRect(topLeft, size);
}

void PictureCanvas::setPlaceholder(const QString& text)
{
    placeholder = text;
    update();
}

void PictureCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (shown.isNull()) {
        painter.setPen(palette().color(QPalette::BrightText));
        painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                         placeholder);
        return;
    }
    // Smoothing is for shrinking only; at 1.0 and above the picture's pixels keep hard edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, ratio < 1.0);
    painter.drawPixmap(pictureRect(), shown);
}

void PictureCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit pictureMoved();
}

void PictureCanvas::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore(); // the scroll area scrolls
        return;
    }
    emit zoomWheel(event->angleDelta().y(), event->position().toPoint());
    event->accept();
}
