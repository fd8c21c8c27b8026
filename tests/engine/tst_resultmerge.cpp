// Merging the results of the pieces of a picture into one tree: boxes back
// in the picture's pixels, blocks in the pieces' order, and a run of text
// that a cut went through made whole again, but only where it runs on.

#include "common/testsupport.h"
#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"
#include "engine/resultmerge.h"
#include "engine/tsvreader.h"
#include "fuzz/treeinvariants.h"

#include <QtTest>

using namespace lumaread;

using testsupport::DrawnWord;

namespace {

// One line of a piece: its words' boxes in the piece's own pixels.
struct PieceLine
{
    int left;
    int right;
    int top;
};

// A piece of one block and one paragraph whose lines are as given (20 px
// high, one word per line, named by the piece and line number).
PieceResult piece(const QString& name, const QList<PieceLine>& lines, bool continuesFlow,
                  const QPoint& offset = QPoint(), double scale = 1.0)
{
    QList<DrawnWord> words;
    for (int i = 0; i < lines.size(); ++i) {
        const PieceLine& l = lines.at(i);
        words.append({QStringLiteral("%1%2").arg(name).arg(i + 1), QRect(l.left, l.top, l.right - l.left, 20), i});
    }
    PieceResult result;
    result.tree = readTsvResult(testsupport::tsvForWords(words, QSize(2000, 2000)), QSize(2000, 2000));
    result.toPicture = [offset, scale](const QRect& box) {
        return QRect(qRound(box.left() / scale) + offset.x(), qRound(box.top() / scale) + offset.y(),
                     qRound(box.width() / scale), qRound(box.height() / scale));
    };
    result.continuesFlow = continuesFlow;
    return result;
}

// The tree as blocks of paragraphs of line texts: "[[a1 a2][a3]] [[b1]]".
QString shape(const OcrResultNode* root)
{
    QStringList blocks;
    for (const OcrResultNode* block : itemsAtLevel(root, OcrLevel::Block)) {
        QString b;
        for (const OcrResultNode* paragraph : block->children) {
            QStringList lines;
            for (const OcrResultNode* line : paragraph->children) {
                QStringList words;
                for (const OcrResultNode* word : line->children)
                    words.append(word->text);
                lines.append(words.join(QLatin1Char(' ')));
            }
            b += QLatin1Char('[') + lines.join(QLatin1Char(' ')) + QLatin1Char(']');
        }
        blocks.append(QLatin1Char('[') + b + QLatin1Char(']'));
    }
    return blocks.join(QLatin1Char(' '));
}

} // namespace

Q_DECLARE_METATYPE(PieceLine)

class TestResultMerge : public QObject
{
    Q_OBJECT

private slots:
    void joinsOnlyWhatRunsOn_data();
    void joinsOnlyWhatRunsOn();
    void boxesComeBackInThePicturesPixels();
    void piecesWithoutTreesAreSkipped();
};

void TestResultMerge::joinsOnlyWhatRunsOn_data()
{
    QTest::addColumn<bool>("flows");
    QTest::addColumn<PieceLine>("lastAbove"); // the last line above the cut
    QTest::addColumn<PieceLine>("firstBelow"); // the first line below it
    QTest::addColumn<QString>("expected");

    const PieceLine full{30, 1000, 40};
    const PieceLine shortLine{30, 500, 40};
    const PieceLine start{30, 990, 0};
    const PieceLine indented{90, 990, 0};
    QTest::newRow("a full line, then a line at the margin: one paragraph")
        << true << full << start << "[[a1 a2 b1 b2]]";
    QTest::newRow("a short line above the cut: a paragraph ended there")
        << true << shortLine << start << "[[a1 a2][b1 b2]]";
    QTest::newRow("an indented line below the cut: a paragraph starts there")
        << true << full << indented << "[[a1 a2][b1 b2]]";
    QTest::newRow("a new column: a block of its own")
        << false << full << start << "[[a1 a2]] [[b1 b2]]";
}

void TestResultMerge::joinsOnlyWhatRunsOn()
{
    QFETCH(bool, flows);
    QFETCH(PieceLine, lastAbove);
    QFETCH(PieceLine, firstBelow);
    QFETCH(QString, expected);

    std::vector<PieceResult> pieces;
    pieces.push_back(piece(QStringLiteral("a"), {{30, 1000, 10}, lastAbove}, false));
    pieces.push_back(piece(QStringLiteral("b"), {firstBelow, {30, 1000, 30}}, flows, QPoint(0, 100)));
    const std::unique_ptr<OcrResultNode> root = mergeResults(pieces, QSize(1100, 400));
    QCOMPARE(shape(root.get()), expected);
    QCOMPARE(treeinvariants::fault(root.get()), QString());
}

void TestResultMerge::boxesComeBackInThePicturesPixels()
{
    // The second piece was read at 2x from (500, 300) on.
    std::vector<PieceResult> pieces;
    pieces.push_back(piece(QStringLiteral("a"), {{10, 210, 10}}, false));
    pieces.push_back(piece(QStringLiteral("b"), {{100, 500, 60}}, false, QPoint(500, 300), 2.0));
    const std::unique_ptr<OcrResultNode> root = mergeResults(pieces, QSize(1000, 600));

    const QList<OcrResultNode*> pages = itemsAtLevel(root.get(), OcrLevel::Page);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.first()->rect, QRect(0, 0, 1000, 600));
    const QList<OcrResultNode*> words = itemsAtLevel(root.get(), OcrLevel::Word);
    QCOMPARE(words.size(), 2);
    QCOMPARE(words.at(0)->rect, QRect(10, 10, 200, 20));
    QCOMPARE(words.at(1)->rect, QRect(550, 330, 200, 10));
    // Every box above a word holds it, in the picture's pixels too.
    QCOMPARE(itemsAtLevel(root.get(), OcrLevel::Block).at(1)->rect, QRect(550, 330, 200, 10));
    QCOMPARE(treeinvariants::fault(root.get()), QString());
}

void TestResultMerge::piecesWithoutTreesAreSkipped()
{
    std::vector<PieceResult> pieces;
    pieces.push_back(PieceResult());
    pieces.push_back(piece(QStringLiteral("a"), {{10, 210, 10}}, true));
    const std::unique_ptr<OcrResultNode> root = mergeResults(pieces, QSize(300, 100));
    QCOMPARE(shape(root.get()), QStringLiteral("[[a1]]"));
}

QTEST_MAIN(TestResultMerge)
#include "tst_resultmerge.moc"
