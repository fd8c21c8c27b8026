// The text under a rectangle: lines whole except where the rectangle's edges
// cut the first and the last line, words joined by spaces, lines by line
// feeds; and the layer's full and selected text for the host.

#include "common/layeraccess.h"
#include "common/testsupport.h"
#include "geometry/geometrytestsupport.h"
#include "pipeline/ocrlogic.h"
#include "plugin/ocrtextlayerwidget.h"

#include <QFontMetrics>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

#include <memory>

using namespace lumaread;

using geometrytest::scaled;
using geometrytest::DrawnText;
using geometrytest::Layer;
using geometrytest::Line;
using geometrytest::Word;
using testsupport::DrawnWord;

namespace {

const QString kFamily = QStringLiteral("Liberation Sans");
const int kHeight = 30;

QFont preparedFont()
{
    QFont font(kFamily);
    font.setPixelSize(kHeight);
    return font;
}

// Words of a prepared result whose boxes are the ink kFamily draws them with
// at kHeight, pens 12 pixels apart, baseline under y: what Tesseract reports
// for them.
QList<Word> wordsAt(const QStringList& texts, int x, int y)
{
    const QFont font = preparedFont();
    const QFontMetrics metrics(font);
    QList<Word> words;
    for (const QString& text : texts) {
        words.append({text, geometrytest::drawnInkBox(text, font, QPoint(x, y + metrics.ascent()))});
        x += metrics.horizontalAdvance(text) + 12;
    }
    return words;
}

// Two paragraphs: "Quick brown fox" (its line box reaching x = 440, further
// than its words) and "jumps over the lazy dog", then "sleeps all day".
// (Measured once the application exists.)
const QList<QList<Line>>& preparedParagraphs()
{
    static const QList<QList<Line>> paragraphs = {
        {{wordsAt({"Quick", "brown", "fox"}, 20, 40), 440},
         {wordsAt({"jumps", "over", "the", "lazy", "dog"}, 20, 90)}},
        {{wordsAt({"sleeps", "all", "day"}, 20, 160)}},
    };
    return paragraphs;
}
const QSize kPage(480, 220);
const QString kFullText = QStringLiteral("Quick brown fox\njumps over the lazy dog\nsleeps all day");

// In Carlito the parenthesis's ink starts a fifth of its width right of its
// pen, so the box of "(hello)" begins there.
const QStringList kEdgeLines = {"(hello) my friend", "second line is a longer one", "third line here"};

const Word& preparedWord(const QString& text)
{
    for (const QList<Line>& paragraph : preparedParagraphs()) {
        for (const Line& line : paragraph) {
            for (const Word& w : line.words) {
                if (w.text == text)
                    return w;
            }
        }
    }
    qFatal("no prepared word %s", qPrintable(text));
    return preparedParagraphs().first().first().words.first();
}

// Where position p of a prepared word lies: 2.5 is the middle of its third
// character, 0 where its first begins, its length where its last ends.
double atIn(const Word& w, double p)
{
    const QFont font = preparedFont();
    const double pen = w.box.left() - geometrytest::drawnInkBox(w.text, font, QPoint(0, 0)).left();
    const QVector<qreal> x = testsupport::drawnCharacterX(w.text, font);
    const int k = qMin(int(p), w.text.size() - 1);
    return pen + x.at(k) + (p - k) * (x.at(k + 1) - x.at(k));
}
double at(const QString& text, double p)
{
    return atIn(preparedWord(text), p);
}

double middleY(const QString& text)
{
    return preparedWord(text).box.center().y();
}

// The rectangle a drag from x1 at height y1 to x2 at height y2 selects: the
// pointer went from a little above the one to a little below the other.
QRectF dragged(double x1, double y1, double x2, double y2)
{
    QRectF r = QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized();
    r.adjust(0, -3, 0, 3);
    return r;
}

} // namespace

