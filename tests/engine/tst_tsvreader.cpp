// Reading Tesseract's TSV output into a pruned result tree: the column map,
// the word drop rule, repeated and out-of-order rows, pruning, malformed
// lines, a real Tesseract result and the inputs the fuzzer ever crashed on.

#include "common/testsupport.h"
#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"
#include "engine/tsvreader.h"
#include "fuzz/treeinvariants.h"

#include <QtTest>

#include <memory>

using namespace lumaread;

using testsupport::tsvHeader;
using testsupport::tsvRow;

namespace {

// One line per node, indented by level: level#key [x,y wxh] cConf "text".
// A node without a row of its own shows "[null]".
void dumpNode(const OcrResultNode* node, int key, QStringList& out)
{
    // Two spaces for each level, so a page (level 1) is indented by 2 and a word (level 5) by 10.
    // The expected lines spell out these spaces and must match them exactly.
    QString line = QString(int(node->level) * 2, QLatin1Char(' '));
    line += QStringLiteral("%1#%2").arg(int(node->level)).arg(key);
    // QRect::isNull looks at the size only: a box of width 0 and height 0 prints as null wherever
    // it lies.
    if (node->rect.isNull())
        line += QStringLiteral(" [null]");
    else
        line += QStringLiteral(" [%1,%2 %3x%4]")
                    .arg(node->rect.x())
                    .arg(node->rect.y())
                    .arg(node->rect.width())
                    .arg(node->rect.height());
    // QString::number keeps six significant digits and drops trailing zeros, so 95.0 prints as
    // "c95" and 91.25 as "c91.25". Expected confidences have to be written that way.
    line += QStringLiteral(" c") + QString::number(node->conf);
    if (!node->text.isEmpty())
        line += QStringLiteral(" \"%1\"").arg(node->text);
    out.append(line);
    // Depth first, each parent before its children. The key is the child's number within its
    // parent, so "5#1" comes up once under every line that has a first word.
    for (auto it = node->children.constBegin(); it != node->children.constEnd(); ++it)
        dumpNode(it.value(), it.key(), out);
}

// Turns a whole tree into one string, so that a single comparison covers structure, boxes,
// confidences and texts. A null root gets a text of its own, which keeps "no result" apart from a
// result without pages, printed as the root line alone.
QString dump(const OcrResultNode* root)
{
    if (!root)
        return QStringLiteral("(no tree)");
    QStringList out;
    // The root is nobody's child and has no number; 0 stands in for it.
    dumpNode(root, 0, out);
    return out.join(QLatin1Char('\n'));
}

QString tree(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n'));
}

// What recognize does with a result file, for a picture of bounds.
std::unique_ptr<OcrResultNode> read(const QByteArray& bytes, const QSize& bounds = QSize(400, 200))
{
    // The default bounds have the size of pageBox, so boxes inside the page come through unchanged
    // and larger ones are cut at x 400 and y 200.
    return readTsvResult(bytes, bounds);
}

// Rows above the words, as Tesseract writes them (conf -1, no text).
QByteArray page(int p, const QRect& r)
{
    // After the level come the page, block, paragraph, line and word numbers. A row above the
    // words has 0 for each level below its own.
    return tsvRow(1, p, 0, 0, 0, 0, r, -1, QString());
}
QByteArray block(int p, int b, const QRect& r)
{
    return tsvRow(2, p, b, 0, 0, 0, r, -1, QString());
}
QByteArray par(int p, int b, int pa, const QRect& r)
{
    return tsvRow(3, p, b, pa, 0, 0, r, -1, QString());
}
QByteArray line(int p, int b, int pa, int l, const QRect& r)
{
    return tsvRow(4, p, b, pa, l, 0, r, -1, QString());
}
QByteArray word(int p, int b, int pa, int l, int w, const QRect& r, double conf,
                const QString& text)
{
    return tsvRow(5, p, b, pa, l, w, r, conf, text);
}

const QRect pageBox(0, 0, 400, 200);
const QRect lineBox(10, 10, 200, 25);
const QRect wordBox(10, 10, 80, 25);

// A page, block, paragraph and line leading to one word.
QByteArray pathTo(int blockNum = 1, int parNum = 1, int lineNum = 1)
{
    // Leaves out the page row and always uses page 1, so callers put page(1, ...) in front when
    // they want the page to have a box of its own. All three rows share lineBox; a word inside it
    // leaves their boxes as they are.
    return block(1, blockNum, lineBox) + par(1, blockNum, parNum, lineBox)
           + line(1, blockNum, parNum, lineNum, lineBox);
}

QByteArray oneWord(double conf, const QString& text)
{
    // The result ends with a line feed, which lets the cases below append further rows with a
    // plain +.
    return tsvHeader() + page(1, pageBox) + pathTo() + word(1, 1, 1, 1, 1, wordBox, conf, text);
}

// The root has no row in the table, hence the null box. Its c-1 differs from the c0 of a node that
// was only created as part of a word's path.
const QString rootLine = QStringLiteral("0#0 [null] c-1");
const QString pageLine = QStringLiteral("  1#1 [0,0 400x200] c-1");
const QStringList pathLines{
    QStringLiteral("    2#1 [10,10 200x25] c-1"),
    QStringLiteral("      3#1 [10,10 200x25] c-1"),
    QStringLiteral("        4#1 [10,10 200x25] c-1"),
};
// What is left of oneWord when its word is dropped: line, paragraph and block are pruned with it,
// the page is not.
const QString pageOnly = tree({rootLine, pageLine});

QString oneWordTree(const QString& wordLine)
{
    // Fits only when the word's box lies inside lineBox, since a box reaching outside would widen
    // the three path lines. wordLine has to bring its own indent of 10 spaces.
    return tree(QStringList{rootLine, pageLine} + pathLines + QStringList{wordLine});
}

// Tesseract's usual shape: one page, two blocks, the first with two lines.
QByteArray usualTsv()
{
    // Every box here lies within its parent's box: the second line ends at y 45 + 25 = 70, as does
    // block 1 at 10 + 60. The expected tree can therefore repeat the boxes of the rows unchanged.
    return tsvHeader() + page(1, pageBox) + block(1, 1, QRect(10, 10, 200, 60))
           + par(1, 1, 1, QRect(10, 10, 200, 60)) + line(1, 1, 1, 1, QRect(10, 10, 200, 25))
           + word(1, 1, 1, 1, 1, QRect(10, 10, 80, 25), 95.5, QStringLiteral("Hello"))
           + word(1, 1, 1, 1, 2, QRect(100, 12, 110, 23), 91.25, QStringLiteral("world"))
           + line(1, 1, 1, 2, QRect(10, 45, 150, 25))
           + word(1, 1, 1, 2, 1, QRect(10, 45, 150, 25), 88, QStringLiteral("again"))
           + block(1, 2, QRect(10, 120, 100, 30)) + par(1, 2, 1, QRect(10, 120, 100, 30))
           + line(1, 2, 1, 1, QRect(10, 120, 100, 30))
           + word(1, 2, 1, 1, 1, QRect(10, 120, 100, 30), 97, QStringLiteral("Second"));
}

const QString usualTree = tree({
    rootLine,
    pageLine,
    QStringLiteral("    2#1 [10,10 200x60] c-1"),
    QStringLiteral("      3#1 [10,10 200x60] c-1"),
    QStringLiteral("        4#1 [10,10 200x25] c-1"),
    QStringLiteral("          5#1 [10,10 80x25] c95.5 \"Hello\""),
    QStringLiteral("          5#2 [100,12 110x23] c91.25 \"world\""),
    QStringLiteral("        4#2 [10,45 150x25] c-1"),
    QStringLiteral("          5#1 [10,45 150x25] c88 \"again\""),
    QStringLiteral("    2#2 [10,120 100x30] c-1"),
    QStringLiteral("      3#1 [10,120 100x30] c-1"),
    QStringLiteral("        4#1 [10,120 100x30] c-1"),
    QStringLiteral("          5#1 [10,120 100x30] c97 \"Second\""),
});

// The same table with its columns (header included) in another order.
QByteArray reorderColumns(const QByteArray& tsv, const QList<int>& order)
{
    // The final line feed makes the last element empty. It is skipped below and kept in the list,
    // so joining puts the line feed back.
    QList<QByteArray> lines = tsv.split('\n');
    for (QByteArray& l : lines) {
        if (l.isEmpty())
            continue;
        // split keeps empty fields, so a row without text still has an index 11 to move.
        const QList<QByteArray> fields = l.split('\t');
        QList<QByteArray> moved;
        // order lists old column indexes in their new sequence: {11, 10, ...} puts the text first.
        // It has to name all 12 columns once, or a column would be lost or doubled.
        for (int index : order)
            moved.append(fields.at(index));
        l = moved.join('\t');
    }
    return lines.join('\n');
}

// The usual header with one column name (and the separator after it)
// replaced.
QByteArray headerWith(const QByteArray& name, const QByteArray& replacement)
{
    QByteArray header = tsvHeader();
    // The tab in front and the separator that callers include in name make only a whole column
    // name match. The replacement must end in the same separator, or two columns would run
    // together. The first column has no tab before it and cannot be replaced this way.
    header.replace('\t' + name, '\t' + replacement);
    return header;
}

// Rows with one more, empty, field at the end, for headers of 13 columns.
QByteArray widen(const QByteArray& rows)
{
    // Works on a copy, as replace changes the array in place. The rows passed in are those above
    // the words, whose text is empty, so one more empty field at the end fits whether the added
    // column stands before or after the text.
    return QByteArray(rows).replace('\n', "\t\n");
}

// A literal that may hold NUL bytes.
template<int N>
QByteArray bytes(const char (&literal)[N])
{
    // The length is given because the constructor without one would stop at the first NUL. N
    // counts the literal's terminating NUL, which is left out.
    return QByteArray(literal, N - 1);
}

} // namespace

