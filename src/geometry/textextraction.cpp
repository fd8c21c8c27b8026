#include "geometry/textextraction.h"

#include "engine/ocrresultnode.h"
#include "geometry/fontfitting.h"
#include "geometry/lineselection.h"

#include <QTransform>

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
        for (int j = 0; j < m; ++j) {
            const OcrResultNode* word = words.at(j);
            const QRectF w = transform.mapRect(QRectF(word->rect));
            if (first && w.right() < lineRect.left())
                continue;
            if (last && w.left() > lineRect.right())
                continue;
            QString t = word->text;
            if (first && firstPending) {
                t = partialText(word->text, w, lineRect);
                firstPending = false;
            } else if (last) {
                t = partialText(word->text, w, lineRect);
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
