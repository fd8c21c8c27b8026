/*
 * Maps each UTF-16 offset of a text to a box on the layer and answers caret, line and highlight
 * questions from that map. The constructor records where the lines start, then rebuilds the text
 * from the recognised words while collecting one cell per code unit. The cells are kept when the
 * rebuilt text matches the given one; otherwise whole line boxes stand in, or no boxes at all. The
 * other methods just read these arrays, so they share one numbering of offsets and lines.
 */
#include "pipeline/layertext.h"

#include "geometry/fontfitting.h"
#include "geometry/scripts.h"
#include "geometry/textextraction.h"
#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"
#include "pipeline/ocrlogic.h"

namespace lumaread {

namespace {

// Fitted to a line's first words: a line shares one face, and these few
// find it as well as all of them at a fraction of the cost (see
// textextraction.cpp).
constexpr int kFittedWords = 8;

} // namespace

LayerText::LayerText(OcrLogic* logic, const QRectF& bounds, const QString& fullText)
    : full(fullText)
{
    int offset = 0;
    for (const QString& line : full.split(QLatin1Char('\n'))) {
        // The added 1 is the line feed: "ab\ncd" starts at 0 and 3. An empty text still has one
        // line, at 0.
        starts << offset;
        offset += int(line.size()) + 1;
    }
    // Sized by the text's lines, which may differ in number from the result's lines; hence the
    // bounds check where it is filled and value() where it is read.
    rightToLeft.fill(false, int(starts.size()));
    if (full.isEmpty() || !logic)
        return;
    const QList<const OcrResultNode*> lines = logic->itemsIntersecting(bounds, OcrLevel::Line, 0);
    const QTransform& t = logic->currentTransform();

    // The text rebuilt word by word, as textOfLines joins it, each code unit
    // with its box.
    QString built;
    QVector<QRectF> cells;
    QVector<QRectF> lineBoxes;
    for (int i = 0; i < lines.size(); ++i) {
        const OcrResultNode* line = lines.at(i);
        const QRectF lineBox = t.mapRect(QRectF(line->rect));
        lineBoxes << lineBox;
        const QList<OcrResultNode*> words = line->children.values();
        const bool vertical = lineIsVertical(line);
        QString family;
        if (!vertical) {
            QList<InkWord> fitted;
            for (int j = 0; j < qMin(int(words.size()), kFittedWords); ++j)
                fitted.append({words.at(j)->text, t.mapRect(QRectF(words.at(j)->rect))});
            family = fitFontFamily(fitted);
        }
        if (i < rightToLeft.size())
            rightToLeft[i] = lineReadsRightToLeft(line);
        QRectF previousBox;
        for (int j = 0; j < words.size(); ++j) {
            const OcrResultNode* word = words.at(j);
            const QRectF w = t.mapRect(QRectF(word->rect));
            if (j > 0) {
                const QString gap = wordSeparator(words.at(j - 1)->text, previousBox, word->text, w, lineBox.height());
                // Works in both directions: boxes spanning 0 to 10 and 14 to 20 give the gap 10 to
                // 14 whichever comes first. If they overlap, left exceeds right, and the min and
                // max below keep the width from turning negative.
                const qreal left = qMin(previousBox.right(), w.right());
                const qreal right = qMax(previousBox.left(), w.left());
                const QRectF between = vertical ? QRectF(w.left(), previousBox.bottom(), w.width(), 0)
                                                : QRectF(QPointF(qMin(left, right), lineBox.top()),
                                                         QPointF(qMax(left, right), lineBox.bottom()));
                // One cell per code unit of the separator, none for an empty one, keeps cells and
                // built in step.
                for (int k = 0; k < gap.size(); ++k)
                    cells << between;
                built += gap;
            }
            if (vertical) {
                // A column's characters stack down its word's box.
                const int n = int(word->text.size());
                // A word of 3 code units in a box 60 high gets cells at 0, 20 and 40. An empty
                // word skips the loop, so nothing is divided by zero.
                for (int k = 0; k < n; ++k)
                    cells << QRectF(w.left(), w.top() + w.height() * k / n, w.width(), w.height() / n);
            } else {
                // Neighbouring edges enclose one character, so a word of n code units needs n + 1
                // edges. They may descend, which the min and max allow for.
                const QVector<qreal> edges = characterEdges(word->text, w, family);
                for (int k = 0; k + 1 < edges.size(); ++k)
                    cells << QRectF(QPointF(qMin(edges.at(k), edges.at(k + 1)), lineBox.top()),
                                    QPointF(qMax(edges.at(k), edges.at(k + 1)), lineBox.bottom()));
            }
            built += word->text;
            previousBox = w;
        }
        if (i < lines.size() - 1) {
            built += QLatin1Char('\n');
            const qreal end = rightToLeft.value(i) ? lineBox.left() : lineBox.right();
            cells << QRectF(end, lineBox.top(), 0, lineBox.height());
        }
    }
    // What the layer hands out has no white space at its ends.
    int lead = 0;
    while (lead < built.size() && built.at(lead).isSpace())
        ++lead;
    // Offset k of full is offset lead + k of built. The sizes are compared too, because one
    // missing or extra cell would shift the boxes after it.
    if (cells.size() == built.size() && built.mid(lead, full.size()) == full) {
        boxes = cells.mid(lead, full.size());
        return;
    }
    // Something joined otherwise than here: each character gets its line's
    // box, which is still where it is.
    if (lineBoxes.size() != starts.size())
        return;
    boxes.resize(full.size());
    for (int k = 0; k < full.size(); ++k)
        boxes[k] = lineBoxes.at(lineOf(k));
}

QRectF LayerText::box(int k) const
{
    return k >= 0 && k < boxes.size() ? boxes.at(k) : QRectF();
}

int LayerText::lineOf(int k) const
{
    int i = int(starts.size()) - 1;
    while (i > 0 && starts.at(i) > k)
        --i;
    return qMax(0, i);
}

int LayerText::lineEnd(int line) const
{
    return line + 1 < starts.size() ? starts.at(line + 1) - 1 : size();
}

QRectF LayerText::caret(int k) const
{
    if (boxes.isEmpty())
        return QRectF();
    const int line = lineOf(k);
    const bool rtl = rightToLeft.value(line);
    const int start = lineStart(line);
    const int end = lineEnd(line);
    // Before the line's end the caret takes the reading side of the character that follows it.
    if (k < end) {
        const QRectF b = box(k);
        return QRectF(rtl ? b.right() : b.left(), b.top(), 0, b.height());
    }
    // At the line feed or the text's end it takes the far side of the last character instead.
    if (end > start) {
        const QRectF b = box(end - 1);
        return QRectF(rtl ? b.left() : b.right(), b.top(), 0, b.height());
    }
    // Reached for an empty line. Its line feed cell has no width but does have a height, so it
    // isn't null; at the text's end there is no cell and the result is empty.
    return box(k).isNull() ? QRectF() : QRectF(box(k).left(), box(k).top(), 0, box(k).height());
}

int LayerText::offsetNear(int line, qreal x) const
{
    const int start = lineStart(line);
    const int end = lineEnd(line);
    int best = start;
    qreal distance = -1;
    // The end offset is included, so a position behind the last character can be chosen.
    for (int k = start; k <= end; ++k) {
        const QRectF c = caret(k);
        if (c.isNull() && boxes.isEmpty())
            break;
        const qreal d = qAbs(c.left() - x);
        // A negative distance means nothing has been measured yet. On a tie the earlier offset
        // stays.
        if (distance < 0 || d < distance) {
            distance = d;
            best = k;
        }
    }
    return best;
}

QList<QRectF> LayerText::rangeRects(int from, int to) const
{
    QList<QRectF> rects;
    if (boxes.isEmpty() || from >= to)
        return rects;
    from = qBound(0, from, size());
    to = qBound(0, to, size());
    for (int line = lineOf(from); line < lineCount() && lineStart(line) < to; ++line) {
        QRectF span;
        // Line feeds are left out, so an empty line adds no rectangle. For "ab\ncd" the range 1 to
        // 4 gives one rectangle around b and one around c.
        for (int k = qMax(from, lineStart(line)); k < qMin(to, lineEnd(line)); ++k)
            span = span.isNull() ? box(k) : span.united(box(k));
        if (span.width() > 0)
            rects << span;
    }
    return rects;
}

} // namespace lumaread
