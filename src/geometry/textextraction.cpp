#include "geometry/textextraction.h"

#include "engine/ocrresultnode.h"
#include "geometry/fontfitting.h"
#include "geometry/lineselection.h"

#include <QTransform>

#include <optional>

namespace {

// The words a line's family is fitted to: the cut word and those nearest to
// it. In the cut benchmark lines of four to six words found the drawn face
// for all but a few cuts in ten thousand. A selection cut at both ends of a
// full-HD page (lines of 36 words) took 1.9 ms fitting whole lines, 0.46 ms
// fitting eight words of each.
constexpr int kFittedWords = 8;

} // namespace

QString textOfLines(const QList<OcrResultNode*>& lines, const QRectF& rect,
                    const QTransform& transform)
{
    QString result;
    bool firstPending = true;
    const int n = lines.size();
    for (int i = 0; i < n; ++i) {
        const bool first = i == 0;
        const bool last = i == n - 1;
        const QRectF lineRect = clippedLineRect(transform.mapRect(QRectF(lines.at(i)->rect)), rect,
                                                first, last);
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
        for (int j = 0; j < m; ++j) {
            const OcrResultNode* word = words.at(j);
            const QRectF w = transform.mapRect(QRectF(word->rect));
            if (first && w.right() < lineRect.left())
                continue;
            if (last && w.left() > lineRect.right())
                continue;
            const auto family = [&] { return lineFamily(j); };
            QString t = word->text;
            if (first && firstPending) {
                t = partialText(word->text, w, lineRect, family);
                firstPending = false;
            } else if (last) {
                t = partialText(word->text, w, lineRect, family);
            }
            result += t;
            if (j < m - 1)
                result += QLatin1Char(' ');
        }
        if (i < n - 1)
            result += QLatin1Char('\n');
    }
    return result;
}
