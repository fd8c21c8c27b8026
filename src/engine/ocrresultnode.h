#pragma once

#include <QList>
#include <QMap>
#include <QRect>
#include <QString>

// One recognised item: a page, block, paragraph, line or word, or the
// synthetic root above the pages. A node owns its children.
struct OcrResultNode
{
    explicit OcrResultNode(int level);
    ~OcrResultNode();
    OcrResultNode(const OcrResultNode&) = delete;
    OcrResultNode& operator=(const OcrResultNode&) = delete;

    int level;
    QRect rect;   // in pixels of the recognised picture
    QString text; // as recognised, untrimmed; words only
    double conf;
    // Keyed by the item's number within its parent: ascending keys are
    // document order.
    QMap<int, OcrResultNode*> children;
};

// Every node of the given level under root, in document order, found
// breadth-first. The list borrows the nodes.
QList<OcrResultNode*> itemsAtLevel(const OcrResultNode* root, int level);
