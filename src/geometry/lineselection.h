#pragma once

#include <QRectF>

// Text-like selection: the first line selected starts at the selection's
// left edge and the last ends at its right edge (a clip only shrinks a
// line); the lines between are selected whole. A line that reads right to
// left is the mirror: the first line runs from the selection's right edge
// to the line's left end, the last from the line's right end to the
// selection's left edge.
QRectF clippedLineRect(QRectF line, const QRectF& selection, bool first, bool last,
                       bool rightToLeft = false);
