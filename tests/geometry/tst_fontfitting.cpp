// Character layout by font fitting: the candidate families, the family
// fitted to the words of a line, where the characters of a word lie in its
// ink box, and which characters of a word a clip takes.

#include "common/testsupport.h"
#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"
#include "geometry/fontfitting.h"
#include "geometry/geometrytestsupport.h"
#include "pipeline/ocrlogic.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>
#include <QTransform>

using namespace lumaread;

namespace {

QFont pixelFont(const QString& family, int pixelSize)
{
    QFont font(family, -1, -1, false);
    font.setPixelSize(pixelSize);
    return font;
}

// A word drawn in a face with its pen at (20, 40): the ink box Tesseract
// reports for it and where its characters were drawn.
struct Drawn
{
    QString text;
    QRectF box;
    QVector<qreal> x; // x[k]: where character k begins; x[size]: where the word ends

    // Position p of the word: 2.5 is the middle of its third character.
    // Below 0 lies left of the box, above the word's length right of it.
    double at(double p) const
    {
        if (p < 0)
            return box.left() - 5;
        if (p > text.size())
            return box.right() + 5;
        const int k = qMin(int(p), text.size() - 1);
        return x.at(k) + (p - k) * (x.at(k + 1) - x.at(k));
    }
    // From position from to position to, a little higher than the word.
    QRectF clip(double from, double to) const
    {
        return QRectF(QPointF(at(from), box.top() - 4), QPointF(at(to), box.bottom() + 4));
    }
};

Drawn drawn(const QString& text, const QString& face, int pixelSize)
{
    const QFont font = pixelFont(face, pixelSize);
    const QPoint pen(20, 40);
    Drawn d;
    d.text = text;
    d.box = QRectF(geometrytest::drawnInkBox(text, font, pen));
    for (const qreal x : testsupport::drawnCharacterX(text, font))
        d.x.append(pen.x() + x);
    return d;
}

// The candidate family that each installed face is on this set-up (the
// later of several, as ties go to the later).
const QMap<QString, QString>& candidateOf()
{
    static const QMap<QString, QString> candidates = {
        {"Liberation Sans", "Arial"},          {"Liberation Serif", "Times New Roman"},
        {"DejaVu Sans", "Trebuchet MS"},       {"Carlito", "Calibri"},
        {"Caladea", "Cambria"},                {"DejaVu Serif", "SimSun"},
        {"Liberation Sans Narrow", "Arial Narrow"}, {"Liberation Mono", "Courier New"},
    };
    return candidates;
}

} // namespace

class TestFontFitting : public QObject
{
    Q_OBJECT

private slots:
    void candidateFamilies();
    void fitFontFamily_data();
    void fitFontFamily();
    void fitWithoutMeasurableWords();
    void drawnCharactersInTheirCells_data();
    void drawnCharactersInTheirCells();
    void cutJustAfterTheFirstGlyph_data();
    void cutJustAfterTheFirstGlyph();
    void charactersWithoutInk();
    void layoutIgnoresTheBoxesProportions();
    void clipSharingAnEdgeWithTheWord_data();
    void clipSharingAnEdgeWithTheWord();
    void wordSpannedButForARoundingError();
    void cutBetweenCharacters_data();
    void cutBetweenCharacters();
    void clipOverTheRightHalf_data();
    void clipOverTheRightHalf();
    void zeroAdvanceCharactersAreNeverTaken_data();
    void zeroAdvanceCharactersAreNeverTaken();
    void touchingCellEdges_data();
    void touchingCellEdges();
    void utf16CodeUnits();
    void sameCharactersAtEveryScale_data();
    void sameCharactersAtEveryScale();
};

void TestFontFitting::candidateFamilies()
{
    const QStringList expected = {
        QFont().defaultFamily(), "Times New Roman", "Arial",        "Calibri",
        "Calibri Light",         "Cambria",         "Arial Narrow", "Tahoma",
        "Comic Sans MS",         "Century Gothic",  "Verdana",      "Bookman Old Style",
        "Bahnschrift",           "Agency FB",       "Courier New",  "Georgia",
        "SimSun",                "Bahnschrift SemiBold", "Bahnschrift Condensed", "Trebuchet MS",
    };
    const QStringList& families = ::candidateFamilies();
    QCOMPARE(families, expected);
    // Built once: every call hands out the same list.
    QCOMPARE(&::candidateFamilies(), &families);
}

