/*
 * Frees a result tree recursively from whichever node is deleted, and collects nodes of one level,
 * whose pointers dangle once that tree is gone.
 */
#include "engine/ocrresultnode.h"

OcrResultNode::OcrResultNode(int level)
    : level(level)
    , conf(0.0)
{
}

OcrResultNode::~OcrResultNode()
{
    qDeleteAll(children);
}

QList<OcrResultNode*> itemsAtLevel(const OcrResultNode* root, int level)
{
    QList<OcrResultNode*> result;
    QList<const OcrResultNode*> frontier;
    if (root)
        frontier.append(root);
    while (!frontier.isEmpty()) {
        QList<const OcrResultNode*> next;
        for (const OcrResultNode* node : qAsConst(frontier)) {
            // Children are taken by their parent's level, their own is not checked: for level 2, a
            // root at 0 queues its children and returns theirs; level 0 gives nothing.
            if (node->level + 1 == level) {
                for (OcrResultNode* child : node->children)
                    result.append(child);
            } else if (node->level + 1 < level) {
                for (const OcrResultNode* child : node->children)
                    next.append(child);
            }
        }
        frontier.swap(next);
    }
    return result;
}
