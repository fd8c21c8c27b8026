// Text-like selection over recognised lines: the first line from the
// selection's left edge, the last to its right edge, the lines between
// whole. (The cache and prepared multi-column layouts are covered with the
// other result queries in the pipeline tests.)

#include "common/layeraccess.h"
#include "common/testsupport.h"
#include "geometry/geometrytestsupport.h"
#include "geometry/lineselection.h"
#include "pipeline/ocrlogic.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

#include <memory>

using namespace lumaread;

using geometrytest::DrawnText;

using geometrytest::scaled;

class TestSelection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void clippedLineRect_data();
    void clippedLineRect();
    void realSelection_data();
    void realSelection();
    void refreshSelectionFillsTheCache();

private:
    QTemporaryDir tmp;
    DrawnText drawn;
    std::unique_ptr<OcrLogic> logic; // the real Tesseract's reading of drawn
    QList<QRectF> lines;             // its line boxes, in document order
};

void TestSelection::initTestCase()
{
    QVERIFY(tmp.isValid());
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    drawn = geometrytest::drawText({"Quick brown fox", "jumps over the lazy", "sleeping dog"},
                                   QStringLiteral("Liberation Sans"), 32);
    logic = geometrytest::recognised(drawn.picture);
    QVERIFY(logic);
    QCOMPARE(geometrytest::recognisedLines(*logic),
             QStringList({"Quick brown fox", "jumps over the lazy", "sleeping dog"}));
    for (const OcrResultNode* line : itemsAtLevel(logic->result().get(), OcrLevel::Line))
        lines.append(QRectF(line->rect));
}

void TestSelection::cleanupTestCase()
{
    logic.reset();
    QCOMPARE(testsupport::lumareadTempFiles(), QStringList());
}

void TestSelection::clippedLineRect_data()
{
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("last");
    QTest::addColumn<QRectF>("expected");

    // The line is (100, 50)-(400, 80).
    const QRectF inside(150.5, 0, 100, 200);
    QTest::newRow("a line between") << inside << false << false << QRectF(100, 50, 300, 30);
    QTest::newRow("first line") << inside << true << false << QRectF(150.5, 50, 249.5, 30);
    QTest::newRow("last line") << inside << false << true << QRectF(100, 50, 150.5, 30);
    QTest::newRow("only line") << inside << true << true << QRectF(150.5, 50, 100, 30);
    // A clip only shrinks the line, and never changes its height.
    QTest::newRow("only line, selection wider") << QRectF(20, 60, 500, 5) << true << true
                                                << QRectF(100, 50, 300, 30);
    QTest::newRow("first line, selection starting left of it")
        << QRectF(20, 0, 200, 200) << true << false << QRectF(100, 50, 300, 30);
    QTest::newRow("last line, selection ending right of it")
        << QRectF(300, 0, 200, 200) << false << true << QRectF(100, 50, 300, 30);
    QTest::newRow("edges on the line's edges") << QRectF(100, 0, 300, 200) << true << true
                                               << QRectF(100, 50, 300, 30);
}

void TestSelection::clippedLineRect()
{
    QFETCH(QRectF, selection);
    QFETCH(bool, first);
    QFETCH(bool, last);
    QFETCH(QRectF, expected);
    QCOMPARE(::clippedLineRect(QRectF(100, 50, 300, 30), selection, first, last), expected);
}