class TestTextExtraction : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void preparedText_data();
    void preparedText();
    void sameTextAtEveryScale_data();
    void sameTextAtEveryScale();
    void wordWithTrailingSpace();
    void noTextWithoutResult();
    void realCuts_data();
    void realCuts();
    void realCutsNextToWordEdges_data();
    void realCutsNextToWordEdges();
    void realTwoParagraphs();
    void realFullAndSelectedText();

private:
    QTemporaryDir tmp;
    QTemporaryDir work;
    std::unique_ptr<OcrLogic> prepared;
    DrawnText helloDrawn;
    std::unique_ptr<OcrLogic> hello; // "Hello world" / "second line" by the real Tesseract
    DrawnText edgesDrawn;
    std::unique_ptr<OcrLogic> edges; // kEdgeLines by the real Tesseract
};

void TestTextExtraction::initTestCase()
{
    QVERIFY(tmp.isValid());
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));

    pipelinetest::FakeResult result(work.filePath(QStringLiteral("result.tsv")),
                                    geometrytest::tsvForParagraphs(preparedParagraphs(), kPage));
    QVERIFY(result.ok());
    prepared = geometrytest::recognised(pipelinetest::patternPicture(0, kPage).toImage(),
                                        testsupport::fakeTesseract());
    QVERIFY(prepared);
    QCOMPARE(prepared->textInRect(QRectF(QPointF(0, 0), kPage), 0), kFullText);

    helloDrawn = geometrytest::drawText({"Hello world", "second line"}, kFamily, 36);
    hello = geometrytest::recognised(helloDrawn.picture);
    QVERIFY(hello);
    QCOMPARE(geometrytest::recognisedLines(*hello), QStringList({"Hello world", "second line"}));

    edgesDrawn = geometrytest::drawText(kEdgeLines, QStringLiteral("Carlito"), 30);
    edges = geometrytest::recognised(edgesDrawn.picture);
    QVERIFY(edges);
    QCOMPARE(geometrytest::recognisedLines(*edges), kEdgeLines);
}

void TestTextExtraction::cleanupTestCase()
{
    prepared.reset();
    hello.reset();
    edges.reset();
    QCOMPARE(testsupport::lumareadTempFiles(), QStringList());
}

void TestTextExtraction::preparedText_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QString>("expected");

    const double line1 = middleY("Quick");
    const double line2 = middleY("jumps");
    const double line3 = middleY("sleeps");
    QTest::newRow("whole page") << QRectF(QPointF(0, 0), kPage) << kFullText;
    QTest::newRow("middle of a word to the middle of a word two lines down")
        << dragged(at("Quick", 2.5), line1, at("all", 1.5), line3)
        << "ick brown fox\njumps over the lazy dog\nsleeps al ";
    // The last line keeps its own left edge, which is its first word's: the
    // word still gives only the characters up to the selection's end.
    QTest::newRow("ends inside the first word of a lower line")
        << dragged(at("Quick", 2.5), line1, at("sleeps", 3.5), line3)
        << "ick brown fox\njumps over the lazy dog\nslee ";
    QTest::newRow("both ends in one line") << dragged(at("Quick", 2.5), line1, at("fox", 1.5), line1)
                                           << "ick brown fo";
    // In the first line only the first word taken is cut; words of the
    // lines between are whole.
    QTest::newRow("first line from its second word")
        << dragged(at("brown", 2.5), line1, 470, line2) << "own fox\njumps over the lazy dog";
    QTest::newRow("drag up and to the left") << dragged(at("lazy", 2.5), line2, at("Quick", 2.5), line1)
                                             << "ick brown fox\njumps over the laz ";
    // The space after a word belongs to its place in the line: the words
    // beyond the edge are skipped, the space before them stays.
    QTest::newRow("ends in the gap before later words")
        << dragged(5, line1, (at("brown", 5) + at("fox", 0)) / 2, line1) << "Quick brown ";
    QTest::newRow("ends in a gap of a lower line")
        << dragged(at("Quick", 2.5), line1, (at("over", 4) + at("the", 0)) / 2, line2)
        << "ick brown fox\njumps over ";
    QTest::newRow("across the paragraphs") << dragged(5, line2, (at("sleeps", 6) + at("all", 0)) / 2, line3)
                                           << "jumps over the lazy dog\nsleeps ";
    // Right of "fox" but inside its line's box: the line is taken, none of
    // its words, so the text begins with the line feed.
    QTest::newRow("starts right of the first line's last word")
        << dragged(at("fox", 3) + 40, line1, at("dog", 1.5), line2) << "\njumps over the lazy do";
    // A word whose right edge is the selection's left edge is not skipped:
    // no character of it is covered, but its space is there.
    QTest::newRow("starts exactly at a word's right edge")
        << dragged(QRectF(preparedWord("Quick").box).right(), line1, 470, line1) << " brown fox";
    // Straight drags select as a text editor does. Down a column: from the
    // press on the first line to the same place on the last ('m' of "jumps"
    // lies under 'i' of "Quick"), the last word keeping its space as above.
    QTest::newRow("straight down") << QRectF(at("Quick", 2.5), line1, 0, line2 - line1)
                                   << "ick brown fox\njum ";
    QTest::newRow("straight down inside one line") << QRectF(at("Quick", 2.5), line1 - 4, 0, 8) << "";
    // Along a row: the characters between the two ends.
    QTest::newRow("straight along a line") << QRectF(QPointF(at("Quick", 2.5), line1), QPointF(at("fox", 1.5), line1))
                                           << "ick brown fo";
    QTest::newRow("straight along a whole line") << QRectF(0, line1, 400, 0) << "Quick brown fox";
    QTest::newRow("straight along the gap between lines") << QRectF(0, (line1 + line2) / 2, 400, 0) << "";
    QTest::newRow("a click") << QRectF(at("Quick", 2.5), line1, 0, 0) << "";
    QTest::newRow("touches no line") << QRectF(0, 200, 400, 20) << "";
}