void TestFontFitting::fitFontFamily_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("pixelSize");

    // Taken one by one, most of these words fit some other face better (a
    // pixel of ink height is a large part of an x-height); a line of them
    // leaves no doubt.
    for (const QString& face : candidateOf().keys()) {
        for (const int pixelSize : {18, 30})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2 px").arg(face).arg(pixelSize))) << face << pixelSize;
    }
}

// The words of a line drawn in an installed face are fitted to the
// candidate that resolves to that face.
void TestFontFitting::fitFontFamily()
{
    QFETCH(QString, face);
    QFETCH(int, pixelSize);

    const QString expected = candidateOf().value(face);
    QCOMPARE(QFontInfo(pixelFont(expected, pixelSize)).family(), face);

    QList<InkWord> line;
    for (const QString& text : QStringList{"Quick", "brown", "foxes", "jumped", "over", "mirror"})
        line.append({text, drawn(text, face, pixelSize).box});
    QCOMPARE(::fitFontFamily(line), expected);
}

// Words without ink or without a box tell nothing: alone they leave every
// family tied (the last wins); beside measurable words they change nothing.
void TestFontFitting::fitWithoutMeasurableWords()
{
    QCOMPARE(::fitFontFamily({}), QStringLiteral("Trebuchet MS"));
    QCOMPARE(::fitFontFamily({{QStringLiteral("   "), QRectF(10, 10, 30, 20)}, {QString(), QRectF()}}),
             QStringLiteral("Trebuchet MS"));

    QList<InkWord> line;
    for (const QString& text : QStringList{"Quick", "brown", "foxes", "jumped"})
        line.append({text, drawn(text, QStringLiteral("Liberation Serif"), 24).box});
    line.insert(2, {QStringLiteral(" "), QRectF(300, 40, 500, 3)});
    line.append({QStringLiteral("over"), QRectF()});
    QCOMPARE(::fitFontFamily(line), QStringLiteral("Times New Roman"));
}

void TestFontFitting::drawnCharactersInTheirCells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("pixelSize");

    // Kerned pairs (To, Ye, Wo, AV), glyphs whose ink starts far right of
    // their pen ((, 1) or left of it (j, f), narrow and wide letters.
    const QStringList words = {"Tomorrow", "Yesterday", "Wonderful", "AVAST", "(1984)", "jumping",
                               "fjord", "illicit", "mmmm"};
    for (const QString& face : candidateOf().keys()) {
        for (const int pixelSize : {18, 36}) {
            for (const QString& text : words) {
                QTest::newRow(qPrintable(QStringLiteral("%1 in %2 %3 px").arg(text, face).arg(pixelSize)))
                    << text << face << pixelSize;
            }
        }
    }
}

// Laid out in the face it was drawn in, every character's cell holds the
// middle of that character as drawn; the cells run from the box's left edge
// to its right edge without overlapping.
void TestFontFitting::drawnCharactersInTheirCells()
{
    QFETCH(QString, text);
    QFETCH(QString, face);
    QFETCH(int, pixelSize);

    const Drawn d = drawn(text, face, pixelSize);
    const QVector<qreal> edges = characterEdges(text, d.box, candidateOf().value(face));
    QCOMPARE(edges.size(), text.size() + 1);
    QCOMPARE(edges.first(), d.box.left());
    QCOMPARE(edges.last(), d.box.right());
    for (int k = 0; k < text.size(); ++k) {
        const double middle = d.at(k + 0.5);
        QVERIFY2(edges.at(k) < middle && middle < edges.at(k + 1),
                 qPrintable(QStringLiteral("%1: drawn middle %2, cell %3 to %4")
                                .arg(text.at(k))
                                .arg(middle)
                                .arg(edges.at(k))
                                .arg(edges.at(k + 1))));
    }
}