void TestSelection::realSelection_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("press"); // in picture pixels
    QTest::addColumn<QPointF>("release");
    // Per selected line: its index, then where its left and its right edge
    // come from, 'L' the line's own box or 'S' the selection.
    QTest::addColumn<QStringList>("expected");

    const double line1 = drawn.lineMiddle(0);
    const double line2 = drawn.lineMiddle(1);
    const double line3 = drawn.lineMiddle(2);
    // Inside "brown" on line 1 and inside "dog" on line 3.
    const double x1 = drawn.middleOf(drawn.word("brown"), 2);
    const double x3 = drawn.middleOf(drawn.word("dog"), 1);
    const double left = qMin(x1, x3);
    const double right = qMax(x1, x3);
    const QStringList threeLines = {"0SL", "1LL", "2LS"};
    QTest::newRow("middle of line 1 to middle of line 3")
        << 1.0 << QPointF(left, line1) << QPointF(right, line3) << threeLines;
    QTest::newRow("middle of line 1 to middle of line 3 at 2.0")
        << 2.0 << QPointF(left, line1) << QPointF(right, line3) << threeLines;
    QTest::newRow("middle of line 1 to middle of line 3 at 0.5")
        << 0.5 << QPointF(left, line1) << QPointF(right, line3) << threeLines;
    // Whichever corner the drag starts from, the rectangle is the same.
    QTest::newRow("up and to the left") << 1.0 << QPointF(right, line3) << QPointF(left, line1)
                                        << threeLines;
    QTest::newRow("down and to the left") << 1.0 << QPointF(right, line1) << QPointF(left, line3)
                                          << threeLines;
    QTest::newRow("inside one line") << 1.0 << QPointF(left, line2 - 4) << QPointF(right, line2 + 4)
                                     << QStringList{"1SS"};
    QTest::newRow("from left of the lines") << 1.0 << QPointF(5, line1) << QPointF(left, line2)
                                            << QStringList{"0LL", "1LS"};
    QTest::newRow("whole picture") << 1.0 << QPointF(0, 0)
                                   << QPointF(drawn.picture.width(), drawn.picture.height())
                                   << QStringList{"0LL", "1LL", "2LL"};
    QTest::newRow("a click") << 1.0 << QPointF(left, line1) << QPointF(left, line1) << QStringList();
    // Straight drags: down from the press on line 1 to the same place on
    // line 3, along line 2 between the two ends, down inside one line.
    QTest::newRow("zero width") << 1.0 << QPointF(left, line1) << QPointF(left, line3) << threeLines;
    QTest::newRow("zero width at 2.0") << 2.0 << QPointF(left, line1) << QPointF(left, line3) << threeLines;
    QTest::newRow("zero height") << 1.0 << QPointF(right, line2) << QPointF(left, line2)
                                 << QStringList{"1SS"};
    QTest::newRow("zero height at 0.5") << 0.5 << QPointF(left, line2) << QPointF(right, line2)
                                        << QStringList{"1SS"};
    QTest::newRow("zero width inside one line") << 1.0 << QPointF(left, line2 - 4) << QPointF(left, line2 + 4)
                                                << QStringList();
}

// Against the line boxes Tesseract reported, in widget coordinates at the
// display scale.
void TestSelection::realSelection()
{
    QFETCH(double, scale);
    QFETCH(QPointF, press);
    QFETCH(QPointF, release);
    QFETCH(QStringList, expected);

    const QRectF selection = QRectF(press * scale, release * scale).normalized();
    QList<QRectF> rects;
    for (const QString& line : expected) {
        const QRectF box = scaled(lines.at(line.at(0).digitValue()), scale);
        const double left = line.at(1) == QLatin1Char('S') ? selection.left() : box.left();
        const double right = line.at(2) == QLatin1Char('S') ? selection.right() : box.right();
        rects.append(QRectF(QPointF(left, box.top()), QPointF(right, box.bottom())));
    }

    logic->setTransform(QTransform::fromScale(scale, scale));
    QCOMPARE(logic->selectionRects(selection, 0), rects);
    logic->setTransform(QTransform());
}

// The layer refreshes the selected lines whenever it changes the selection
// itself; without a recognition front yet there is nothing to refresh.
void TestSelection::refreshSelectionFillsTheCache()
{
    using Access = OcrTextLayerWidgetTestAccess;
    geometrytest::Layer l(testsupport::fakeTesseract());
    Access::selectionRect(*l.layer) = QRectF(10, 10, 100, 100);
    Access::refreshSelection(*l.layer);
    QVERIFY(!Access::ocrLogic(*l.layer));

    const QList<testsupport::DrawnWord> words = {{QStringLiteral("Alpha"), QRect(20, 20, 80, 30), 0},
                                                 {QStringLiteral("Bravo"), QRect(20, 70, 80, 30), 1}};
    pipelinetest::FakeResult result(tmp.filePath(QStringLiteral("result.tsv")),
                                    testsupport::tsvForWords(words, QSize(200, 120)));
    QVERIFY(result.ok());
    QVERIFY(l.attach(pipelinetest::patternPicture(0, QSize(200, 120)).toImage()));
    OcrLogic* front = Access::ocrLogic(*l.layer);
    QVERIFY(front);

    const QRectF selection(50, 30, 40, 50);
    Access::selectionRect(*l.layer) = selection;
    Access::refreshSelection(*l.layer);
    // Move the first line in the result: an answer computed now would
    // follow it, the one refreshSelection cached does not.
    // The result is nobody's to change; this test does, to tell a cached
    // answer from a fresh one.
    const_cast<OcrResultNode*>(itemsAtLevel(front->result().get(), OcrLevel::Line).first())->rect.translate(0, 200);
    QCOMPARE(front->selectionRects(selection, 0),
             QList<QRectF>({QRectF(50, 20, 50, 30), QRectF(20, 70, 70, 30)}));
}

QTEST_MAIN(TestSelection)
#include "tst_selection.moc"