void TestTextExtraction::preparedText()
{
    QFETCH(QRectF, rect);
    QFETCH(QString, expected);
    QCOMPARE(prepared->textInRect(rect, 0), expected);
}

void TestTextExtraction::sameTextAtEveryScale_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("0.5") << 0.5;
    QTest::newRow("2.0") << 2.0;
    QTest::newRow("1.25") << 1.25;
}

// The host shows the picture scaled; the same selection over the scaled
// layer copies the same characters.
void TestTextExtraction::sameTextAtEveryScale()
{
    QFETCH(double, scale);
    const QList<QRectF> selections = {
        dragged(at("Quick", 1.5), middleY("Quick"), at("lazy", 2.5), middleY("lazy")),
        dragged(at("brown", 3.5), middleY("brown"), at("fox", 1.5), middleY("fox")),
        dragged(at("over", 0.5), middleY("over"), at("day", 1.5), middleY("day")),
    };
    for (const QRectF& selection : selections) {
        prepared->setTransform(QTransform());
        const QString atOne = prepared->textInRect(selection, 0);
        QVERIFY(!atOne.isEmpty());
        prepared->setTransform(QTransform::fromScale(scale, scale));
        QCOMPARE(prepared->textInRect(scaled(selection, scale), 0), atOne);
    }
    prepared->setTransform(QTransform());
}

void TestTextExtraction::wordWithTrailingSpace()
{
    const QList<Word> words = wordsAt({"Hello", "world ", "again"}, 20, 40);
    const QList<QList<Line>> paragraphs = {{Line{words, 0}}};
    const QByteArray tsv = geometrytest::tsvForParagraphs(paragraphs, QSize(400, 100));
    pipelinetest::FakeResult result(work.filePath(QStringLiteral("trailing.tsv")), tsv);
    QVERIFY(result.ok());
    const auto logic = geometrytest::recognised(pipelinetest::patternPicture(0, QSize(400, 100)).toImage(),
                                                testsupport::fakeTesseract());
    QVERIFY(logic);

    QCOMPARE(logic->textInRect(QRectF(0, 0, 400, 100), 0), QStringLiteral("Hello world  again"));
    // Cut, the space is a character of the word like the others.
    const QRectF fromMiddle(atIn(words.at(1), 3.5), 0, 400, 100);
    QCOMPARE(logic->textInRect(fromMiddle, 0), QStringLiteral("ld  again"));
}

