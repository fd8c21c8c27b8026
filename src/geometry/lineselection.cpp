#include "geometry/lineselection.h"

QRectF clippedLineRect(QRectF line, const QRectF& selection, bool first, bool last)
{
    if (first && selection.left() > line.left())
        line.setLeft(selection.left());
    if (last && selection.right() < line.right())
        line.setRight(selection.right());
    return line;
}
