// The result queries of OcrLogic in widget coordinates: level rectangles and
// their cache, hit tests, items under a rectangle and the selected lines.

#include "common/testsupport.h"
#include "engine/iocrengine.h"
#include "model/ocrlevel.h"
#include "pipeline/ocrlogic.h"
#include "pipeline/pipelinetestsupport.h"
#include "pipeline/tsanannotations.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

#include <memory>

using namespace lumaread;

using namespace pipelinetest;
using testsupport::tsvRow;

namespace {

// The prepared result, in picture pixels. Block 1 has one paragraph of three
// lines; blocks 2 and 3 a line of one word each, beside and above it:
//
//   (10,20) Golf
//           (100,50) Alpha   Bravo (…500)   (600,50) Foxtrot (…800, …90)
//           (100,100) Charlie (…400)
//           (100,150) Delta  Echo (…450, …180)
struct Item
{
    int level, block, line, word;
    QRect rect;
    const char* text;
};
const QList<Item> kItems = {
    {2, 1, 0, 0, QRect(100, 50, 400, 130), ""},
    {3, 1, 0, 0, QRect(100, 50, 400, 130), ""},
    {4, 1, 1, 0, QRect(100, 50, 400, 30), ""},
    {5, 1, 1, 1, QRect(100, 50, 150, 30), "Alpha"},
    {5, 1, 1, 2, QRect(270, 50, 230, 30), "Bravo"},
    {4, 1, 2, 0, QRect(100, 100, 300, 30), ""},
    {5, 1, 2, 1, QRect(100, 100, 300, 30), "Charlie"},
    {4, 1, 3, 0, QRect(100, 150, 350, 30), ""},
    {5, 1, 3, 1, QRect(100, 150, 100, 30), "Delta"},
    {5, 1, 3, 2, QRect(220, 150, 230, 30), "Echo"},
    {2, 2, 0, 0, QRect(600, 50, 200, 40), ""},
    {3, 2, 0, 0, QRect(600, 50, 200, 40), ""},
    {4, 2, 1, 0, QRect(600, 50, 200, 40), ""},
    {5, 2, 1, 1, QRect(600, 50, 200, 40), "Foxtrot"},
    {2, 3, 0, 0, QRect(10, 20, 30, 8), ""},
    {3, 3, 0, 0, QRect(10, 20, 30, 8), ""},
    {4, 3, 1, 0, QRect(10, 20, 30, 8), ""},
    {5, 3, 1, 1, QRect(10, 20, 30, 8), "Golf"},
};

// These repeat the five level 4 boxes of kItems in the same order, so a changed line box has to be
// changed in both places.
const QRect kL1(100, 50, 400, 30);
const QRect kL2(100, 100, 300, 30);
const QRect kL3(100, 150, 350, 30);
const QRect kColumn2(600, 50, 200, 40);
const QRect kGolf(10, 20, 30, 8);

// The shift moves the items but not the page row, which stays at 900 x 300. Shifted boxes must
// still fit into it: with (5, 7) the farthest edges are 805 and 187.
QByteArray fixtureTsv(const QPoint& shift = QPoint())
{
    QByteArray tsv = testsupport::tsvHeader() + tsvRow(1, 1, 0, 0, 0, 0, QRect(0, 0, 900, 300), -1, QString());
    for (const Item& item : kItems) {
        // Each block has exactly one paragraph, so its number is 1 from level 3 down and 0 on the
        // block row itself.
        const int par = item.level >= 3 ? 1 : 0;
        tsv += tsvRow(item.level, 1, item.block, par, item.line, item.word, item.rect.translated(shift),
                      item.level == 5 ? 95.5 : -1, QString::fromLatin1(item.text));
    }
    return tsv;
}

// Builds the expected answer of rectsAtLevel from kItems alone, so a comparison checks values,
// count and order together. The shift is applied in picture pixels before the scaling, and nothing
// is rounded: x = 270 at scale 1.25 stays 337.5. A level that has no row in kItems gives an empty
// list.
QList<QRectF> fixtureRects(OcrLevel level, double scale, const QPoint& shift = QPoint())
{
    QList<QRectF> rects;
    for (const Item& item : kItems) {
        if (item.level == int(level)) {
            const QRectF r(item.rect.translated(shift));
            rects.append(QRectF(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale));
        }
    }
    return rects;
}

// Reduces nodes to their boxes so that a query can be compared with plain rectangles. The pointers
// are dereferenced here, so call it while the result they come from is still alive.
QList<QRect> nodeRects(const QList<const OcrResultNode*>& nodes)
{
    QList<QRect> rects;
    for (const OcrResultNode* node : nodes)
        rects.append(node->rect);
    return rects;
}

} // namespace

