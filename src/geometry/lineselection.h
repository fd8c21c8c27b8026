#pragma once

#include <QRectF>

namespace lumaread {

// Text-like selection: a drag from one point to another is the rectangle
// the two span. It selects the lines it touches (see touchesBox); the first
// line selected starts at its left edge and the last ends at its right edge
// (a clip only shrinks a line); the lines between are selected whole. A
// line that reads right to left is the mirror: the first line runs from the
// selection's right edge to the line's left end, the last from the line's
// right end to the selection's left edge.
//
// A straight drag spans a rectangle without area and still means something,
// as in a text editor: along a row (no height) it selects the characters
// between its two ends on the line(s) that row crosses; down a column (no
// width) it selects from its top point on the first line it crosses to its
// bottom point on the last. A click (neither width nor height) selects
// nothing.
QRectF clippedLineRect(QRectF line, const QRectF& selection, bool first, bool last,
                       bool rightToLeft = false);

// Whether the selection touches box (in the same coordinates): an area in
// common with it; for a drag along a row, a stretch of box's width at a
// height box covers; for a drag down a column, a stretch of box's height at
// a place box covers. Edges that only meet do not touch.
bool touchesBox(const QRectF& selection, const QRectF& box);

} // namespace lumaread
