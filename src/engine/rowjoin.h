#pragma once

namespace lumaread {

struct OcrResultNode;

// Tesseract reads a terminal listing, a table or a form as columns: each
// column of cells a block of its own, so that one visual row of cells comes
// out as several lines, one per block ("drwxr-xr-x 3 root" / "root" /
// "4096" / ...). This joins the lines of one visual row of a page into one
// line, its words left to right, and drops the lines, paragraphs and blocks
// that are left empty; the boxes above grow to cover what they now hold.
//
// Lines form a row when their middles lie within half the lower one's
// height of each other, neither is more than twice as high as the other,
// and the gap from one to the next is at most kNarrowCellGap line heights
// (the page's median), or at most kWideCellGap when neither holds more than
// kShortCellWords words and their two blocks lie side by side like this in
// at least one more row: cells are short and come in columns, while columns
// of running text beside each other hold long lines, and a short heading
// beside a column stands alone. Right-to-left lines are left as they are.
void joinRows(OcrResultNode* root);

// Measured on terminal screenshots (xterm under Xvfb, `ls -la`, `df -h`,
// `ls -la /usr/bin`): cells of one row lie 0.1 to 9 line heights apart (9
// where Tesseract left a whole column between them unread); columns of a
// page are cut into separate pieces by the region plan at gutters of 3
// line heights and more on large panels, and each piece's rows are joined
// on their own; inside one piece, lines of running text beside each other
// are more than three words long and stay apart from two line heights on.
constexpr double kNarrowCellGap = 2.0;
constexpr double kWideCellGap = 12.0;
constexpr int kShortCellWords = 3;

} // namespace lumaread