// Most tests share one OcrLogic that has already recognised the fixture, and change only its
// transform. A test that needs a different result, or none at all, creates its own object, so the
// shared one keeps the fixture's items whatever order the tests run in.
class TestQueries : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before the tests, init before each test function and each of
    // its data rows, and cleanupTestCase once at the end.
    void initTestCase();
    void init();
    void cleanupTestCase();

    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row.
    void scaleMapping_data();
    void scaleMapping();
    void confIsOnlyTheCacheKey_data();
    void confIsOnlyTheCacheKey();
    void levelCacheKeptAndRebuilt();
    void cachesRebuiltAfterSetTransform();
    void cachesRebuiltAfterExecute();
    void hitTestEdges_data();
    void hitTestEdges();
    void itemsIntersecting_data();
    void itemsIntersecting();
    void levelsWithoutItems_data();
    void levelsWithoutItems();
    void selectionRects_data();
    void selectionRects();
    void selectionCache_data();
    void selectionCache();
    void queriesWithoutResult();
    void realRecognition();

private:
    // Runs one complete recognition that yields the given TSV and returns the finished object, or
    // null if any step fails; callers must check. An empty program selects the fake Tesseract.
    std::unique_ptr<OcrLogic> recognisedLogic(const QByteArray& tsv, const QString& program = QString());

    // Becomes TMPDIR for the whole run, so the temporary files checked in cleanupTestCase are kept
    // apart from those of other processes.
    QTemporaryDir tmp;
    // Holds the prepared TSV files, separate from the temporary directory that is checked for
    // leftovers.
    QTemporaryDir work;
    std::unique_ptr<OcrLogic> logic; // holds the fixture's result
};

// If a check fails here, Qt Test runs none of the test functions, which is why they use logic
// without testing it for null.
void TestQueries::initTestCase()
{
    QVERIFY(tmp.isValid());
    QVERIFY(work.isValid());
    // Has to be set before the first OcrLogic is created and run, since Qt looks up the temporary
    // directory through this variable on Unix.
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    logic = recognisedLogic(fixtureTsv());
    QVERIFY(logic);
}

// With the identity transform, widget coordinates equal picture pixels. Without this reset, a
// scale set by one data row would carry over into the next test that relies on scale 1.
void TestQueries::init()
{
    logic->setTransform(QTransform());
}

void TestQueries::cleanupTestCase()
{
    // The object has to be gone before the files are listed, so that the check covers what is left
    // after its destruction.
    logic.reset();
    QCOMPARE(testsupport::lumareadTempFiles(), QStringList());
}

// The FakeResult exists only until this function returns, while the caller queries the object
// later. The recognition must therefore be complete, and its result valid, before the return.
std::unique_ptr<OcrLogic> TestQueries::recognisedLogic(const QByteArray& tsv, const QString& program)
{
    FakeResult result(work.filePath(QStringLiteral("result.tsv")), tsv);
    if (!result.ok())
        return nullptr;
    auto recognised = std::make_unique<OcrLogic>(nullptr, QStringLiteral("tesseract"));
    recognised->setConfig(
        {{QStringLiteral("tesseract_path"), program.isEmpty() ? testsupport::fakeTesseract() : program}});
    // The picture is as large as the page, so that no box is cut to it.
    if (recognise(*recognised, patternPicture(0, QSize(900, 300))).isEmpty() || !recognised->isResultValid())
        return nullptr;
    return recognised;
}

