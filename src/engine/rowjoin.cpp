/*
 * Joins the lines of one visual row, page by page. joinRowsOfPage() collects lines as fragments,
 * chains them into rows from left to right, and splits rows again at wide gaps that nothing else
 * on the page supports. Only then does it change the tree, moving the words of each row into its
 * leftmost line and deleting the other lines. joinRows() prunes the emptied parents and completes
 * the boxes once every page is done.
 */
#include "engine/rowjoin.h"

#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"
#include "engine/tsvreader.h"

#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

#include <algorithm>
#include <memory>

namespace lumaread {

namespace {

// A line with its parents: the paragraph is needed to take the line out, the block to tell which
// columns a gap lies between. The tree owns all three.
struct Fragment
{
    OcrResultNode* line;
    OcrResultNode* paragraph;
    const OcrResultNode* block;
};

double middle(const QRect& r)
{
    return r.top() + r.height() / 2.0;
}

bool sameBand(const QRect& a, const QRect& b)
{
    // Heights of 10 and 20 may share a row if their middles are at most 5 apart; 10 and 21 never
    // do, nor does an empty box.
    const int low = qMin(a.height(), b.height());
    const int high = qMax(a.height(), b.height());
    return low > 0 && high <= 2 * low && qAbs(middle(a) - middle(b)) <= low / 2.0;
}

bool readsRightToLeft(const OcrResultNode* line)
{
    QString text;
    for (const OcrResultNode* word : line->children)
        text += word->text + QLatin1Char(' ');
    // Qt goes by the first character with a strong direction, so leading digits do not decide.
    return text.isRightToLeft();
}

double medianHeight(const QVector<Fragment>& fragments)
{
    QVector<int> heights;
    for (const Fragment& f : fragments)
        heights.append(f.line->rect.height());
    std::sort(heights.begin(), heights.end());
    return heights.isEmpty() ? 0.0 : double(heights.at(heights.size() / 2));
}

void joinRowsOfPage(OcrResultNode* page)
{
    QVector<Fragment> fragments;
    for (OcrResultNode* block : qAsConst(page->children)) {
        for (OcrResultNode* paragraph : qAsConst(block->children)) {
            for (OcrResultNode* line : qAsConst(paragraph->children)) {
                // Lines left out here are never joined, moved or deleted.
                if (!line->children.isEmpty() && !line->rect.isEmpty() && !readsRightToLeft(line))
                    fragments.append(Fragment{line, paragraph, block});
            }
        }
    }
    if (fragments.size() < 2)
        return;
    const double lineHeight = medianHeight(fragments);
    // The chaining below compares a fragment only with the last one of each row, which works only
    // if fragments arrive by left edge.
    std::stable_sort(fragments.begin(), fragments.end(),
                     [](const Fragment& a, const Fragment& b) { return a.line->rect.left() < b.line->rect.left(); });

    // Left to right, each fragment goes on the row whose last fragment it
    // follows most closely, or starts a row. A fragment far from the one
    // before it is marked: it stays on the row only where the two blocks
    // stand side by side in another row as well.
    QVector<QVector<Fragment>> rows;
    QVector<QVector<bool>> far; // per row: whether fragment i came from far off
    for (const Fragment& f : qAsConst(fragments)) {
        const QRect box = f.line->rect;
        int best = -1;
        double bestGap = 0;
        for (int r = 0; r < rows.size(); ++r) {
            const Fragment& last = rows.at(r).last();
            const QRect before = last.line->rect;
            if (!sameBand(before, box))
                continue;
            // QRect::right() is the last pixel inside the box, so a box ending at 19 and one
            // starting at 20 have a gap of 0.
            const double gap = box.left() - (before.right() + 1);
            // Boxes of neighbouring cells may touch or overlap a little.
            if (gap < -qMin(before.height(), box.height()) / 2.0)
                continue;
            const bool shortCells = qMax(last.line->children.size(), f.line->children.size()) <= kShortCellWords;
            // At a line height of 10, two short cells may be 120 pixels apart, but if either has
            // more than three words the limit is 20.
            if (gap > (shortCells ? kWideCellGap : kNarrowCellGap) * lineHeight)
                continue;
            if (best < 0 || gap < bestGap) {
                best = r;
                bestGap = gap;
            }
        }
        if (best >= 0) {
            rows[best].append(f);
            far[best].append(bestGap > kNarrowCellGap * lineHeight);
        } else {
            rows.append(QVector<Fragment>{f});
            far.append(QVector<bool>{false});
        }
    }
    // Far gaps are counted over the whole page before any row is split, so that a row can find
    // support further down.
    QMap<QPair<const OcrResultNode*, const OcrResultNode*>, int> farPairs;
    for (int r = 0; r < rows.size(); ++r) {
        for (int i = 1; i < rows.at(r).size(); ++i) {
            if (far.at(r).at(i))
                ++farPairs[{rows.at(r).at(i - 1).block, rows.at(r).at(i).block}];
        }
    }
    QVector<QVector<Fragment>> split;
    for (int r = 0; r < rows.size(); ++r) {
        split.append(QVector<Fragment>{rows.at(r).first()});
        for (int i = 1; i < rows.at(r).size(); ++i) {
            const Fragment& f = rows.at(r).at(i);
            // The count includes this gap itself, so below 2 means no other far gap lies between
            // the same two blocks in this order. For a row a, b, c with an unsupported gap before
            // b, the result is a alone and b with c.
            if (far.at(r).at(i) && farPairs.value({rows.at(r).at(i - 1).block, f.block}) < 2)
                split.append(QVector<Fragment>{f});
            else
                split.last().append(f);
        }
    }
    rows = split;

    for (const QVector<Fragment>& row : qAsConst(rows)) {
        if (row.size() < 2)
            continue;
        OcrResultNode* target = row.first().line;
        QList<OcrResultNode*> words;
        for (const Fragment& f : row) {
            words += f.line->children.values();
            target->rect |= f.line->rect;
        }
        // Neighbouring fragments may overlap a little, so joining their word lists end to end
        // would not ensure left-to-right order.
        std::stable_sort(words.begin(), words.end(),
                         [](const OcrResultNode* a, const OcrResultNode* b) { return a->rect.left() < b->rect.left(); });
        // The words are still held in the list, and are numbered afresh from 1.
        target->children.clear();
        for (int i = 0; i < words.size(); ++i)
            target->children.insert(i + 1, words.at(i));
        for (int i = 1; i < row.size(); ++i) {
            OcrResultNode* line = row.at(i).line;
            // Its words now belong to target.
            line->children.clear();
            // Lines are keyed by number, so the key is looked up by pointer. Each line is in
            // exactly one row, so it is still in its paragraph here.
            const int key = row.at(i).paragraph->children.key(line);
            row.at(i).paragraph->children.remove(key);
            delete line;
        }
    }
}

} // namespace

void joinRows(OcrResultNode* root)
{
    if (!root)
        return;
    for (OcrResultNode* page : qAsConst(root->children))
        joinRowsOfPage(page);
    pruneEmpty(root);
    completeBoxes(root);
}

} // namespace lumaread
