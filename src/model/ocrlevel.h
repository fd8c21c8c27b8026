#pragma once

namespace lumaread {

// Levels of the recognition result. The numbers are those of the "level"
// column of Tesseract's TSV output, where they come from.
enum class OcrLevel : int {
    Root = 0,
    Page = 1,
    Block = 2,
    Paragraph = 3,
    Line = 4,
    Word = 5,
};

// The level whose items are the children of an item of level l.
constexpr OcrLevel levelBelow(OcrLevel l)
{
    return OcrLevel(int(l) + 1);
}

} // namespace lumaread