// The word column is an index into the word list in kItems order. Bravo at 1.25 shows that
// fractions survive: 270, 50, 230, 30 become 337.5, 62.5, 287.5, 37.5.
void TestQueries::scaleMapping_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("word");
    QTest::addColumn<QRectF>("expected");

    QTest::newRow("2.0") << 2.0 << 6 << QRectF(20, 40, 60, 16);
    QTest::newRow("1.0") << 1.0 << 6 << QRectF(10, 20, 30, 8);
    QTest::newRow("0.5") << 0.5 << 0 << QRectF(50, 25, 75, 15);
    QTest::newRow("1.25") << 1.25 << 1 << QRectF(337.5, 62.5, 287.5, 37.5);
}

void TestQueries::scaleMapping()
{
    QFETCH(double, scale);
    QFETCH(int, word);
    QFETCH(QRectF, expected);

    logic->setTransform(QTransform::fromScale(scale, scale));
    const QList<QRectF> words = logic->rectsAtLevel(OcrLevel::Word, 0);
    // value() returns an empty rectangle when the list is too short, so a missing word fails the
    // comparison instead of stopping the program as at() could. The literal expectation also
    // guards against a mistake in fixtureRects, which the next comparison relies on.
    QCOMPARE(words.value(word), expected);
    QCOMPARE(words, fixtureRects(OcrLevel::Word, scale));
}

void TestQueries::confIsOnlyTheCacheKey_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("conf");

    // Every word has confidence 95.5: not even 100 drops one.
    for (int level : {3, 4, 5}) {
        for (int conf : {40, 100})
            QTest::addRow("level %d, conf %d", level, conf) << level << conf;
    }
}

void TestQueries::confIsOnlyTheCacheKey()
{
    QFETCH(int, level);
    QFETCH(int, conf);

    // Both calls hand out the same cache object: compare copies.
    const QList<QRectF> withConf = logic->rectsAtLevel(OcrLevel(level), conf);
    // The other conf value makes this call rebuild the cache, as levelCacheKeptAndRebuilt shows.
    // withConf keeps the earlier answer because it is a copy.
    const QList<QRectF> withoutConf = logic->rectsAtLevel(OcrLevel(level), 0);
    QCOMPARE(withConf, withoutConf);
    QCOMPARE(withConf, fixtureRects(OcrLevel(level), 1.0));
}

// The cache is observed through implicit sharing: a copy taken from the
// returned reference stays shared with it until the cache is rebuilt.
void TestQueries::levelCacheKeptAndRebuilt()
{
    // Kept as a reference on purpose: it names the cache object itself, so it shows the new
    // contents after each rebuild, while the copy below keeps the old data.
    const QList<QRectF>& cache = logic->rectsAtLevel(OcrLevel::Word, 0);
    const QList<QRectF> words = cache;
    QVERIFY(!words.isEmpty());
    // The address only shows that the same list object is returned; it would also match after a
    // rebuild. The sharing check that follows is what proves the contents were left alone.
    QVERIFY(&logic->rectsAtLevel(OcrLevel::Word, 0) == &cache);
    QVERIFY(words.isSharedWith(cache)); // answered from the cache

    // hitTest shares the cache: another level rebuilds it.
    QVERIFY(logic->hitTest(QPoint(300, 120), OcrLevel::Paragraph));
    QVERIFY(!words.isSharedWith(cache));
    QCOMPARE(cache, fixtureRects(OcrLevel::Paragraph, 1.0));
    const QList<QRectF> paragraphs = cache;
    // This point lies in the second paragraph, (600, 50) to (800, 90). A different point at the
    // same level must not cause a rebuild.
    QVERIFY(logic->hitTest(QPoint(700, 60), OcrLevel::Paragraph));
    logic->rectsAtLevel(OcrLevel::Paragraph, 0);
    QVERIFY(paragraphs.isSharedWith(cache)); // hit tests build it with conf 0
    // Only conf differs from the call before. The list is built anew although the rectangles come
    // out equal, which is why the test looks at sharing and not at values to detect it.
    logic->rectsAtLevel(OcrLevel::Paragraph, 40);
    QVERIFY(!paragraphs.isSharedWith(cache));
    QCOMPARE(cache, paragraphs);
}