// Qt Test calls the private slots in the order of their declaration. A slot with a partner ending
// in _data runs once for each row that the partner adds, and fetches its values by column name.
class TestTsvReader : public QObject
{
    Q_OBJECT

private slots:
    void readsTree_data();
    void readsTree();
    void parseLeavesEmptyPathsForPruning();
    void readsRealTesseractOutput();
    void numberAtLevelPicksTheColumnOfTheLevel_data();
    void numberAtLevelPicksTheColumnOfTheLevel();
    void fuzzRegressionsReadSafely();
};

// Each row pairs the bytes of a result file with the full dump expected from them, so a stray or
// missing node anywhere in the tree fails the case.
void TestTsvReader::readsTree_data()
{
    QTest::addColumn<QByteArray>("tsv");
    QTest::addColumn<QString>("expected");

    // -- Tesseract's shape, however it is laid out
    QTest::newRow("usual output") << usualTsv() << usualTree;
    QTest::newRow("columns reversed")
        << reorderColumns(usualTsv(), {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}) << usualTree;
    // The first field is now the left edge, the second the text and the third the level. The
    // header moves along with the rows, so columns can only be found by their names.
    QTest::newRow("columns shuffled")
        << reorderColumns(usualTsv(), {6, 11, 0, 10, 3, 8, 1, 5, 9, 2, 7, 4}) << usualTree;
    QByteArray noFinalFeed = usualTsv();
    // Cuts the line feed after "Second", the last word, which has to be read all the same.
    noFinalFeed.chop(1);
    QTest::newRow("no final line feed") << noFinalFeed << usualTree;
    // The pattern matches only the word row of page 1, block 2, and puts an empty line in front of
    // it.
    QTest::newRow("blank lines between and after")
        << QByteArray(usualTsv()).replace("\n5\t1\t2", "\n\n5\t1\t2") + "\n\n" << usualTree;

    // -- the word drop rule
    QTest::newRow("word of one space dropped, page stays") << oneWord(95, " ") << pageOnly;
    QTest::newRow("word of spaces dropped") << oneWord(95, "   ") << pageOnly;
    QTest::newRow("word without text dropped") << oneWord(95, QString()) << pageOnly;
    // Unsure words stay: their line's box covers them whatever is done.
    QTest::newRow("conf 29.9 kept")
        << oneWord(29.9, "Faint") << oneWordTree("          5#1 [10,10 80x25] c29.9 \"Faint\"");
    // 0 is the lowest confidence that keeps a word.
    QTest::newRow("conf 0 kept")
        << oneWord(0, "Faint") << oneWordTree("          5#1 [10,10 80x25] c0 \"Faint\"");
    QTest::newRow("conf -1 dropped") << oneWord(-1, "Faint") << pageOnly;
    // Together with the case of 0, this puts the limit at zero itself: a negative value does not
    // have to be the -1 of the rows above the words.
    QTest::newRow("conf -0.5 dropped") << oneWord(-0.5, "Faint") << pageOnly;
    // Blanks matter only when there is nothing else in the text. A kept word holds its spaces, the
    // no-break space included, exactly as they were read.
    QTest::newRow("untrimmed text kept")
        << oneWord(90, "  padded\u00a0 ")
        << oneWordTree(QStringLiteral("          5#1 [10,10 80x25] c90 \"  padded\u00a0 \""));
    QTest::newRow("UTF-8 text")
        << oneWord(90, QStringLiteral("Grüße—日本"))
        << oneWordTree(QStringLiteral("          5#1 [10,10 80x25] c90 \"Grüße—日本\""));

    // -- pruning: each dropped word takes its emptied line, paragraph and
    // block with it; their siblings stay
    QTest::newRow("emptied line, paragraph and block pruned")
        << tsvHeader() + page(1, pageBox) + pathTo(1, 1, 1)
               + word(1, 1, 1, 1, 1, wordBox, 96, "Kept")
               + word(1, 1, 1, 1, 2, wordBox, -1, "dropped-in-kept-line")
               + line(1, 1, 1, 2, lineBox) + word(1, 1, 1, 2, 1, wordBox, 95, " ")
               + par(1, 1, 2, lineBox) + line(1, 1, 2, 1, lineBox)
               + word(1, 1, 2, 1, 1, wordBox, -1, "faint")
               + pathTo(2, 1, 1) + word(1, 2, 1, 1, 1, wordBox, -1, "none")
               + line(1, 2, 1, 2, lineBox)
        << oneWordTree("          5#1 [10,10 80x25] c96 \"Kept\"");
    // Pruning stops below the pages: page 2 loses its block, paragraph and line, and stays with
    // the box and confidence of its own row.
    QTest::newRow("second page emptied, both pages stay")
        << oneWord(90, "One") + page(2, pageBox) + block(2, 1, lineBox) + par(2, 1, 1, lineBox)
               + line(2, 1, 1, 1, lineBox) + word(2, 1, 1, 1, 1, wordBox, -1, "gone")
        << tree(QStringList{rootLine, pageLine} + pathLines
                + QStringList{"          5#1 [10,10 80x25] c90 \"One\"",
                              "  1#2 [0,0 400x200] c-1"});

    // -- rows that repeat numbers or come out of order
    QTest::newRow("duplicate word: last row wins")
        << oneWord(90, "First") + word(1, 1, 1, 1, 1, QRect(50, 11, 30, 20), 80, "Second")
        << oneWordTree("          5#1 [50,11 30x20] c80 \"Second\"");
    // The drop rule comes before the replacement, so a row that is itself dropped leaves the
    // earlier word's box and text alone.
    QTest::newRow("duplicate word dropped: the earlier stays")
        << oneWord(90, "First") + word(1, 1, 1, 1, 1, QRect(50, 11, 30, 20), -1, "Low")
        << oneWordTree("          5#1 [10,10 80x25] c90 \"First\"");
    // The later row sets the line to 5,6 7x8, which no longer covers the word, so the box grows to
    // take it in: from 5,6 to 90,35, which is 85x29. Paragraph and block reached 210,35 already
    // and become 5,6 205x29.
    QTest::newRow("duplicate line row keeps its words")
        << oneWord(90, "Word") + line(1, 1, 1, 1, QRect(5, 6, 7, 8))
        << tree({rootLine, pageLine, "    2#1 [5,6 205x29] c-1", "      3#1 [5,6 205x29] c-1",
                 "        4#1 [5,6 85x29] c-1", "          5#1 [10,10 80x25] c90 \"Word\""});
    // The word creates its line with c0. The line's row, coming later, fills that same node in,
    // which is why c-1 is expected, and the word stays below it.
    QTest::newRow("word row before its line row")
        << tsvHeader() + page(1, pageBox) + block(1, 1, lineBox) + par(1, 1, 1, lineBox)
               + word(1, 1, 1, 1, 1, wordBox, 90, "Early") + line(1, 1, 1, 1, lineBox)
        << oneWordTree("          5#1 [10,10 80x25] c90 \"Early\"");
    // A row that is missing gets the box of what it holds, so that the
    // words can be found and selected.
    QTest::newRow("word row without its line row")
        << tsvHeader() + page(1, pageBox) + block(1, 1, lineBox) + par(1, 1, 1, lineBox)
               + word(1, 1, 1, 1, 1, wordBox, 90, "Orphan")
        << tree({rootLine, pageLine, pathLines.at(0), pathLines.at(1),
                 "        4#1 [10,10 80x25] c0", "          5#1 [10,10 80x25] c90 \"Orphan\""});
    // The numbers are keys, not positions: page 3 is created as 1#3, with no pages 1 and 2 before
    // it.
    QTest::newRow("lone word row creates its whole path")
        << tsvHeader() + word(3, 4, 5, 6, 7, wordBox, 90, "Alone")
        << tree({rootLine, "  1#3 [10,10 80x25] c0", "    2#4 [10,10 80x25] c0",
                 "      3#5 [10,10 80x25] c0", "        4#6 [10,10 80x25] c0",
                 "          5#7 [10,10 80x25] c90 \"Alone\""});
    QTest::newRow("word rows only: the whole tree from them")
        << tsvHeader() + word(1, 1, 1, 1, 1, QRect(10, 10, 80, 25), 95, "Hello")
               + word(1, 1, 1, 1, 2, QRect(100, 12, 110, 23), 91, "world")
               + word(1, 1, 1, 2, 1, QRect(10, 45, 150, 25), 88, "again")
        << tree({rootLine, "  1#1 [10,10 200x60] c0", "    2#1 [10,10 200x60] c0",
                 "      3#1 [10,10 200x60] c0", "        4#1 [10,10 200x25] c0",
                 "          5#1 [10,10 80x25] c95 \"Hello\"",
                 "          5#2 [100,12 110x23] c91 \"world\"", "        4#2 [10,45 150x25] c0",
                 "          5#1 [10,45 150x25] c88 \"again\""});

    // -- line ends and fields as other writers leave them
    QTest::newRow("CRLF line ends") << QByteArray(usualTsv()).replace("\n", "\r\n") << usualTree;
    // The header gains a column with an empty name, which must not disturb the others; the text
    // stays at index 11.
    QTest::newRow("trailing empty field on every line")
        << QByteArray(usualTsv()).replace("\n", "\t\n") << usualTree;

    // -- boxes beyond the picture are cut to it, without overflow
    QTest::newRow("box reaching INT_MAX cut to the picture")
        << tsvHeader() + page(1, pageBox) + pathTo()
               + "5\t1\t1\t1\t1\t1\t10\t10\t2147483647\t2147483647\t90\tWide\n"
        << tree({rootLine, pageLine, "    2#1 [10,10 390x190] c-1", "      3#1 [10,10 390x190] c-1",
                 "        4#1 [10,10 390x190] c-1", "          5#1 [10,10 390x190] c90 \"Wide\""});
    // Left edge plus width is 4294967200, more than an int holds. The box starts far to the right
    // of the picture, so cutting leaves nothing of it and the word goes too.
    QTest::newRow("box starting near INT_MAX dropped")
        << tsvHeader() + page(1, pageBox) + pathTo()
               + "5\t1\t1\t1\t1\t1\t2147483600\t10\t2147483600\t25\t90\tFar\n"
        << pageOnly;
    // The right edge, -2147483648 + 100, is still far left of 0, so no part of the box lies in the
    // picture.
    QTest::newRow("box at INT_MIN dropped, not moved into the picture")
        << tsvHeader() + page(1, pageBox) + pathTo()
               + "5\t1\t1\t1\t1\t1\t-2147483648\t-2147483648\t100\t25\t90\tAway\n"
        << pageOnly;
    // The width becomes 0, and a word with an empty box is dropped.
    QTest::newRow("numbers beyond 64 bits read as 0")
        << tsvHeader() + page(1, pageBox) + pathTo()
               + "5\t1\t1\t1\t1\t1\t10\t10\t99999999999999999999999\t25\t90\tNone\n"
        << pageOnly;
    // Every ordered comparison with nan is false, so a test for "below 0" alone would let it
    // through.
    QTest::newRow("confidence nan dropped") << oneWord(qQNaN(), "Unsure") << pageOnly;
    // Infinity is not below 0 either, so the lower limit does not catch it.
    QTest::newRow("confidence inf dropped") << oneWord(qInf(), "Unsure") << pageOnly;

    // -- empty and malformed input: no header, no result
    QTest::newRow("empty input") << QByteArray() << "(no tree)";
    // A table without rows is a valid, empty result: a bare root rather than a null pointer.
    QTest::newRow("header only") << tsvHeader() << rootLine;
    QTest::newRow("header without line feed") << tsvHeader().chopped(1) << rootLine;
    // The three lines have 11, 1 and 4 fields where the header names 12. Skipping them must not
    // end the reading or touch the word before them.
    QTest::newRow("short lines skipped")
        << oneWord(90, "Kept") + "5\t1\t1\t1\t1\t2\t10\t10\t80\t25\t90\n" + "garbage\n"
               + "\t\t\t\n"
        << oneWordTree("          5#1 [10,10 80x25] c90 \"Kept\"");
    // Reading another column in place of a missing one would make up text.
    QTest::newRow("header missing word_num: no result")
        << headerWith("word_num\t", "word_number\t") + page(1, pageBox) + pathTo()
               + word(1, 1, 1, 1, 1, wordBox, 90, "first")
        << "(no tree)";
    QTest::newRow("header missing text: no result")
        << headerWith("text\n", "txt\n") + page(1, pageBox) + pathTo()
               + word(1, 1, 1, 1, 1, wordBox, 93, "Word")
        << "(no tree)";
    // Only the header ends in CRLF here, which leaves "text\r" as its last name. Unless the
    // carriage return is removed, the column would count as missing and there would be no result.
    QTest::newRow("header in CRLF missing nothing")
        << QByteArray(oneWord(90, "Fine")).replace("\ttext\n", "\ttext\r\n")
        << oneWordTree("          5#1 [10,10 80x25] c90 \"Fine\"");
    // The extra column goes in after conf, at index 11, and moves the text to index 12.
    const QByteArray wideHeader = QByteArray(tsvHeader()).replace("\tconf\t", "\tconf\textra\t");
    QTest::newRow("header naming a column beyond a line: line skipped")
        << wideHeader + widen(page(1, pageBox) + pathTo())
               + "5\t1\t1\t1\t1\t1\t10\t10\t80\t25\t90\tx\tWide\n"
               // twelve fields: "text" (index 12) lies beyond this line
               + "5\t1\t1\t1\t1\t2\t10\t10\t80\t25\t90\tNarrow\n"
        << oneWordTree("          5#1 [10,10 80x25] c90 \"Wide\"");
    // Both columns are named "text", at indexes 11 and 12, and the word row fills both so that the
    // result tells which one was read.
    QTest::newRow("header naming a column twice: the later one counts")
        << QByteArray(tsvHeader()).replace("\ttext\n", "\ttext\ttext\n")
               + widen(page(1, pageBox) + pathTo())
               + "5\t1\t1\t1\t1\t1\t10\t10\t80\t25\t90\tearlier\tlater\n"
        << oneWordTree("          5#1 [10,10 80x25] c90 \"later\"");
    // The second row names page 2. If the path were created before the level is checked, an empty
    // page would be left over, and pruning does not remove pages.
    QTest::newRow("level 6 row ignored, no path created")
        << oneWord(90, "Word") + tsvRow(6, 1, 1, 1, 1, 2, wordBox, 90, "deeper")
               + tsvRow(6, 2, 1, 1, 1, 1, wordBox, 90, "other page")
        << oneWordTree("          5#1 [10,10 80x25] c90 \"Word\"");
    // As above, the rows name pages 2 and 3, which occur nowhere else, so that a path created for
    // them would show.
    QTest::newRow("rows of level 0 or below ignored")
        << oneWord(90, "Word") + tsvRow(0, 2, 1, 1, 1, 1, wordBox, 90, "zero")
               + tsvRow(-3, 3, 1, 1, 1, 1, wordBox, 90, "negative")
        << oneWordTree("          5#1 [10,10 80x25] c90 \"Word\"");
    QTest::newRow("NUL inside text ends it")
        << oneWord(90, "Kept") + bytes("5\t1\t1\t1\t1\t2\t10\t10\t80\t25\t90\tHel\0lo\n")
        << tree(QStringList{rootLine, pageLine} + pathLines
                + QStringList{"          5#1 [10,10 80x25] c90 \"Kept\"",
                              "          5#2 [10,10 80x25] c90 \"Hel\""});
    // The text ends before its first character, which makes it empty, and the word falls under the
    // drop rule.
    QTest::newRow("NUL first leaves a blank word")
        << tsvHeader() + page(1, pageBox) + pathTo()
               + bytes("5\t1\t1\t1\t1\t1\t10\t10\t80\t25\t90\t\0word\n")
        << pageOnly;
    // The first row goes because its height "2e1" is no whole number and reads as 0, the second
    // because it has no confidence, the third because its level reads as 0. The fourth stays:
    // "left" reads as 0, so its box is 0,12 50x20 and the boxes above it grow from x 10 to x 0,
    // 210 wide.
    QTest::newRow("non-numeric fields read as 0 (a confidence as none), spaces around numbers accepted")
        << tsvHeader() + page(1, pageBox) + pathTo()
               + "5\t1\t1\t1\t1\tone\tleft\t 12 \t 50\t2e1\t 95.5 \tWord\n"
               + "5\t1\t1\t1\t1\t2\t10\t10\t80\t25\thigh\tUnsure\n"
               + "five\t1\t1\t1\t1\t3\t10\t10\t80\t25\t90\tNoLevel\n"
               + "5\t1\t1\t1\t1\t4\tleft\t 12 \t 50\t 20 \t 95.5 \tSpaced\n"
        << tree({rootLine, pageLine, "    2#1 [0,10 210x25] c-1", "      3#1 [0,10 210x25] c-1",
                 "        4#1 [0,10 210x25] c-1", "          5#4 [0,12 50x20] c95.5 \"Spaced\""});
}