void TestFontFitting::cutJustAfterTheFirstGlyph_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QString>("from"); // what a clip from just after the first glyph takes
    QTest::addColumn<QString>("to");   // what a clip to just after it takes

    // The box starts at the first glyph's ink, which lies right of its pen
    // by its left bearing (a parenthesis, a digit one), or left of it (a j
    // reaching under the word): cells stretched from the box's left edge
    // put the first character's end a fifth of the next one too far.
    QTest::newRow("( in Carlito") << "(hello)" << "Carlito" << 30 << "hello)" << "(h";
    QTest::newRow("( in Carlito, 36 px") << "(hello)" << "Carlito" << 36 << "hello)" << "(h";
    QTest::newRow("1 in Caladea") << "1984" << "Caladea" << 30 << "984" << "19";
    QTest::newRow("1 in Caladea, 24 px") << "1776" << "Caladea" << 24 << "776" << "17";
    QTest::newRow("j in DejaVu Serif") << "jumping" << "DejaVu Serif" << 24 << "umping" << "ju";
    QTest::newRow("j in DejaVu Serif, 36 px") << "jumping" << "DejaVu Serif" << 36 << "umping" << "ju";
}

// A cut a fifth of a character after the first glyph, in the word's own
// face: the first character is left out of a selection starting there and
// the second is taken by one ending there.
void TestFontFitting::cutJustAfterTheFirstGlyph()
{
    QFETCH(QString, text);
    QFETCH(QString, face);
    QFETCH(int, pixelSize);
    QFETCH(QString, from);
    QFETCH(QString, to);

    const Drawn d = drawn(text, face, pixelSize);
    const auto family = [&] { return candidateOf().value(face); };
    QCOMPARE(partialText(text, d.box, d.clip(1.2, 99), family), from);
    QCOMPARE(partialText(text, d.box, d.clip(-1, 1.2), family), to);
}

// Spaces and other characters without ink before the first glyph or after
// the last lie outside the box; a text
// without ink has its advances spread over the box; one with neither ink
// nor advance has no cell with a width.
void TestFontFitting::charactersWithoutInk()
{
    const QString family = QStringLiteral("Arial");
    const QRectF box(100, 10, 200, 30);

    const QVector<qreal> spaced = characterEdges(QStringLiteral(" world "), box, family);
    QCOMPARE(spaced.size(), 8);
    QVERIFY(spaced.at(0) < box.left());
    QCOMPARE(spaced.at(1), box.left());
    QCOMPARE(spaced.at(6), box.right());
    QVERIFY(spaced.at(7) > box.right());

    const QVector<qreal> blank = characterEdges(QStringLiteral("  "), box, family);
    QCOMPARE(blank, QVector<qreal>({100, 200, 300}));

    const QString zeroWidth = QString::fromUtf8("\u200B\u200B");
    QCOMPARE(characterEdges(zeroWidth, box, family), QVector<qreal>(3, box.left()));
    QCOMPARE(partialText(zeroWidth, box, QRectF(150, 0, 100, 50)), QString());
}

// The layout is the face's: a box wider, narrower or flatter than the face
// draws the word changes the scale, never the proportions, and a box under
// one pixel high (a small display scale) is laid out like any other.
void TestFontFitting::layoutIgnoresTheBoxesProportions()
{
    const QString text = QStringLiteral("Selection");
    const QString family = QStringLiteral("Times New Roman");
    const auto proportions = [&](const QRectF& box) {
        QVector<qreal> p;
        for (const qreal e : characterEdges(text, box, family))
            p.append((e - box.left()) / box.width());
        return p;
    };
    const QVector<qreal> natural = proportions(QRectF(10, 5, 140, 30));
    for (const QRectF& box : {QRectF(10, 5, 40, 30), QRectF(-300, 5, 1400, 30), QRectF(10.7, 5, 140, 0.5)}) {
        const QVector<qreal> p = proportions(box);
        for (int k = 0; k < p.size(); ++k)
            QVERIFY2(qAbs(p.at(k) - natural.at(k)) < 1e-9, qPrintable(QString::number(k)));
    }

    const QRectF flat(10, 5, 40, 0.5);
    QVERIFY(!::fitFontFamily({{QStringLiteral("mmmm"), flat}}).isEmpty());
    const QVector<qreal> edges = characterEdges(QStringLiteral("mmmm"), flat, ::fitFontFamily({{"mmmm", flat}}));
    const double middleOfThird = (edges.at(2) + edges.at(3)) / 2;
    QCOMPARE(partialText(QStringLiteral("mmmm"), flat, QRectF(middleOfThird, 0, 100, 10)), QStringLiteral("mm"));
    QCOMPARE(partialText(QStringLiteral("mmmm"), flat, QRectF(0, 0, middleOfThird, 10)), QStringLiteral("mmm"));
}

