#pragma once

#include "model/ocrlevel.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

namespace lumaread {

struct OcrResultNode;

// One data row of Tesseract's TSV output.
struct OcrTsvRow
{
    int level = 0;
    int pageNum = 0;
    int blockNum = 0;
    int parNum = 0;
    int lineNum = 0;
    int wordNum = 0;
    double conf = 0.0;
    QRect rect;
    QString text;
};

// What reading may still take, shared by the pieces of one recognition:
// rows (lines after the header) and kept words, and the time. Reading stops
// with a null tree, saying which in exceeded, once any of them runs out.
struct TsvBudget
{
    enum Exceeded { Nothing, Rows, Words, Time };
    qint64 rowsLeft = 0;
    qint64 wordsLeft = 0;
    QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    Exceeded exceeded = Nothing;
};

// Reads Tesseract's TSV output into a new tree under a root of level 0.
// Columns are found by their header names; null when the first line does not
// name all twelve columns (nothing can be read then). Lines may end in CRLF.
// Boxes are clamped into bounds (the recognised picture; without bounds into
// 0 .. kMaxCoordinate), so no arithmetic on them can overflow. Blank words,
// words of a negative confidence (Tesseract's "no word") or one that is not
// a finite number, and words without area are dropped; malformed lines are skipped.
// With a budget, null also when the budget runs out.
std::unique_ptr<OcrResultNode> parseTsv(const QByteArray& bytes, const QSize& bounds = QSize(),
                                        TsvBudget* budget = nullptr);

// Removes lines without words, then paragraphs without lines, then blocks
// without paragraphs. Pages stay.
void pruneEmpty(OcrResultNode* root);

// Makes the box of every page, block, paragraph and line cover its
// children: one whose row was missing gets the union of its children's
// boxes, so that a result of word rows alone still makes a whole tree, and
// no word lies outside its line.
void completeBoxes(OcrResultNode* root);

// A result file as the engine reads it: parsed, pruned, boxes filled in.
// Null when the file cannot be read as a result at all.
std::unique_ptr<OcrResultNode> readTsvResult(const QByteArray& bytes, const QSize& bounds,
                                             TsvBudget* budget = nullptr);

// Whether a tree read by readTsvResult holds a word.
bool hasWords(const OcrResultNode* root);

// Larger than any picture that is recognised, small enough that sums and
// differences of coordinates never overflow an int.
constexpr int kMaxCoordinate = 1 << 24;

// The number that keys a node of the given level inside its parent; -1 for
// a level that has none.
int numberAtLevel(const OcrTsvRow& row, OcrLevel level);

// Hangs row into the tree below node (the root), creating the nodes of its
// path as needed.
void insertRow(const OcrTsvRow& row, OcrResultNode* node);

} // namespace lumaread
