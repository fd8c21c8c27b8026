#pragma once

#include "treeshape.h"

#include <QList>
#include <QPair>

// Compares the result tree of the module with that of one bare Tesseract run
// on the same picture. Words are paired by text and box: the same text and
// every edge within tolerance pixels. Grouping into lines, paragraphs and
// blocks is the same when the paired words fall into groups that correspond
// one to one, and both trees hold as many groups.
class TreeComparison
{
public:
    TreeComparison(const TreeShape& module, const TreeShape& bare, int tolerancePx);

    int pairedWords() const { return pairs.size(); }
    int unpairedModuleWords() const { return moduleWordCount - pairs.size(); }
    int unpairedBareWords() const { return bareWordCount - pairs.size(); }
    // Every word of either tree has its partner in the other.
    bool sameWords() const { return unpairedModuleWords() == 0 && unpairedBareWords() == 0; }
    // The paired words come in the same order in both trees.
    bool sameOrder() const { return orderSame; }
    // The largest difference of one box edge between two paired words.
    int largestEdgeDifference() const { return edgeDifference; }
    bool sameLines() const { return linesSame; }
    bool sameParagraphs() const { return paragraphsSame; }
    bool sameBlocks() const { return blocksSame; }

private:
    // The group of each paired word, module's against bare's, is one to one.
    bool sameGrouping(const TreeShape& module, const TreeShape& bare,
                      int TreeShape::Word::*group, int moduleGroups, int bareGroups) const;

    QList<QPair<int, int>> pairs; // (bare index, module index), in bare order
    int moduleWordCount = 0;
    int bareWordCount = 0;
    int edgeDifference = 0;
    bool orderSame = true;
    bool linesSame = false;
    bool paragraphsSame = false;
    bool blocksSame = false;
};
