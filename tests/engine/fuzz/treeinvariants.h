#pragma once

#include "engine/ocrlevel.h"
#include "engine/ocrresultnode.h"

#include <QList>
#include <QString>

#include <cmath>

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
    if (node->level < OcrLevel::Root || node->level > OcrLevel::Word)
        return QStringLiteral("node of level %1").arg(node->level);
    byLevel[node->level].append(node);
    const bool container = node->level >= OcrLevel::Block && node->level <= OcrLevel::Line;
    if (container && node->children.isEmpty())
        return QStringLiteral("empty node of level %1 left after pruning").arg(node->level);
    if (node->level == OcrLevel::Word) {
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
            return QStringLiteral("null child under level %1").arg(node->level);
        // What a selection of the whole picture finds: every word inside
        // its line, every line inside its paragraph, and so on.
        if (node->level > OcrLevel::Page && !node->rect.contains(child->rect))
            return QStringLiteral("a child outside its parent of level %1").arg(node->level);
        if (child->level != node->level + 1)
            return QStringLiteral("child of level %1 under level %2")
                .arg(child->level)
                .arg(node->level);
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
    if (root->level != OcrLevel::Root || root->conf != -1.0)
        return QStringLiteral("root of level %1, conf %2").arg(root->level).arg(root->conf);
    // Depth-first in key order visits every level in document order, so it
    // is an independent account of what the breadth-first listing must give.
    QList<QList<const OcrResultNode*>> byLevel;
    for (int level = OcrLevel::Root; level <= OcrLevel::Word; ++level)
        byLevel.append(QList<const OcrResultNode*>());
    const QString nodeFault = detail::checkNode(root, byLevel);
    if (!nodeFault.isEmpty())
        return nodeFault;
    for (int level = -1; level <= OcrLevel::Word + 2; ++level) {
        const QList<OcrResultNode*> listed = itemsAtLevel(root, level);
        const bool inRange = level > OcrLevel::Root && level <= OcrLevel::Word;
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
