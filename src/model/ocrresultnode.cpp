/*
 * Frees the tree of recognised items and gathers the nodes of one level from it. The two overloads
 * of itemsAtLevel share one walk, which goes down one generation at a time.
 */
#include "model/ocrresultnode.h"

namespace lumaread {

OcrResultNode::OcrResultNode(OcrLevel level)
    : level(level)
    , conf(0.0)
{
}

OcrResultNode::~OcrResultNode()
{
    // Each deleted child deletes its own children in turn, so deleting the root frees the tree.
    qDeleteAll(children);
}

QList<const OcrResultNode*> itemsAtLevel(const OcrResultNode* root, OcrLevel level)
{
    QList<const OcrResultNode*> result;
    QList<const OcrResultNode*> frontier;
    if (root)
        frontier.append(root);
    while (!frontier.isEmpty()) {
        QList<const OcrResultNode*> next;
        for (const OcrResultNode* node : qAsConst(frontier)) {
            // For Line, a Root, Page or Block node passes its children on and a Paragraph's
            // children are taken. The starting node itself is not a candidate.
            if (levelBelow(node->level) == level) {
                for (const OcrResultNode* child : node->children)
                    result.append(child);
            } else if (levelBelow(node->level) < level) {
                for (const OcrResultNode* child : node->children)
                    next.append(child);
            }
        }
        frontier.swap(next);
    }
    return result;
}

QList<OcrResultNode*> itemsAtLevel(OcrResultNode* root, OcrLevel level)
{
    // The same walk; the nodes are the caller's to change.
    QList<OcrResultNode*> result;
    // The cast picks the const overload; without it this function would call itself endlessly.
    const QList<const OcrResultNode*> found = itemsAtLevel(static_cast<const OcrResultNode*>(root), level);
    result.reserve(found.size());
    for (const OcrResultNode* node : found)
        result.append(const_cast<OcrResultNode*>(node));
    return result;
}

} // namespace lumaread