void TestFontFitting::clipSharingAnEdgeWithTheWord_data()
{
    QTest::addColumn<QRectF>("clip");
    QTest::addColumn<QString>("expected");

    // "Selection" in a box of (20.5, 10)-(160.5, 40). A clip that spans the
    // box takes the word whole without measuring; one that shares an edge
    // with it but ends inside it takes the characters it covers (the last
    // line of a selection keeps its own left edge, which is its first
    // word's).
    const QRectF box(20.5, 10, 140, 30);
    QTest::newRow("left edge exact, right edge inside the first character") << QRectF(20.5, 0, 3, 50) << "S";
    QTest::newRow("right edge exact, left edge inside the last character")
        << QRectF(157.5, 0, 3, 50) << "n";
    QTest::newRow("word fully inside") << QRectF(0, 0, 400, 50) << "Selection";
    QTest::newRow("word fully inside, clip of the word's height") << QRectF(20, 10, 141, 30) << "Selection";
    QTest::newRow("clip the word's box") << box << "Selection";
    QTest::newRow("ends exactly at the word's left edge") << QRectF(0, 0, 20.5, 50) << "";
    QTest::newRow("starts exactly at the word's right edge") << QRectF(160.5, 0, 50, 50) << "";
}

void TestFontFitting::clipSharingAnEdgeWithTheWord()
{
    QFETCH(QRectF, clip);
    QFETCH(QString, expected);
    QCOMPARE(partialText(QStringLiteral("Selection"), QRectF(20.5, 10, 140, 30), clip), expected);
}

// A double-clicked word's rectangle, taken to another display scale and
// back, may lie inside the word by a rounding error: the word is still
// whole, its trailing space (which lies beyond its ink) included.
void TestFontFitting::wordSpannedButForARoundingError()
{
    const QString text = QStringLiteral("Selection ");
    for (const double scale : {1.0, 0.37, 2.5}) {
        const QRectF box = geometrytest::scaled(QRectF(20.5, 10, 140, 30), scale);
        const QRectF clip = box.adjusted(1e-13 * scale * 160, 0, -1e-13 * scale * 160, 0);
        QVERIFY(clip.left() > box.left() && clip.right() < box.right());
        QCOMPARE(partialText(text, box, clip), text);
    }
}

void TestFontFitting::cutBetweenCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<double>("from"); // positions in characters, see Drawn::at
    QTest::addColumn<double>("to");
    QTest::addColumn<QString>("expected");

    QTest::newRow("irro inside mirror") << "mirror" << "Liberation Sans" << 30 << 1.5 << 4.5 << "irro";
    QTest::newRow("irro inside mirror, serif") << "mirror" << "Liberation Serif" << 30 << 1.5 << 4.5 << "irro";
    QTest::newRow("tail from the middle") << "Selection" << "DejaVu Sans" << 28 << 3.5 << 99.0 << "ection";
    QTest::newRow("head to the middle") << "Selection" << "Carlito" << 34 << -1.0 << 4.5 << "Selec";
    QTest::newRow("one character") << "Selection" << "Liberation Sans" << 32 << 4.3 << 4.7 << "c";
    QTest::newRow("inside one character of a wide word")
        << "Wonderful" << "Liberation Serif" << 34 << 0.2 << 0.8 << "W";
    QTest::newRow("from the middle of the first character")
        << "Tomorrow" << "DejaVu Sans" << 24 << 0.5 << 99.0 << "Tomorrow";
    QTest::newRow("to the middle of the last character")
        << "ticket" << "Caladea" << 18 << -1.0 << 5.5 << "ticket";
}

