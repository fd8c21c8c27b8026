#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class QTransform;

namespace lumaread {

struct OcrResultNode;

// Whether line's words read right to left (see isRightToLeftLine).
bool lineReadsRightToLeft(const OcrResultNode* line);

// Whether line is a column of vertical text (Tesseract's *_vert models): at
// least twice as high as wide, of two or more words, each below the one
// before.
bool lineIsVertical(const OcrResultNode* line);

// The text of lines (the Line nodes rect overlaps, in document order) under
// rect, in widget coordinates: words joined as wordSeparator says (a space,
// none between Chinese or Japanese characters), lines by line feeds. Words
// that rect cuts at its two ends give only the characters it covers; a line
// that reads right to left starts at rect's right edge. Of a vertical line,
// the words rect overlaps, whole: cutting one is left for later.
QString textOfLines(const QList<const OcrResultNode*>& lines, const QRectF& rect,
                    const QTransform& transform);

} // namespace lumaread
