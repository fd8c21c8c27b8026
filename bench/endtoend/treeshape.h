#pragma once

#include <QList>
#include <QRect>
#include <QString>

namespace lumaread {
struct OcrResultNode;
}

// The part of a result tree that a reader of the text can notice: its words
// in document order with the line, paragraph and block each belongs to, and
// how many of each level the tree holds.
class TreeShape
{
public:
    struct Word
    {
        QString text;
        QRect box; // in pixels of the recognised picture
        int line = -1;
        int paragraph = -1;
        int block = -1;
    };

    // The tree below root's pages, walked in document order.
    explicit TreeShape(const lumaread::OcrResultNode* root);

    const QList<Word>& words() const { return wordList; }
    int blocks() const { return blockCount; }
    int paragraphs() const { return paragraphCount; }
    int lines() const { return lineCount; }

private:
    void walk(const lumaread::OcrResultNode* node);

    QList<Word> wordList;
    int blockCount = 0;
    int paragraphCount = 0;
    int lineCount = 0;
};