void TestTsvReader::readsTree()
{
    QFETCH(QByteArray, tsv);
    QFETCH(QString, expected);

    const std::unique_ptr<OcrResultNode> root = read(tsv);
    QCOMPARE(dump(root.get()), expected);
    // Cases without a tree are done after the comparison. For the others an empty text from fault
    // means that it found nothing wrong, which also covers what the dump does not show.
    if (root)
        QCOMPARE(treeinvariants::fault(root.get()), QString());
}

void TestTsvReader::parseLeavesEmptyPathsForPruning()
{
    // The path of a dropped word exists until pruning removes it.
    std::unique_ptr<OcrResultNode> root =
        parseTsv(tsvHeader() + word(1, 1, 1, 1, 1, wordBox, -1, "x"));
    // No word was kept and no row gave a box, so the created nodes show a null box and c0.
    QCOMPARE(dump(root.get()), tree({rootLine, "  1#1 [null] c0", "    2#1 [null] c0",
                                     "      3#1 [null] c0", "        4#1 [null] c0"}));
    // Works on the tree in place, and the root stays with its owner. The line goes first, which
    // empties the paragraph and then the block; the page remains.
    pruneEmpty(root.get());
    QCOMPARE(dump(root.get()), tree({rootLine, "  1#1 [null] c0"}));

    pruneEmpty(nullptr); // nothing to prune before the first result
}