// Both caches are watched through references, which must turn empty during setTransform itself and
// not just at the next query. The queries after it then have to answer in the new scale.
void TestQueries::cachesRebuiltAfterSetTransform()
{
    // Reaches from (200, 65) to (300, 165), so at scale 1 it touches all three lines of block 1.
    const QRectF selection(200, 65, 100, 100);
    const QList<QRectF>& levels = logic->rectsAtLevel(OcrLevel::Line, 0);
    QCOMPARE(levels, fixtureRects(OcrLevel::Line, 1.0));
    const QList<QRectF>& selected = logic->selectionRects(selection, 0);
    QCOMPARE(selected.size(), 3);
    // A real copy, because the list behind the reference is emptied by setTransform.
    const QList<QRectF> selectedAtOne = selected;

    logic->setTransform(QTransform::fromScale(2, 2));
    QVERIFY(levels.isEmpty());
    QVERIFY(selected.isEmpty());
    // At scale 2 paragraph 1 covers (200, 100) to (1000, 360). The point (450, 65) is now above
    // it, and (950, 150), which was right of it at scale 1, is inside.
    QCOMPARE(logic->rectsAtLevel(OcrLevel::Line, 0), fixtureRects(OcrLevel::Line, 2.0));
    QVERIFY(!logic->hitTest(QPoint(450, 65), OcrLevel::Paragraph)); // inside at scale 1 only
    QVERIFY(logic->hitTest(QPoint(950, 150), OcrLevel::Paragraph));
    // The same widget rectangle now covers other parts of the lines.
    QCOMPARE(logic->selectionRects(selection, 0), QList<QRectF>({QRectF(200, 100, 100, 60)}));
    QVERIFY(logic->selectionRects(selection, 0) != selectedAtOne);
}

// A new request clears both caches at once; its report brings the new result.
void TestQueries::cachesRebuiltAfterExecute()
{
    // Uses its own object because the second recognition replaces the result; the shared one would
    // hand shifted boxes to the tests that follow.
    auto own = recognisedLogic(fixtureTsv());
    QVERIFY(own);
    const QRectF selection(200, 65, 100, 100);
    const QList<QRectF>& words = own->rectsAtLevel(OcrLevel::Word, 0);
    const QList<QRectF>& selected = own->selectionRects(selection, 0);
    QCOMPARE(words, fixtureRects(OcrLevel::Word, 1.0));
    QCOMPARE(selected.size(), 3);

    const QPoint shift(5, 7);
    // The new TSV must be in place before execute is called, and the object must live until the
    // report has arrived.
    FakeResult moved(work.filePath(QStringLiteral("moved.tsv")), fixtureTsv(shift));
    QVERIFY(moved.ok());
    // Connected before the request so that the report cannot be missed.
    QSignalSpy reports(own.get(), &OcrLogic::executeFinished);
    const QString key = own->execute(patternPicture(3, QSize(920, 320)), 920, 320, {QStringLiteral("eng")});
    QVERIFY(!key.isEmpty());
    // Checked before waiting for the report: the old rectangles must be gone as soon as the
    // request is made, not only when the new result is there.
    QVERIFY(words.isEmpty());
    QVERIFY(selected.isEmpty());
    QVERIFY(testsupport::waitForSignals(reports, 1));

    QCOMPARE(own->rectsAtLevel(OcrLevel::Word, 0), fixtureRects(OcrLevel::Word, 1.0, shift));
    QCOMPARE(own->selectionRects(selection, 0),
             QList<QRectF>({QRectF(200, 57, 305, 30), QRectF(105, 107, 300, 30), QRectF(105, 157, 195, 30)}));
}

