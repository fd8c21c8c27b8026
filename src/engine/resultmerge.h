#pragma once

#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

namespace lumaread {

struct OcrResultNode;

// The result of one piece of the picture that one Tesseract child read: a
// panel, or a slice of one.
struct PieceResult
{
    // As read from the child's result, in the pixels of the piece it read.
    std::unique_ptr<OcrResultNode> tree;
    // Maps a box of the piece to the picture's own pixels.
    std::function<QRect(const QRect&)> toPicture;
    // The piece goes on from the one before it in the same column of text
    // (see PanelSlice::continuesFlow).
    bool continuesFlow = false;
};

// One result tree for the whole picture, in its own pixels: one page the
// size of the picture, holding the blocks of the pieces in their order
// (which is reading order), numbered afresh. Where a piece continues the
// one before it, its first block goes on the last block so far, and its
// first paragraph on the last paragraph when the cut fell inside one: the
// line above the cut runs to the column's right edge and the line below
// starts without an indent, as lines inside a paragraph do.
std::unique_ptr<OcrResultNode> mergeResults(std::vector<PieceResult>& pieces, const QSize& pictureSize);

} // namespace lumaread
