/*
 * Groups line boxes in one pass, comparing each line only with its predecessor, so every index
 * lands in exactly one run.
 */
#include "geometry/paragraphs.h"

namespace lumaread {

QList<QList<int>> visualParagraphs(const QList<QRectF>& lineBoxes)
{
    QList<QList<int>> paragraphs;
    for (int i = 0; i < lineBoxes.size(); ++i) {
        const QRectF& line = lineBoxes.at(i);
        if (i > 0) {
            const QRectF& before = lineBoxes.at(i - 1);
            const bool sameColumn = qMin(line.right(), before.right()) - qMax(line.left(), before.left()) > 0;
            const double gap = line.top() - before.bottom();
            const double height = qMax(line.height(), before.height());
            // Heights 20 and 10 allow gaps below 24. Overlapping lines give a negative gap and
            // still join.
            if (sameColumn && line.top() >= before.top() && gap < kParagraphGap * height) {
                paragraphs.last().append(i);
                continue;
            }
        }
        // Index 0 always gets here, so last() above has a run.
        paragraphs.append(QList<int>{i});
    }
    return paragraphs;
}

} // namespace lumaread