// All four edges count as inside, with the right edge at x + width: 100 + 400 = 500 hits and 501
// misses. QRect::contains would already refuse 500, so a switch to integer rectangles would break
// these rows. itemsIntersecting differs, as there a shared edge is not enough.
void TestQueries::hitTestEdges_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("hit");

    // Paragraph 1 covers (100, 50) to (500, 180), paragraph 2 (600, 50) to (800, 90).
    QTest::newRow("inside") << 1.0 << QPoint(300, 100) << true;
    QTest::newRow("left edge") << 1.0 << QPoint(100, 100) << true;
    QTest::newRow("top edge") << 1.0 << QPoint(300, 50) << true;
    QTest::newRow("right edge") << 1.0 << QPoint(500, 100) << true;
    QTest::newRow("bottom edge") << 1.0 << QPoint(300, 180) << true;
    QTest::newRow("bottom right corner") << 1.0 << QPoint(500, 180) << true;
    QTest::newRow("right of the right edge") << 1.0 << QPoint(501, 100) << false;
    QTest::newRow("below the bottom edge") << 1.0 << QPoint(300, 181) << false;
    QTest::newRow("left of the left edge") << 1.0 << QPoint(99, 100) << false;
    QTest::newRow("between the columns") << 1.0 << QPoint(550, 70) << false;
    QTest::newRow("second paragraph's bottom edge") << 1.0 << QPoint(800, 90) << true;
    // The edges scale with the picture: paragraph 1 ends at (1000, 360) at 2.0, and its right edge
    // is at 250 at 0.5.
    QTest::newRow("right edge at 2.0") << 2.0 << QPoint(1000, 200) << true;
    QTest::newRow("right of it at 2.0") << 2.0 << QPoint(1001, 200) << false;
    QTest::newRow("bottom edge at 2.0") << 2.0 << QPoint(600, 360) << true;
    QTest::newRow("below it at 2.0") << 2.0 << QPoint(600, 361) << false;
    QTest::newRow("right edge at 0.5") << 0.5 << QPoint(250, 50) << true;
    QTest::newRow("right of it at 0.5") << 0.5 << QPoint(251, 50) << false;
}

void TestQueries::hitTestEdges()
{
    QFETCH(double, scale);
    QFETCH(QPoint, point);
    QFETCH(bool, hit);

    logic->setTransform(QTransform::fromScale(scale, scale));
    QCOMPARE(logic->hitTest(point, OcrLevel::Paragraph), hit);
}

// The rectangle is given in widget coordinates, but the expected boxes are in picture pixels and
// stay the same at any scale, because the query returns nodes of the result. Order counts too: it
// is that of kItems.
void TestQueries::itemsIntersecting_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("level");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QList<QRect>>("expected");

    const int line = int(OcrLevel::Line);
    // A rectangle without area is a straight drag: it touches the lines it
    // runs along or down through.
    QTest::newRow("zero width inside a line") << 1.0 << line << QRectF(200, 55, 0, 10) << QList<QRect>{kL1};
    QTest::newRow("zero height inside a line") << 1.0 << line << QRectF(200, 60, 50, 0) << QList<QRect>{kL1};
    QTest::newRow("zero width down three lines") << 1.0 << line << QRectF(200, 55, 0, 100)
                                                 << QList<QRect>{kL1, kL2, kL3};
    QTest::newRow("zero width left of the lines") << 1.0 << line << QRectF(50, 55, 0, 100) << QList<QRect>();
    QTest::newRow("zero height between the lines") << 1.0 << line << QRectF(200, 90, 50, 0) << QList<QRect>();
    QTest::newRow("zero height on a line's bottom edge") << 1.0 << line << QRectF(200, 80, 50, 0)
                                                         << QList<QRect>();
    QTest::newRow("zero height left of the line") << 1.0 << line << QRectF(20, 60, 80, 0) << QList<QRect>();
    // Without both width and height there is no drag, so a point selects nothing even in the
    // middle of a line.
    QTest::newRow("a point") << 1.0 << line << QRectF(200, 60, 0, 0) << QList<QRect>();
    QTest::newRow("touching the right edge") << 1.0 << line << QRectF(500, 55, 50, 10) << QList<QRect>();
    QTest::newRow("touching the bottom edge") << 1.0 << line << QRectF(200, 80, 50, 20) << QList<QRect>();
    // Ends at x = 600, where the second column begins.
    QTest::newRow("touching the left edge") << 1.0 << line << QRectF(550, 55, 50, 10) << QList<QRect>();
    QTest::newRow("one pixel in") << 1.0 << line << QRectF(499, 55, 50, 10) << QList<QRect>{kL1};
    QTest::newRow("down through three lines") << 1.0 << line << QRectF(200, 60, 10, 100)
                                              << QList<QRect>{kL1, kL2, kL3};
    QTest::newRow("across both columns") << 1.0 << line << QRectF(300, 60, 400, 5)
                                         << QList<QRect>{kL1, kColumn2};
    QTest::newRow("everything") << 1.0 << line << QRectF(0, 0, 900, 300)
                                << QList<QRect>{kL1, kL2, kL3, kColumn2, kGolf};
    // Starts at x = 260 in the gap between Alpha, which ends at 250, and Bravo, which starts at
    // 270; only Bravo is reached.
    QTest::newRow("words") << 1.0 << int(OcrLevel::Word) << QRectF(260, 55, 20, 5)
                           << QList<QRect>{QRect(270, 50, 230, 30)};
    QTest::newRow("paragraphs") << 1.0 << int(OcrLevel::Paragraph) << QRectF(0, 0, 900, 300)
                                << QList<QRect>{QRect(100, 50, 400, 130), kColumn2, kGolf};
    QTest::newRow("three lines at 2.0") << 2.0 << line << QRectF(400, 120, 20, 200)
                                        << QList<QRect>{kL1, kL2, kL3};
    QTest::newRow("touching the right edge at 2.0") << 2.0 << line << QRectF(1000, 110, 50, 10)
                                                    << QList<QRect>();
    QTest::newRow("zero height at 2.0") << 2.0 << line << QRectF(400, 120, 20, 0) << QList<QRect>{kL1};
}