void TestTsvReader::readsRealTesseractOutput()
{
    // Written by Tesseract 5.3 (psm 3) for two paragraphs of Liberation Sans
    // 28 px drawn with a large gap between them.
    const QString path = QFINDTESTDATA("fuzz/corpus/tesseract-two-paragraphs.tsv");
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    // The bounds equal the page's box, so nothing is cut.
    const std::unique_ptr<OcrResultNode> root = read(file.readAll(), QSize(329, 384));
    // The boxes are nested without being equal: block 1 starts at x 41 because its second line
    // does, while its first line starts at 42. Confidences are compared to six significant digits,
    // as the dump prints them.
    QCOMPARE(dump(root.get()), tree({
        rootLine,
        "  1#1 [0,0 329x384] c-1",
        "    2#1 [41,46 224x58] c-1",
        "      3#1 [41,46 224x58] c-1",
        "        4#1 [42,46 223x26] c-1",
        "          5#1 [42,46 76x20] c96.6771 \"Rivers\"",
        "          5#2 [128,51 61x21] c96.6966 \"carry\"",
        "          5#3 [197,47 68x19] c96.6309 \"water\"",
        "        4#2 [41,84 197x20] c-1",
        "          5#1 [41,84 64x20] c95.992 \"down\"",
        "          5#2 [115,85 22x19] c96.4319 \"to\"",
        "          5#3 [146,84 38x20] c96.2454 \"the\"",
        "          5#4 [194,89 44x15] c95.6278 \"sea\"",
        "    2#2 [41,274 246x64] c-1",
        "      3#1 [41,274 246x64] c-1",
        "        4#1 [42,274 245x20] c-1",
        "          5#1 [42,274 126x20] c96.6172 \"Mountains\"",
        "          5#2 [178,274 66x20] c96.2811 \"stand\"",
        "          5#3 [253,274 34x20] c96.8579 \"tall\"",
        "        4#2 [41,312 223x26] c-1",
        "          5#1 [41,312 74x20] c96.5972 \"above\"",
        "          5#2 [125,312 59x26] c95.4524 \"quiet\"",
        "          5#3 [192,313 72x19] c96.4658 \"towns\"",
    }));
    QCOMPARE(treeinvariants::fault(root.get()), QString());
}