// Clips from the middle of one character to the middle of another take the
// characters between, both included; the family is fitted to the word alone.
void TestFontFitting::cutBetweenCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, face);
    QFETCH(int, pixelSize);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QString, expected);

    const Drawn d = drawn(text, face, pixelSize);
    QCOMPARE(partialText(text, d.box, d.clip(from, to)), expected);
}

void TestFontFitting::clipOverTheRightHalf_data()
{
    QTest::addColumn<QString>("face");
    for (const char* face : {"Liberation Sans", "Liberation Serif", "DejaVu Sans", "Carlito"})
        QTest::newRow(face) << face;
}

// In "Hello" the middle of the word falls inside the e: the H is dropped.
void TestFontFitting::clipOverTheRightHalf()
{
    QFETCH(QString, face);
    const Drawn d = drawn(QStringLiteral("Hello"), face, 30);
    const QRectF rightHalf(d.box.center().x(), 0, d.box.width(), 100);
    QCOMPARE(partialText(d.text, d.box, rightHalf), QStringLiteral("ello"));
}

void TestFontFitting::zeroAdvanceCharactersAreNeverTaken_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("zeroAt");
    QTest::addColumn<QString>("expected"); // clip from the middle of the first character on

    QTest::newRow("zero width space") << QString::fromUtf8("ab\u200Bcd") << 2 << "abcd";
    QTest::newRow("combining acute accent") << QString::fromUtf8("cafe\u0301s") << 4 << "cafes";
}

// A zero-advance character gets a cell of no width, which no clip overlaps:
// it is lost from a cut word even in the middle of the selection.
void TestFontFitting::zeroAdvanceCharactersAreNeverTaken()
{
    QFETCH(QString, text);
    QFETCH(int, zeroAt);
    QFETCH(QString, expected);

    const Drawn d = drawn(text, QStringLiteral("Liberation Sans"), 30);
    const QFont fitted = pixelFont(::fitFontFamily({{text, d.box}}), 30);
    QCOMPARE(QFontMetrics(fitted).horizontalAdvance(text.at(zeroAt)), 0);

    QCOMPARE(partialText(text, d.box, d.clip(0.5, 99)), expected);
    // A narrow clip around where the character sits takes its neighbours only.
    const double at = d.at(zeroAt);
    const QRectF around(at - 1.5, 0, 3, 100);
    QCOMPARE(partialText(text, d.box, around), text.mid(zeroAt - 1, 1) + text.mid(zeroAt + 1, 1));
}

void TestFontFitting::touchingCellEdges_data()
{
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<int>("fromEdge"); // the clip runs from cell edge fromEdge, moved by fromShift,
    QTest::addColumn<double>("fromShift");
    QTest::addColumn<int>("toEdge"); // to cell edge toEdge, moved by toShift
    QTest::addColumn<double>("toShift");
    QTest::addColumn<QString>("expected");

    // A cell that only touches the clip is not taken: an edge on a cell
    // boundary takes the characters on the selected side only.
    const QRectF wide(100, 0, 400, 30);
    QTest::newRow("ends on a cell edge") << wide << 0 << -50.0 << 2 << 0.0 << "mm";
    QTest::newRow("starts on a cell edge") << wide << 2 << 0.0 << 4 << 100.0 << "mm";
    QTest::newRow("both edges on cell edges") << wide << 1 << 0.0 << 2 << 0.0 << "m";
    QTest::newRow("just beyond cell edges") << wide << 1 << -0.001 << 2 << 0.001 << "mmm";
    // Edges are not truncated to whole pixels: the first cell starts at 10.7.
    const QRectF fractional(10.7, 0, 100, 30);
    QTest::newRow("ends before a fractional left edge") << fractional << 0 << -10.7 << 0 << -0.2 << "";
    QTest::newRow("ends just past a fractional left edge") << fractional << 0 << -10.7 << 0 << 0.1 << "m";
    QTest::newRow("starts just before a fractional right edge") << fractional << 4 << -0.1 << 4 << 10.0 << "m";
}