void TestQueries::itemsIntersecting()
{
    QFETCH(double, scale);
    QFETCH(int, level);
    QFETCH(QRectF, rect);
    QFETCH(QList<QRect>, expected);

    logic->setTransform(QTransform::fromScale(scale, scale));
    QCOMPARE(nodeRects(logic->itemsIntersecting(rect, OcrLevel(level), 0)), expected);
}

// Level values that no item has must give empty answers, including values outside the range from
// paragraph to word that are cast to OcrLevel.
void TestQueries::levelsWithoutItems_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("root") << 0;
    QTest::newRow("below words") << 6;
    QTest::newRow("negative") << -1;
}

void TestQueries::levelsWithoutItems()
{
    QFETCH(int, level);
    QVERIFY(logic->rectsAtLevel(OcrLevel(level), 0).isEmpty());
    QVERIFY(!logic->hitTest(QPoint(300, 100), OcrLevel(level)));
    // The corner of the page box. Edges count as hits, so this would succeed if the page itself
    // were treated as an item.
    QVERIFY(!logic->hitTest(QPoint(0, 0), OcrLevel(level)));
    QVERIFY(logic->itemsIntersecting(QRectF(0, 0, 900, 300), OcrLevel(level), 0).isEmpty());
}

void TestQueries::selectionRects_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<QList<QRectF>>("expected");

    using R = QRectF;
    // Lines: 1 (100, 50)-(500, 80), 2 (100, 100)-(400, 130), 3 (100, 150)-(450, 180);
    // the second column (600, 50)-(800, 90); Golf (10, 20)-(40, 28).
    QTest::newRow("middle of line 1 to middle of line 3")
        << 1.0 << R(200, 65, 100, 100)
        << QList<R>{R(200, 50, 300, 30), R(100, 100, 300, 30), R(100, 150, 200, 30)};
    QTest::newRow("inside one line") << 1.0 << R(150, 55, 200, 10) << QList<R>{R(150, 50, 200, 30)};
    QTest::newRow("left of the line start") << 1.0 << R(50, 55, 200, 10) << QList<R>{R(100, 50, 150, 30)};
    QTest::newRow("left of the start over two lines")
        << 1.0 << R(50, 60, 150, 50) << QList<R>{R(100, 50, 400, 30), R(100, 100, 100, 30)};
    QTest::newRow("past the line end") << 1.0 << R(300, 55, 250, 10) << QList<R>{R(300, 50, 200, 30)};
    QTest::newRow("into the second column")
        << 1.0 << R(300, 55, 400, 10) << QList<R>{R(300, 50, 200, 30), R(600, 50, 100, 40)};
    QTest::newRow("select all") << 1.0 << R(0, 0, 900, 300)
                                << QList<R>{R(kL1), R(kL2), R(kL3), R(kColumn2), R(kGolf)};
    // Straight drags: down from x on line 1 to x on line 3, or along line 1.
    QTest::newRow("zero width") << 1.0 << R(200, 55, 0, 100)
                                << QList<R>{R(200, 50, 300, 30), R(100, 100, 300, 30), R(100, 150, 100, 30)};
    // The line is both first and last, so it is cut at x = 200 on both sides. Nothing remains, and
    // no empty rectangle is returned.
    QTest::newRow("zero width inside one line") << 1.0 << R(200, 55, 0, 10) << QList<R>();
    QTest::newRow("zero height") << 1.0 << R(200, 60, 100, 0) << QList<R>{R(200, 50, 100, 30)};
    QTest::newRow("zero height into the second column")
        << 1.0 << R(300, 60, 400, 0) << QList<R>{R(300, 50, 200, 30), R(600, 50, 100, 40)};
    QTest::newRow("a click") << 1.0 << R(200, 60, 0, 0) << QList<R>();
    QTest::newRow("touches no line") << 1.0 << R(100, 200, 50, 50) << QList<R>();
    QTest::newRow("touching edges only") << 1.0 << R(500, 80, 100, 20) << QList<R>();
    QTest::newRow("middle of line 1 to middle of line 3 at 2.0")
        << 2.0 << R(400, 130, 200, 200)
        << QList<R>{R(400, 100, 600, 60), R(200, 200, 600, 60), R(200, 300, 400, 60)};
    QTest::newRow("select all at 0.5") << 0.5 << R(0, 0, 450, 150)
                                       << QList<R>{R(50, 25, 200, 15), R(50, 50, 150, 15), R(50, 75, 175, 15),
                                                   R(300, 25, 100, 20), R(5, 10, 15, 4)};
}

