#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

#include <memory>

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

// Reads Tesseract's TSV output into a new tree under a root of level 0.
// Columns are found by their header names; blank words and words below a
// confidence of 30 are dropped. Never fails: malformed lines are skipped.
std::unique_ptr<OcrResultNode> parseTsv(const QByteArray& bytes);

// Removes lines without words, then paragraphs without lines, then blocks
// without paragraphs. Pages stay.
void pruneEmpty(OcrResultNode* root);

// The number that keys a node of the given level inside its parent; -1 for
// a level that has none.
int numberAtLevel(const OcrTsvRow& row, int level);

// Hangs row into the tree below node (the root), creating the nodes of its
// path as needed.
void insertRow(const OcrTsvRow& row, OcrResultNode* node);
