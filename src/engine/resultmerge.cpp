/*
 * Merges the trees of all pieces into one tree with a single page. mergeResults() goes through the
 * pieces in order, maps each one's boxes to the picture, and then hangs its blocks on the page or,
 * where a piece continues the flow, joins its first block to the last one. Nodes are moved, not
 * copied, so each old parent's child map is cleared once its children have a new place.
 */
#include "engine/resultmerge.h"

#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"
#include "engine/tsvreader.h"

#include <QList>

#include <algorithm>

namespace lumaread {

namespace {

// A line that ends short of this share of its column's width ends a
// paragraph; one that starts this far past the left edge (in line heights)
// begins one.
constexpr double kShortLineShare = 0.75;
constexpr double kIndent = 1.0;

void mapTree(OcrResultNode* node, const std::function<QRect(const QRect&)>& toPicture)
{
    // The piece's own page box is not mapped, since its page is not carried over.
    if (node->level > OcrLevel::Page && !node->rect.isEmpty())
        node->rect = toPicture(node->rect);
    for (OcrResultNode* child : qAsConst(node->children))
        mapTree(child, toPicture);
}

// Appends child under parent with the next free number.
void adopt(OcrResultNode* parent, OcrResultNode* child)
{
    // Numbering goes on from the highest key, so children 1 and 3 are followed by 4, and the order
    // of arrival is kept.
    const int key = parent->children.isEmpty() ? 1 : parent->children.lastKey() + 1;
    parent->children.insert(key, child);
}

// Moves every child of from, in order, to the end of to's children.
void adoptAll(OcrResultNode* to, OcrResultNode* from)
{
    for (OcrResultNode* child : qAsConst(from->children))
        adopt(to, child);
    from->children.clear();
}

OcrResultNode* lastChild(const OcrResultNode* node)
{
    return node->children.isEmpty() ? nullptr : node->children.last();
}

OcrResultNode* firstChild(const OcrResultNode* node)
{
    return node->children.isEmpty() ? nullptr : node->children.first();
}

// Whether paragraph `next`, which comes right after `previous` across a cut,
// goes on with it.
bool continuesParagraph(const OcrResultNode* previous, const OcrResultNode* next)
{
    const OcrResultNode* above = lastChild(previous);
    const OcrResultNode* below = firstChild(next);
    if (!above || !below)
        return false;
    // The column's edges are taken from the lines of both paragraphs, not just the two at the cut.
    int left = above->rect.left();
    int right = above->rect.right();
    QList<int> heights;
    for (const OcrResultNode* p : {previous, next}) {
        for (const OcrResultNode* line : p->children) {
            left = std::min(left, line->rect.left());
            right = std::max(right, line->rect.right());
            heights.append(line->rect.height());
        }
    }
    std::sort(heights.begin(), heights.end());
    // Both paragraphs have a line by now, so heights is never empty; of 10, 12, 14 and 20 this
    // takes 14.
    const double lineHeight = heights.at(heights.size() / 2);
    const bool aboveIsFull = above->rect.right() - left >= kShortLineShare * (right - left);
    const bool belowIsIndented = below->rect.left() > left + kIndent * lineHeight;
    return aboveIsFull && !belowIsIndented;
}

} // namespace

std::unique_ptr<OcrResultNode> mergeResults(std::vector<PieceResult>& pieces, const QSize& pictureSize)
{
    auto root = std::make_unique<OcrResultNode>(OcrLevel::Root);
    root->conf = -1.0;
    auto* page = new OcrResultNode(OcrLevel::Page);
    page->conf = -1.0;
    page->rect = QRect(QPoint(0, 0), pictureSize);
    root->children.insert(1, page);

    for (PieceResult& piece : pieces) {
        if (!piece.tree)
            continue;
        // This has to come first, because continuesParagraph() compares boxes from two pieces,
        // which only share coordinates after mapping.
        mapTree(piece.tree.get(), piece.toPicture);
        bool first = true;
        for (OcrResultNode* sourcePage : qAsConst(piece.tree->children)) {
            for (OcrResultNode* block : qAsConst(sourcePage->children)) {
                OcrResultNode* previous = lastChild(page);
                // Only the first block of a piece can touch the cut; later ones are separate
                // blocks.
                if (first && piece.continuesFlow && previous) {
                    OcrResultNode* lastParagraph = lastChild(previous);
                    OcrResultNode* nextParagraph = firstChild(block);
                    if (lastParagraph && nextParagraph && continuesParagraph(lastParagraph, nextParagraph)) {
                        adoptAll(lastParagraph, nextParagraph);
                        // The emptied paragraph leaves the map before it is deleted, or adoptAll()
                        // below would move a dangling pointer.
                        delete block->children.take(block->children.firstKey());
                    }
                    adoptAll(previous, block);
                    delete block;
                } else {
                    adopt(page, block);
                }
                first = false;
            }
            // The blocks have moved or been deleted, so the old page must forget them before its
            // tree is destroyed.
            sourcePage->children.clear();
        }
        piece.tree.reset();
    }
    // Blocks and paragraphs that took in children from a later piece still have their old boxes at
    // this point.
    completeBoxes(root.get());
    return root;
}

} // namespace lumaread
