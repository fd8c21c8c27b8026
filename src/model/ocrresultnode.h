#pragma once

#include "model/ocrlevel.h"

#include <QList>
#include <QMap>
#include <QRect>
#include <QString>

#include <memory>

namespace lumaread {

// One recognised item: a page, block, paragraph, line or word, or the
// synthetic root above the pages. A node owns its children.
struct OcrResultNode
{
    explicit OcrResultNode(OcrLevel level);
    ~OcrResultNode();
    OcrResultNode(const OcrResultNode&) = delete;
    OcrResultNode& operator=(const OcrResultNode&) = delete;

    OcrLevel level;
    QRect rect;   // in pixels of the recognised picture
    QString text; // as recognised, untrimmed; words only
    double conf;
    // Keyed by the item's number within its parent: ascending keys are
    // document order.
    QMap<int, OcrResultNode*> children;
};

// A finished result, handed from the thread that recognised it to the one
// that reads it under the worker's lock (OcrEngineTask::takeResult): nobody
// changes it any more, so any thread may read it.
using OcrTree = std::shared_ptr<const OcrResultNode>;

// Every node of the given level under root, in document order, found
// breadth-first. The list borrows the nodes.
QList<OcrResultNode*> itemsAtLevel(OcrResultNode* root, OcrLevel level);
QList<const OcrResultNode*> itemsAtLevel(const OcrResultNode* root, OcrLevel level);

} // namespace lumaread