void TestTextExtraction::noTextWithoutResult()
{
    OcrLogic fresh(nullptr, QStringLiteral("tesseract"));
    QCOMPARE(fresh.textInRect(QRectF(0, 0, 400, 200), 0), QString());

    Layer l(testsupport::fakeTesseract());
    QCOMPARE(l.layer->getFullText(), QString());
    OcrTextLayerWidgetTestAccess::selectionRect(*l.layer) = QRectF(0, 0, 400, 200);
    QCOMPARE(l.layer->getSelectedText(), QString());
    QCOMPARE(l.reports->size(), 0);
}

void TestTextExtraction::realCuts_data()
{
    QTest::addColumn<QString>("fromWord");
    QTest::addColumn<double>("fromPos"); // position in characters, -1: left of the word
    QTest::addColumn<QString>("toWord");
    QTest::addColumn<double>("toPos"); // 99: right of the word
    QTest::addColumn<QString>("expected");

    QTest::newRow("cut at the start of the first line")
        << "Hello" << 1.5 << "world" << 99.0 << "ello world";
    QTest::newRow("cut at the start of the second line")
        << "second" << 2.5 << "line" << 99.0 << "cond line";
    QTest::newRow("cut at both ends") << "Hello" << 2.5 << "world" << 3.5 << "llo worl";
    QTest::newRow("over both lines") << "Hello" << 1.5 << "line" << 2.5 << "ello world\nsecond lin";
    QTest::newRow("ends before the line's later words") << "Hello" << -1.0 << "world" << -1.0 << "Hello ";
}

// Selections over the drawn characters of a real recognition.
void TestTextExtraction::realCuts()
{
    QFETCH(QString, fromWord);
    QFETCH(double, fromPos);
    QFETCH(QString, toWord);
    QFETCH(double, toPos);
    QFETCH(QString, expected);

    const DrawnWord& from = helloDrawn.word(fromWord);
    const DrawnWord& to = helloDrawn.word(toWord);
    const double x1 = fromPos < 0 ? from.box.left() - 5 : helloDrawn.middleOf(from, int(fromPos));
    const double x2 = toPos < 0 ? to.box.left() - 5
                                : toPos > to.text.size() ? to.box.right() + 5
                                                         : helloDrawn.middleOf(to, int(toPos));
    const QRectF rect = dragged(x1, helloDrawn.lineMiddle(from.line), x2, helloDrawn.lineMiddle(to.line));
    QCOMPARE(hello->textInRect(rect, 0), expected);
}

void TestTextExtraction::realCutsNextToWordEdges_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("fromWord");
    QTest::addColumn<double>("fromPos"); // position in characters, -1: left of the word
    QTest::addColumn<QString>("toWord");
    QTest::addColumn<double>("toPos"); // 99: right of the word
    QTest::addColumn<QString>("expected");

    for (const double scale : {1.0, 2.0}) {
        const QByteArray at = " at " + QByteArray::number(scale, 'f', 1);
        // A fifth of a character after the first glyph.
        QTest::newRow("starts just after the first glyph" + at)
            << scale << "(hello)" << 1.2 << "friend" << 99.0 << "hello) my friend";
        QTest::newRow("ends just after the first glyph" + at)
            << scale << "(hello)" << -1.0 << "(hello)" << 1.2 << "(h ";
        // The last line keeps its own left edge, its first word's; the first
        // line its own right edge, its last word's.
        QTest::newRow("ends inside the first word of the next line" + at)
            << scale << "(hello)" << 1.5 << "second" << 3.5 << "hello) my friend\nseco ";
        QTest::newRow("ends inside the first word two lines down" + at)
            << scale << "(hello)" << 1.5 << "third" << 2.5
            << "hello) my friend\nsecond line is a longer one\nthi ";
        QTest::newRow("starts inside the last word of its line" + at)
            << scale << "friend" << 2.5 << "longer" << 2.5 << "iend\nsecond line is a lon ";
    }
}

