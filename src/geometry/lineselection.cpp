/*
 * Trims a selection's end lines and tests boxes against it by plain interval arithmetic; no state
 * is kept, so the caller must say which line is first and last.
 */
#include "geometry/lineselection.h"

namespace lumaread {

QRectF clippedLineRect(QRectF line, const QRectF& selection, bool first, bool last, bool rightToLeft)
{
    // A line that is both first and last is clipped on both sides, in either reading direction.
    const bool clipLeft = rightToLeft ? last : first;
    const bool clipRight = rightToLeft ? first : last;
    if (clipLeft && selection.left() > line.left())
        line.setLeft(selection.left());
    if (clipRight && selection.right() < line.right())
        line.setRight(selection.right());
    return line;
}

bool touchesBox(const QRectF& selection, const QRectF& box)
{
    const bool noWidth = selection.width() == 0;
    const bool noHeight = selection.height() == 0;
    if (noWidth && noHeight)
        return false;
    // Half-open spans: a row on the boundary of two lines that meet crosses
    // the lower one only.
    const auto within = [](double v, double from, double to) { return v >= from && v < to; };
    // Strictly positive, so a span without length, or with its ends reversed, overlaps nothing;
    // straight drags therefore need the branches below. A row at y = 20 misses a box spanning 10
    // to 20 and hits one spanning 20 to 30.
    const auto overlap = [](double a0, double a1, double b0, double b1) {
        return qMin(a1, b1) - qMax(a0, b0) > 0;
    };
    if (noHeight)
        return within(selection.top(), box.top(), box.bottom())
               && overlap(selection.left(), selection.right(), box.left(), box.right());
    if (noWidth)
        return within(selection.left(), box.left(), box.right())
               && overlap(selection.top(), selection.bottom(), box.top(), box.bottom());
    return overlap(selection.left(), selection.right(), box.left(), box.right())
           && overlap(selection.top(), selection.bottom(), box.top(), box.bottom());
}

} // namespace lumaread
