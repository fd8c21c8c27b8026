// Rows of cells that Tesseract read as columns, one block per column, made
// into one line each again; lines that only happen to lie side by side (a
// column of running text beside another, a line of another height or
// height band, a right-to-left line) are left apart.

#include "common/testsupport.h"
#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"
#include "engine/rowjoin.h"
#include "engine/tsvreader.h"
#include "fuzz/treeinvariants.h"
#include "geometry/geometrytestsupport.h"

#include <QtTest>

using namespace lumaread;

namespace {

// One line Tesseract read, in a block of its own unless given one: its box
// and its words, spread over the box.
struct Fragment
{
    int block;
    QRect box;
    QStringList words;
};

QByteArray tsvFor(const QList<Fragment>& fragments)
{
    using testsupport::tsvRow;
    const QRect page(0, 0, 2000, 400);
    QByteArray tsv = testsupport::tsvHeader() + tsvRow(1, 1, 0, 0, 0, 0, page, -1, QString());
    QMap<int, int> linesOfBlock;
    for (const Fragment& f : fragments) {
        const int line = ++linesOfBlock[f.block];
        if (line == 1) {
            tsv += tsvRow(2, 1, f.block, 0, 0, 0, f.box, -1, QString());
            tsv += tsvRow(3, 1, f.block, 1, 0, 0, f.box, -1, QString());
        }
        tsv += tsvRow(4, 1, f.block, 1, line, 0, f.box, -1, QString());
        const int n = int(f.words.size());
        const int step = f.box.width() / n;
        for (int i = 0; i < n; ++i) {
            const QRect word(f.box.left() + i * step, f.box.top(), step - 4, f.box.height());
            tsv += tsvRow(5, 1, f.block, 1, line, i + 1, word, 90, f.words.at(i));
        }
    }
    return tsv;
}

// The lines of root in document order, words joined by spaces.
QStringList linesOf(const OcrResultNode* root)
{
    QStringList lines;
    for (const OcrResultNode* line : itemsAtLevel(root, OcrLevel::Line)) {
        QStringList words;
        for (const OcrResultNode* word : line->children)
            words << word->text;
        lines << words.join(QLatin1Char(' '));
    }
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(QList<Fragment>)

class TestRowJoin : public QObject
{
    Q_OBJECT

private slots:
    void joinsTheCellsOfARow_data();
    void joinsTheCellsOfARow();
    void realListing();
};

void TestRowJoin::joinsTheCellsOfARow_data()
{
    QTest::addColumn<QList<Fragment>>("fragments");
    QTest::addColumn<QStringList>("expected");

    // Lines 12 px high: the page's line height.
    const auto at = [](int left, int width, int top = 10, int height = 12) {
        return QRect(left, top, width, height);
    };
    const QStringList prose = {"words", "of", "running", "text", "here"};
    QTest::newRow("three cells")
        << QList<Fragment>{{1, at(0, 80), {"drwxr-xr-x"}}, {2, at(90, 40), {"3", "root"}},
                           {3, at(150, 30), {"4096"}}}
        << QStringList{"drwxr-xr-x 3 root 4096"};
    QTest::newRow("cells given right to left")
        << QList<Fragment>{{1, at(150, 30), {"4096"}}, {2, at(0, 80), {"drwxr-xr-x"}}, {3, at(90, 40), {"3", "root"}}}
        << QStringList{"drwxr-xr-x 3 root 4096"};
    QTest::newRow("two rows of two columns")
        << QList<Fragment>{{1, at(0, 40), {"a1"}}, {1, at(0, 40, 30), {"a2"}},
                           {2, at(60, 40), {"b1"}}, {2, at(60, 40, 30), {"b2"}}}
        << QStringList{"a1 b1", "a2 b2"};
    // 140 px is 11.7 line heights: where Tesseract left a column unread.
    QTest::newRow("short cells far off, in two rows")
        << QList<Fragment>{{1, at(0, 40), {"root"}}, {1, at(0, 40, 30), {"root"}},
                           {2, at(40 + 140, 30), {"Dec", "25"}}, {2, at(40 + 140, 30, 30), {"May", "9"}}}
        << QStringList{"root Dec 25", "root May 9"};
    QTest::newRow("a short cell far off, alone")
        << QList<Fragment>{{1, at(0, 40), {"Alpha", "Bravo"}}, {1, at(0, 40, 30), {"Charlie"}},
                           {2, at(40 + 40, 30), {"Foxtrot"}}}
        << QStringList{"Alpha Bravo", "Charlie", "Foxtrot"};
    QTest::newRow("short cells too far off")
        << QList<Fragment>{{1, at(0, 40), {"root"}}, {1, at(0, 40, 30), {"root"}},
                           {2, at(40 + 150, 30), {"Dec"}}, {2, at(40 + 150, 30, 30), {"May"}}}
        << QStringList{"root", "root", "Dec", "May"};
    QTest::newRow("running text beside running text")
        << QList<Fragment>{{1, at(0, 300), prose}, {2, at(300 + 30, 300), prose}}
        << QStringList{prose.join(' '), prose.join(' ')};
    QTest::newRow("running text a word space apart")
        << QList<Fragment>{{1, at(0, 300), prose}, {2, at(300 + 20, 300), prose}}
        << QStringList{prose.join(' ') + ' ' + prose.join(' ')};
    QTest::newRow("cells that overlap a little")
        << QList<Fragment>{{1, at(0, 40), {"a"}}, {2, at(36, 40), {"b"}}} << QStringList{"a b"};
    QTest::newRow("a line over twice as high")
        << QList<Fragment>{{1, at(0, 40), {"a"}}, {1, at(0, 40, 50), {"c"}}, {2, at(60, 40, 4, 25), {"b"}}}
        << QStringList{"a", "c", "b"};
    QTest::newRow("a line of the next band")
        << QList<Fragment>{{1, at(0, 40), {"a"}}, {1, at(0, 40, 50), {"c"}}, {2, at(60, 40, 17), {"b"}}}
        << QStringList{"a", "c", "b"};
    QTest::newRow("right to left")
        << QList<Fragment>{{1, at(0, 40), {QStringLiteral("שלום")}}, {2, at(60, 40), {QStringLiteral("עולם")}}}
        << QStringList{QStringLiteral("שלום"), QStringLiteral("עולם")};
    QTest::newRow("one line") << QList<Fragment>{{1, at(0, 40), {"a"}}} << QStringList{"a"};
}

void TestRowJoin::joinsTheCellsOfARow()
{
    QFETCH(QList<Fragment>, fragments);
    QFETCH(QStringList, expected);
    std::unique_ptr<OcrResultNode> root = readTsvResult(tsvFor(fragments), QSize(2000, 400));
    QVERIFY(root);
    joinRows(root.get());
    QCOMPARE(linesOf(root.get()), expected);
    // Emptied blocks are gone, and every box holds what it holds now.
    QCOMPARE(treeinvariants::fault(root.get()), QString());
}

// A listing in a monospaced face, as a terminal shows it, its columns far
// apart: the real Tesseract reads each column as a block of its own; the
// layer's lines are the listing's rows, cells in order.
void TestRowJoin::realListing()
{
    const QStringList rows = {"drwxr-xr-x  14 root root  4096 Dec 25 13:18 .",
                              "drwxr-xr-x  23 root root  4096 Dec 25 13:31 ..",
                              "drwxr-xr-x   2 root root 45056 Dec 25 13:21 bin",
                              "drwxr-xr-x   2 root root  4096 Dec 25 13:18 etc",
                              "drwxr-xr-x   2 root root  4096 May  9  2025 games",
                              "drwxr-xr-x  79 root root 12288 Dec 25 13:20 include",
                              "drwxr-xr-x  68 root root  4096 Dec 25 13:21 lib",
                              "drwxr-xr-x   3 root root  4096 Oct 15 21:36 lib32",
                              "drwxr-xr-x   2 root root  4096 May 20  2026 lib64",
                              "drwxr-xr-x   7 root root  4096 Dec 25 13:20 libexec"};
    const geometrytest::DrawnText drawn = geometrytest::drawText(rows, QStringLiteral("DejaVu Sans Mono"), 13, 1.15);
    std::unique_ptr<OcrLogic> logic = geometrytest::recognised(drawn.picture);
    QVERIFY(logic);
    // Each row one line, its cells in order; Tesseract may misread a word
    // of a row here and there ("1ib32").
    const QStringList lines = geometrytest::recognisedLines(*logic);
    QCOMPARE(lines.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList drawnWords = rows.at(i).simplified().split(QLatin1Char(' '));
        const QStringList readWords = lines.at(i).split(QLatin1Char(' '));
        int differing = qAbs(int(drawnWords.size() - readWords.size()));
        for (int k = 0; k < qMin(drawnWords.size(), readWords.size()); ++k)
            differing += drawnWords.at(k) != readWords.at(k);
        QVERIFY2(differing <= 1, qPrintable(lines.at(i)));
    }
}

QTEST_MAIN(TestRowJoin)
#include "tst_rowjoin.moc"