// Selections that cut words next to their edges, over the drawn characters
// of a real recognition: the characters under the selection, not the word.
void TestTextExtraction::realCutsNextToWordEdges()
{
    QFETCH(double, scale);
    QFETCH(QString, fromWord);
    QFETCH(double, fromPos);
    QFETCH(QString, toWord);
    QFETCH(double, toPos);
    QFETCH(QString, expected);

    const auto x = [&](const DrawnWord& w, double p) {
        if (p < 0)
            return w.box.left() - 5.0;
        if (p > w.text.size())
            return w.box.right() + 5.0;
        const int k = int(p);
        return edgesDrawn.charX(w, k) + (p - k) * (edgesDrawn.charX(w, k + 1) - edgesDrawn.charX(w, k));
    };
    const DrawnWord& from = edgesDrawn.word(fromWord);
    const DrawnWord& to = edgesDrawn.word(toWord);
    const QRectF rect = dragged(x(from, fromPos), edgesDrawn.lineMiddle(from.line), x(to, toPos),
                                edgesDrawn.lineMiddle(to.line));
    edges->setTransform(QTransform::fromScale(scale, scale));
    QCOMPARE(edges->textInRect(scaled(rect, scale), 0), expected);
    edges->setTransform(QTransform());
}

// Tesseract makes two paragraphs of the lines drawn with a blank line
// between them: still one line feed between lines, no blank line.
void TestTextExtraction::realTwoParagraphs()
{
    const QStringList lines = {"The quick brown fox", "jumps over the dog", "", "Another paragraph here",
                               "with two lines"};
    const DrawnText drawn = geometrytest::drawText(lines, kFamily, 32, 1.2);
    const auto logic = geometrytest::recognised(drawn.picture);
    QVERIFY(logic);
    QCOMPARE(itemsAtLevel(logic->result().get(), OcrLevel::Paragraph).size(), 2);
    QCOMPARE(logic->textInRect(QRectF(drawn.picture.rect()), 0),
             QStringLiteral("The quick brown fox\njumps over the dog\n"
                            "Another paragraph here\nwith two lines"));

    // From the last word of the first paragraph to the end of the second's
    // first line.
    const DrawnWord& dog = drawn.word("dog");
    const DrawnWord& here = drawn.word("here");
    const QRectF rect = dragged(drawn.middleOf(dog, 0), drawn.lineMiddle(dog.line),
                                drawn.charX(here, here.text.size()) + 5, drawn.lineMiddle(here.line));
    QCOMPARE(logic->textInRect(rect, 0), QStringLiteral("dog\nAnother paragraph here"));
}

void TestTextExtraction::realFullAndSelectedText()
{
    Layer l(testsupport::realTesseract());
    QVERIFY(l.attach(helloDrawn.picture));
    QCOMPARE(l.layer->getFullText(), QStringLiteral("Hello world\nsecond line"));
    QCOMPARE(l.reportsWith(QStringLiteral("copy")), 0);

    QRectF& selection = OcrTextLayerWidgetTestAccess::selectionRect(*l.layer);
    const DrawnWord& hello = helloDrawn.word("Hello");
    for (const QRectF& empty : {QRectF(), QRectF(hello.box.center(), QSizeF(0, 0)),
                                QRectF(hello.box.left(), hello.box.top(), 0, hello.box.height())}) {
        selection = empty;
        QCOMPARE(l.layer->getSelectedText(), QString());
    }
    QCOMPARE(l.reportsWith(QStringLiteral("copy")), 0);

    selection = dragged(helloDrawn.middleOf(hello, 1), helloDrawn.lineMiddle(0), 600,
                        helloDrawn.lineMiddle(0));
    QCOMPARE(l.layer->getSelectedText(), QStringLiteral("ello world"));
    QCOMPARE(l.reportsWith(QStringLiteral("copy")), 1);
}

QTEST_MAIN(TestTextExtraction)
#include "tst_textextraction.moc"
