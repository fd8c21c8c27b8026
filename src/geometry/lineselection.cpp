#include "geometry/lineselection.h"

QRectF clippedLineRect(QRectF line, const QRectF& selection, bool first, bool last, bool rightToLeft)
{
    const bool clipLeft = rightToLeft ? last : first;
    const bool clipRight = rightToLeft ? first : last;
    if (clipLeft && selection.left() > line.left())
        line.setLeft(selection.left());
    if (clipRight && selection.right() < line.right())
        line.setRight(selection.right());
    return line;
}
