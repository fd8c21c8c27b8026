#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVector>

namespace lumaread {

class OcrLogic;
struct OcrResultNode;

// The layer's full text (what getFullText hands out) with where each of its
// characters lies on the layer: what a caret moves through and what screen
// readers and magnifiers are told. Characters are placed in their word's box
// by the font fitted to their line, as a cut selection places them; the
// space between two words fills the gap between them, and a line feed is a
// cell of no width at its line's end.
class LayerText
{
public:
    LayerText() = default;
    // The text of the lines of logic's result, in layer coordinates; full is
    // the text the layer hands out, which this text must match (it falls
    // back to line boxes otherwise).
    LayerText(OcrLogic* logic, const QRectF& bounds, const QString& full);

    const QString& text() const { return full; }
    int size() const { return int(full.size()); }
    // Character k's box (UTF-16 code unit k), empty when not known.
    QRectF box(int k) const;
    // The line (0 on) offset k lies on, its first offset and its end (the
    // offset of its line feed, or the text's size).
    int lineOf(int k) const;
    int lineStart(int line) const { return starts.value(line, 0); }
    int lineEnd(int line) const;
    int lineCount() const { return int(starts.size()); }
    // Where a caret at offset k stands on the layer: a line of no width
    // at the character's reading start (after the last character at a line's
    // end), as tall as the line.
    QRectF caret(int k) const;
    // The offset on line whose caret stands nearest to x.
    int offsetNear(int line, qreal x) const;
    // The highlight of [from, to): per line, the span of its characters.
    QList<QRectF> rangeRects(int from, int to) const;

private:
    QString full;
    QVector<QRectF> boxes; // one per code unit, or empty
    QVector<int> starts;
    QVector<bool> rightToLeft; // per line
};

} // namespace lumaread
