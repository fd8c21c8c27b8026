#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class QTransform;
struct OcrResultNode;

// The text of lines (the Line nodes rect overlaps, in document order) under
// rect, in widget coordinates: words joined by spaces, lines by line feeds.
// Words that rect cuts at its two ends give only the characters it covers.
QString textOfLines(const QList<const OcrResultNode*>& lines, const QRectF& rect,
                    const QTransform& transform);
