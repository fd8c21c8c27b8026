#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class QTransform;
struct OcrResultNode;

// Whether line's words read right to left (see isRightToLeftLine).
bool lineReadsRightToLeft(const OcrResultNode* line);

// The text of lines (the Line nodes rect overlaps, in document order) under
// rect, in widget coordinates: words joined as wordSeparator says (a space,
// none between Chinese or Japanese characters), lines by line feeds. Words
// that rect cuts at its two ends give only the characters it covers; a line
// that reads right to left starts at rect's right edge.
QString textOfLines(const QList<OcrResultNode*>& lines, const QRectF& rect,
                    const QTransform& transform);
