/*
 * Pairs each bare word in turn with the nearest module word of equal text that is still free, then
 * judges order and grouping from those pairs alone. The constructor does all the work, so pairs
 * must be complete before the order loop and the sameGrouping calls read it. Words without a
 * partner influence the grouping only through the group totals.
 */
#include "treecomparison.h"

#include <QHash>
#include <QMultiHash>
#include <QVector>

#include <cstdlib>

namespace {

// The worst edge decides: boxes that agree on three edges and differ by 5 on the fourth are 5
// apart.
int edgeDistance(const QRect& a, const QRect& b)
{
    return qMax(qMax(std::abs(a.left() - b.left()), std::abs(a.top() - b.top())),
                qMax(std::abs(a.right() - b.right()), std::abs(a.bottom() - b.bottom())));
}

} // namespace

TreeComparison::TreeComparison(const TreeShape& module, const TreeShape& bare, int tolerancePx)
    : moduleWordCount(module.words().size())
    , bareWordCount(bare.words().size())
{
    QMultiHash<QString, int> byText;
    for (int i = 0; i < module.words().size(); ++i)
        byText.insert(module.words().at(i).text, i);
    QVector<bool> taken(module.words().size(), false);
    for (int b = 0; b < bare.words().size(); ++b) {
        const TreeShape::Word& word = bare.words().at(b);
        // The nearest free module word of the same text within the tolerance.
        int best = -1;
        // One above the tolerance, so that the strict comparison below still accepts the limit
        // itself: with 3, a distance of 3 passes and 4 does not.
        int bestDistance = tolerancePx + 1;
        for (auto it = byText.constFind(word.text); it != byText.cend() && it.key() == word.text;
             ++it) {
            const int d = edgeDistance(word.box, module.words().at(it.value()).box);
            // Skipping taken words keeps repeated words one to one; on equal distances the
            // candidate met first stays.
            if (!taken.at(it.value()) && d < bestDistance) {
                best = it.value();
                bestDistance = d;
            }
        }
        if (best < 0)
            continue;
        taken[best] = true;
        pairs.append({b, best});
        edgeDifference = qMax(edgeDifference, bestDistance);
    }
    // Pairs are in bare order, so the module indices must rise: 0, 2, 1 fails at the last step.
    for (int i = 1; i < pairs.size(); ++i)
        orderSame = orderSame && pairs.at(i).second > pairs.at(i - 1).second;
    linesSame = sameGrouping(module, bare, &TreeShape::Word::line, module.lines(), bare.lines());
    paragraphsSame =
        sameGrouping(module, bare, &TreeShape::Word::paragraph, module.paragraphs(), bare.paragraphs());
    blocksSame = sameGrouping(module, bare, &TreeShape::Word::block, module.blocks(), bare.blocks());
}

bool TreeComparison::sameGrouping(const TreeShape& module, const TreeShape& bare,
                                  int TreeShape::Word::*group, int moduleGroups,
                                  int bareGroups) const
{
    if (moduleGroups != bareGroups)
        return false;
    QHash<int, int> moduleToBare;
    QHash<int, int> bareToModule;
    for (const QPair<int, int>& pair : pairs) {
        const int b = bare.words().at(pair.first).*group;
        const int m = module.words().at(pair.second).*group;
        // An unseen group falls back to the expected value and passes. Both directions are needed:
        // the first catches a module group split in bare, the second two module groups merged in
        // bare.
        if (moduleToBare.value(m, b) != b || bareToModule.value(b, m) != m)
            return false;
        moduleToBare.insert(m, b);
        bareToModule.insert(b, m);
    }
    return true;
}
