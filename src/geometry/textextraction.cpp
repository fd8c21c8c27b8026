#include "geometry/textextraction.h"

#include "geometry/fontfitting.h"
#include "geometry/lineselection.h"
#include "geometry/scripts.h"
#include "model/ocrresultnode.h"

#include <QTransform>

#include <optional>

namespace lumaread {

namespace {

// The words a line's family is fitted to: the cut word and those nearest to
// it. In the cut benchmark lines of four to six words found the drawn face
// for all but a few cuts in ten thousand. A selection cut at both ends of a
// full-HD page (lines of 36 words) took 1.9 ms fitting whole lines, 0.46 ms
// fitting eight words of each.
constexpr int kFittedWords = 8;

} // namespace

bool lineReadsRightToLeft(const OcrResultNode* line)
{
    QStringList words;
    for (const OcrResultNode* word : line->children)
        words.append(word->text);
    return isRightToLeftLine(words);
}

bool lineIsVertical(const OcrResultNode* line)
{
    const QList<OcrResultNode*> words = line->children.values();
    if (words.size() < 2 || line->rect.height() < 2 * line->rect.width())
        return false;
    for (int j = 1; j < words.size(); ++j) {
        const QRect& above = words.at(j - 1)->rect;
        if (words.at(j)->rect.top() < above.top() + above.height() / 2)
            return false;
    }
    return true;
}

QString textOfLines(const QList<const OcrResultNode*>& lines, const QRectF& rect,
                    const QTransform& transform)
{
    QString result;
    bool firstPending = true;
    const int n = lines.size();
    for (int i = 0; i < n; ++i) {
        const bool first = i == 0;
        const bool last = i == n - 1;
        const QRectF lineBox = transform.mapRect(QRectF(lines.at(i)->rect));
        if (lineIsVertical(lines.at(i))) {
            // Characters stack in a column: the words under rect, whole and
            // joined as any others.
            QStringList texts;
            QList<QRectF> boxes;
            for (const OcrResultNode* word : lines.at(i)->children) {
                const QRectF w = transform.mapRect(QRectF(word->rect));
                if (w.intersects(rect)) {
                    texts.append(word->text);
                    boxes.append(w);
                }
            }
            result += joinWords(texts, boxes, lineBox.width());
            if (i < n - 1)
                result += QLatin1Char('\n');
            continue;
        }
        const QRectF lineRect = clippedLineRect(lineBox, rect, first, last, lineReadsRightToLeft(lines.at(i)));
        // A straight drag down that ends on the line it started on covers
        // none of it, as its highlight shows.
        const QList<OcrResultNode*> words =
            lineRect.width() > 0 ? lines.at(i)->children.values() : QList<OcrResultNode*>();
        const int m = words.size();
        // The words of a line share one font: fitted once, when the first of
        // them is cut, to that word and its neighbours.
        std::optional<QString> fittedFamily;
        const auto lineFamily = [&](int cut) {
            if (!fittedFamily) {
                const int from = qBound(0, cut - kFittedWords / 2, qMax(0, m - kFittedWords));
                QList<InkWord> fitted;
                for (int j = from; j < qMin(m, from + kFittedWords); ++j)
                    fitted.append({words.at(j)->text, transform.mapRect(QRectF(words.at(j)->rect))});
                fittedFamily = fitFontFamily(fitted);
            }
            return *fittedFamily;
        };
        // The word before in this line's text, for what goes between the two.
        int previous = -1;
        QRectF previousBox;
        for (int j = 0; j < m; ++j) {
            const OcrResultNode* word = words.at(j);
            const QRectF w = transform.mapRect(QRectF(word->rect));
            // On the first and the last line the selection may end before a
            // word: left of it, or right of it in a right-to-left line.
            if ((first || last) && (w.right() < lineRect.left() || w.left() > lineRect.right()))
                continue;
            if (previous >= 0)
                result += wordSeparator(words.at(previous)->text, previousBox, word->text, w, lineBox.height());
            const auto family = [&] { return lineFamily(j); };
            QString t = word->text;
            if (first && firstPending) {
                t = partialText(word->text, w, lineRect, family);
                firstPending = false;
            } else if (last) {
                t = partialText(word->text, w, lineRect, family);
            }
            result += t;
            previous = j;
            previousBox = w;
        }
        // A selection ending inside the line keeps the space after its last
        // word, as the line's text has it there.
        if (previous >= 0 && previous < m - 1) {
            const OcrResultNode* next = words.at(previous + 1);
            result += wordSeparator(words.at(previous)->text, previousBox, next->text,
                                    transform.mapRect(QRectF(next->rect)), lineBox.height());
        }
        if (i < n - 1)
            result += QLatin1Char('\n');
    }
    return result;
}

} // namespace lumaread