void TestFontFitting::touchingCellEdges()
{
    QFETCH(QRectF, box);
    QFETCH(int, fromEdge);
    QFETCH(double, fromShift);
    QFETCH(int, toEdge);
    QFETCH(double, toShift);
    QFETCH(QString, expected);

    const QString text = QStringLiteral("mmmm");
    const QString family = ::fitFontFamily({{text, box}});
    const QVector<qreal> edges = characterEdges(text, box, family);
    for (int k = 0; k < text.size(); ++k)
        QVERIFY(edges.at(k) < edges.at(k + 1));

    const double from = edges.at(fromEdge) + fromShift;
    const QRectF clip(from, box.top(), edges.at(toEdge) + toShift - from, box.height());
    QCOMPARE(partialText(text, box, clip, [&] { return family; }), expected);
}

// Characters are UTF-16 code units: each half of a surrogate pair has a cell
// of its own, so a cut may fall between the halves.
void TestFontFitting::utf16CodeUnits()
{
    const QString text = QString::fromUcs4(U"\U0001D400\U0001D400");
    QCOMPARE(text.size(), 4);
    // The halves, each measured on its own, are alike: each pair's cell is
    // shared in halves.
    const QRectF box(20, 10, 80, 30);
    const QFontMetrics fitted(pixelFont(::fitFontFamily({{text, box}}), 30));
    for (const QChar unit : text)
        QCOMPARE(fitted.horizontalAdvance(unit), fitted.horizontalAdvance(text.at(0)));
    QVERIFY(fitted.horizontalAdvance(text.at(0)) > 0);

    QCOMPARE(partialText(text, box, QRectF(45, 0, 200, 100)), text.mid(1));
    QCOMPARE(partialText(text, box, QRectF(0, 0, 65, 100)), text.left(3));
    QCOMPARE(partialText(text, box, QRectF(45, 0, 20, 100)), text.mid(1, 2));
}

void TestFontFitting::sameCharactersAtEveryScale_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("face");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<double>("scale");

    for (const double scale : {0.5, 2.0}) {
        const QByteArray at = " at " + QByteArray::number(scale, 'f', 1);
        QTest::newRow("irro inside mirror" + at) << "mirror" << "Liberation Sans" << 1.5 << 4.5 << "irro" << scale;
        QTest::newRow("ectio inside Selection" + at)
            << "Selection" << "Liberation Serif" << 3.5 << 7.5 << "ectio" << scale;
        QTest::newRow("tail of Wonderful" + at) << "Wonderful" << "DejaVu Sans" << 2.5 << 99.0 << "nderful" << scale;
        QTest::newRow("head of morning" + at) << "morning" << "Carlito" << -1.0 << 3.5 << "morn" << scale;
    }
}

// The host shows the picture scaled: the same selection over the scaled word
// takes the same characters as at 1.0.
void TestFontFitting::sameCharactersAtEveryScale()
{
    QFETCH(QString, text);
    QFETCH(QString, face);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QString, expected);
    QFETCH(double, scale);

    const Drawn d = drawn(text, face, 32);
    OcrResultNode word(OcrLevel::Word);
    word.text = text;
    word.rect = d.box.toRect();
    const QRectF clip = d.clip(from, to);
    OcrLogic logic(nullptr, QStringLiteral("tesseract"));
    QCOMPARE(logic.partialWordText(&word, clip), expected);

    logic.setTransform(QTransform::fromScale(scale, scale));
    QCOMPARE(logic.partialWordText(&word, geometrytest::scaled(clip, scale)), expected);
}

QTEST_MAIN(TestFontFitting)
#include "tst_fontfitting.moc"
