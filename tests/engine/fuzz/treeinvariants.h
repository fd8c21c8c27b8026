#pragma once

#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"

#include <QList>
#include <QString>

#include <cmath>

using namespace lumaread;

// What every tree that readTsvResult made must satisfy, whatever bytes it
// was read from: the levels nest, no container is empty, no word is blank,
// faint or without area, and every box holds its children's, so that a
// tree with a word always gives text for a selection of the whole picture. Returns an empty string when it holds,
// otherwise a description of the first fault. Shared by the fuzz target and
// the regression test of the reader.
namespace treeinvariants {

namespace detail {

inline QString checkNode(const OcrResultNode* node, QList<QList<const OcrResultNode*>>& byLevel)
{
    if (int(node->level) < int(OcrLevel::Root) || int(node->level) > int(OcrLevel::Word))
        return QStringLiteral("node of level %1").arg(int(node->level));
    byLevel[int(node->level)].append(node);
    const bool container = int(node->level) >= int(OcrLevel::Block) && int(node->level) <= int(OcrLevel::Line);
    if (container && node->children.isEmpty())
        return QStringLiteral("empty node of level %1 left after pruning").arg(int(node->level));
    if (int(node->level) == int(OcrLevel::Word)) {
        if (node->text.trimmed().isEmpty())
            return QStringLiteral("blank word");
        if (node->rect.isEmpty())
            return QStringLiteral("word without area");
        if (!std::isfinite(node->conf))
            return QStringLiteral("word of confidence %1").arg(node->conf);
        if (node->conf < 0.0)
            return QStringLiteral("word of confidence %1").arg(node->conf);
        if (!node->children.isEmpty())
            return QStringLiteral("word with children");
    }
    for (const OcrResultNode* child : node->children) {
        if (!child)
            return QStringLiteral("null child under level %1").arg(int(node->level));
        // What a selection of the whole picture finds: every word inside
        // its line, every line inside its paragraph, and so on.
        if (int(node->level) > int(OcrLevel::Page) && !node->rect.contains(child->rect))
            return QStringLiteral("a child outside its parent of level %1").arg(int(node->level));
        if (int(child->level) != int(node->level) + 1)
            return QStringLiteral("child of level %1 under level %2")
                .arg(int(child->level))
                .arg(int(node->level));
        const QString fault = checkNode(child, byLevel);
        if (!fault.isEmpty())
            return fault;
    }
    return QString();
}

} // namespace detail

inline QString fault(const OcrResultNode* root)
{
    if (!root)
        return QStringLiteral("no root");
    if (int(root->level) != int(OcrLevel::Root) || root->conf != -1.0)
        return QStringLiteral("root of level %1, conf %2").arg(int(root->level)).arg(root->conf);
    // Depth-first in key order visits every level in document order, so it
    // is an independent account of what the breadth-first listing must give.
    QList<QList<const OcrResultNode*>> byLevel;
    for (int level = int(OcrLevel::Root); level <= int(OcrLevel::Word); ++level)
        byLevel.append(QList<const OcrResultNode*>());
    const QString nodeFault = detail::checkNode(root, byLevel);
    if (!nodeFault.isEmpty())
        return nodeFault;
    for (int level = -1; level <= int(OcrLevel::Word) + 2; ++level) {
        const QList<const OcrResultNode*> listed = itemsAtLevel(root, OcrLevel(level));
        const bool inRange = level > int(OcrLevel::Root) && level <= int(OcrLevel::Word);
        const int expected = inRange ? byLevel.at(level).size() : 0;
        if (listed.size() != expected)
            return QStringLiteral("itemsAtLevel(%1) lists %2 nodes, the tree holds %3")
                .arg(level)
                .arg(listed.size())
                .arg(expected);
        for (int i = 0; i < listed.size(); ++i) {
            if (listed.at(i) != byLevel.at(level).at(i))
                return QStringLiteral("itemsAtLevel(%1) out of document order at %2")
                    .arg(level)
                    .arg(i);
        }
    }
    return QString();
}

} // namespace treeinvariants