void TestTsvReader::numberAtLevelPicksTheColumnOfTheLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("expected");
    QTest::newRow("page") << 1 << 11;
    QTest::newRow("block") << 2 << 22;
    QTest::newRow("paragraph") << 3 << 33;
    QTest::newRow("line") << 4 << 44;
    QTest::newRow("word") << 5 << 55;
    // The root has no number column, and neither has any level outside 1 to 5; -1 says so, as 0 is
    // a value that rows do contain.
    QTest::newRow("root") << 0 << -1;
    QTest::newRow("deeper than words") << 6 << -1;
    QTest::newRow("negative") << -1 << -1;
}

void TestTsvReader::numberAtLevelPicksTheColumnOfTheLevel()
{
    QFETCH(int, level);
    QFETCH(int, expected);
    OcrTsvRow row;
    // Stays 5 in all cases, so the result has to follow the level asked for and not the row's own.
    // The five numbers differ, so a mix-up of columns shows.
    row.level = 5;
    row.pageNum = 11;
    row.blockNum = 22;
    row.parNum = 33;
    row.lineNum = 44;
    row.wordNum = 55;
    QCOMPARE(numberAtLevel(row, OcrLevel(level)), expected);
}

void TestTsvReader::fuzzRegressionsReadSafely()
{
    // Inputs the fuzzer once crashed on (run-fuzz.sh keeps them here).
    const QDir dir(QFINDTESTDATA("fuzz/regressions"));
    QVERIFY(dir.exists());
    QStringList names = dir.entryList(QDir::Files);
    names.removeAll(QStringLiteral("README.md"));
    // The README does not count as an input. With nothing else there the test is reported as
    // skipped, so that a pass means at least one input was read.
    if (names.isEmpty())
        QSKIP("the fuzzer has not found a crashing input yet");
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
        // Read with the default bounds, whatever picture size an input was made for. The tree then
        // only has to keep its invariants; no particular content is expected.
        const std::unique_ptr<OcrResultNode> root = read(file.readAll());
        if (!root)
            continue; // nothing readable: the engine reports a failure
        // The message names the input, as one loop runs through all of them. The first failure
        // ends the function, and the inputs after it are not tried.
        QVERIFY2(treeinvariants::fault(root.get()).isEmpty(),
                 qPrintable(name + QStringLiteral(": ") + treeinvariants::fault(root.get())));
    }
}

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestTsvReader)
#include "tst_tsvreader.moc"
