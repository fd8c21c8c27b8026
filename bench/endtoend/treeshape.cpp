#include "treeshape.h"

#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"

using namespace lumaread;

TreeShape::TreeShape(const OcrResultNode* root)
{
    for (const OcrResultNode* page : itemsAtLevel(root, OcrLevel::Page))
        walk(page);
}

void TreeShape::walk(const OcrResultNode* node)
{
    // Each item is numbered in the order it is met, so that two trees can be
    // compared by which words share an item, whatever their own keys.
    switch (node->level) {
    case OcrLevel::Block:
        ++blockCount;
        break;
    case OcrLevel::Paragraph:
        ++paragraphCount;
        break;
    case OcrLevel::Line:
        ++lineCount;
        break;
    case OcrLevel::Word:
        wordList.append(Word{node->text, node->rect, lineCount - 1, paragraphCount - 1,
                             blockCount - 1});
        return;
    default:
        break;
    }
    // Ascending keys are document order.
    for (const OcrResultNode* child : node->children)
        walk(child);
}
