#include "geometry/textextraction.h"

#include "engine/ocrresultnode.h"
#include "geometry/fontfitting.h"
#include "geometry/lineselection.h"

#include <QTransform>

#include <optional>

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
        const QList<OcrResultNode*> words = lines.at(i)->children.values();
        const int m = words.size();
        QList<InkWord> inkWords;
        for (const OcrResultNode* word : words)
            inkWords.append({word->text, transform.mapRect(QRectF(word->rect))});
        // The line's words share one font: fitted to all of them, once, when
        // the first of them is cut.
        std::optional<QString> family;
        const auto lineFamily = [&] {
            if (!family)
                family = fitFontFamily(inkWords);
            return *family;
        };
        for (int j = 0; j < m; ++j) {
            const InkWord& word = inkWords.at(j);
            const QRectF& w = word.box;
            if (first && w.right() < lineRect.left())
                continue;
            if (last && w.left() > lineRect.right())
                continue;
            QString t = word.text;
            if (first && firstPending) {
                t = partialText(word.text, w, lineRect, lineFamily);
                firstPending = false;
            } else if (last) {
                t = partialText(word.text, w, lineRect, lineFamily);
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