void TestQueries::selectionRects()
{
    QFETCH(double, scale);
    QFETCH(QRectF, selection);
    QFETCH(QList<QRectF>, expected);

    logic->setTransform(QTransform::fromScale(scale, scale));
    QCOMPARE(logic->selectionRects(selection, 0), expected);
}

// The expected values agree with the relative tolerance of qFuzzyCompare, where the difference
// times 1e12 may not exceed the smaller value. 1e-13 at 100 gives 0.1 against 100 and counts as
// equal; 1e-11 at 200 gives 10 against 200, also equal. Next to 0 no difference is small enough,
// so 0 and 1e-13 count as different.
void TestQueries::selectionCache_data()
{
    QTest::addColumn<QRectF>("first");
    QTest::addColumn<QRectF>("second");
    QTest::addColumn<bool>("cached");

    QTest::newRow("same rectangle") << QRectF(100, 50, 200, 30) << QRectF(100, 50, 200, 30) << true;
    QTest::newRow("x differs by 1e-13 at 100")
        << QRectF(100, 50, 200, 30) << QRectF(100 + 1e-13, 50, 200, 30) << true;
    QTest::newRow("width differs by 1e-11 at 200")
        << QRectF(100, 50, 200, 30) << QRectF(100, 50, 200 + 1e-11, 30) << true;
    QTest::newRow("x is 0 and 1e-13") << QRectF(0, 50, 200, 30) << QRectF(1e-13, 50, 200, 30) << false;
    QTest::newRow("x differs by 0.001") << QRectF(100, 50, 200, 30) << QRectF(100.001, 50, 200, 30) << false;
}

// Whether the second call walked the tree again is seen through implicit
// sharing: an answer from the cache leaves a copy of the first answer shared
// with the cache, a rebuild gives the cache new data even when the
// rectangles come out equal.
void TestQueries::selectionCache()
{
    QFETCH(QRectF, first);
    QFETCH(QRectF, second);
    QFETCH(bool, cached);

    const QList<QRectF>& cache = logic->selectionRects(first, 0);
    // The copy has to be taken before the second call, as that call may refill the very list the
    // reference names.
    const QList<QRectF> firstAnswer = cache;
    QVERIFY(!firstAnswer.isEmpty());
    const QList<QRectF>& again = logic->selectionRects(second, 0);
    QVERIFY(&again == &cache);
    QCOMPARE(firstAnswer.isSharedWith(cache), cached);
    // Selections this close select the same.
    QCOMPARE(cache.size(), firstAnswer.size());
}

