#pragma once

// Levels of the recognition result, numbered as the "level" column of
// Tesseract's TSV output. Passed around as plain ints.
namespace OcrLevel {
enum : int {
    Root = 0,
    Page = 1,
    Block = 2,
    Paragraph = 3,
    Line = 4,
    Word = 5,
};
} // namespace OcrLevel
