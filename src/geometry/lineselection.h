#pragma once

#include <QRectF>

// Text-like selection: the first line selected starts at the selection's
// left edge and the last ends at its right edge (a clip only shrinks a
// line); the lines between are selected whole.
QRectF clippedLineRect(QRectF line, const QRectF& selection, bool first, bool last);