// An object that was neither configured nor run must answer each query with an empty value.
void TestQueries::queriesWithoutResult()
{
    OcrLogic fresh(nullptr, QStringLiteral("tesseract"));
    const QRectF all(0, 0, 900, 300);
    QVERIFY(fresh.rectsAtLevel(OcrLevel::Paragraph, 0).isEmpty());
    QVERIFY(fresh.rectsAtLevel(OcrLevel::Word, 40).isEmpty());
    QVERIFY(!fresh.hitTest(QPoint(300, 100), OcrLevel::Paragraph));
    QVERIFY(fresh.itemsIntersecting(all, OcrLevel::Line, 0).isEmpty());
    QVERIFY(fresh.selectionRects(all, 0).isEmpty());
    QCOMPARE(fresh.textInRect(all, 0), QString());
}

// The queries on what the real Tesseract found in a drawn picture.
void TestQueries::realRecognition()
{
    QList<testsupport::DrawnWord> drawn;
    const QStringList text{"Pack my box with", "five dozen liquor", "jugs right away"};
    const QImage image = testsupport::drawTextPicture(
        text, testsupport::testFont(QStringLiteral("Liberation Sans"), 36), &drawn);
    auto real = std::make_unique<OcrLogic>(nullptr, QStringLiteral("tesseract"));
    real->setConfig({{QStringLiteral("tesseract_path"), testsupport::realTesseract()}});
    QVERIFY(!recognise(*real, QPixmap::fromImage(image)).isEmpty());
    QVERIFY(real->isResultValid());

    // Copies, because the next query at another level refills the cache. They also keep the
    // rectangles at scale 1 for the doubling below.
    const QList<QRectF> lines = real->rectsAtLevel(OcrLevel::Line, 0);
    QCOMPARE(lines.size(), text.size());
    const QList<QRectF> words = real->rectsAtLevel(OcrLevel::Word, 0);
    QCOMPARE(words.size(), drawn.size());
    // Words are matched by index, so they must be found in the order they were drawn. Recognised
    // boxes need not agree with the drawn ones to the pixel, hence intersects and not equality.
    for (int i = 0; i < drawn.size(); ++i) {
        QVERIFY2(words.at(i).intersects(QRectF(drawn.at(i).box)), qPrintable(drawn.at(i).text));
        QVERIFY(lines.at(drawn.at(i).line).contains(words.at(i)));
        QVERIFY(real->hitTest(words.at(i).center().toPoint(), OcrLevel::Paragraph));
    }

    real->setTransform(QTransform::fromScale(2, 2));
    QList<QRectF> doubled;
    for (const QRectF& r : lines)
        doubled.append(QRectF(r.x() * 2, r.y() * 2, r.width() * 2, r.height() * 2));
    QCOMPARE(real->rectsAtLevel(OcrLevel::Line, 0), doubled);

    // From the middle of line 1 down to the middle of line 3, in widget
    // coordinates at scale 2.
    const QRectF selection =
        QRectF(doubled.at(0).center() + QPointF(-20, 0), doubled.at(2).center() + QPointF(20, 0)).normalized();
    const QList<QRectF> selected = real->selectionRects(selection, 0);
    QCOMPARE(selected.size(), 3);
    QRectF first = doubled.at(0);
    // Repeats the cutting rule with the found boxes: setLeft and setRight move one edge and leave
    // the other where it is.
    first.setLeft(qMax(first.left(), selection.left()));
    QRectF last = doubled.at(2);
    last.setRight(qMin(last.right(), selection.right()));
    QVERIFY(first != doubled.at(0));
    QCOMPARE(selected.at(0), first);
    QCOMPARE(selected.at(1), doubled.at(1));
    QCOMPARE(selected.at(2), last);
}

// Creates the application object before the tests run, which the QPixmap pictures need. The moc
// file is included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestQueries)
#include "tst_queries.moc"
