// Character layout by font fitting: the candidate families, the choice of the
// family that renders a word closest to its box, and which characters of a
// word a clip takes when the fitted font's advances are spread over the box.

#include "engine/ocrlevel.h"
#include "engine/ocrresultnode.h"
#include "geometry/fontfitting.h"
#include "pipeline/ocrlogic.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QTest>
#include <QTransform>

namespace {

QFont pixelFont(const QString& family, int pixelSize)
{
    QFont font(family, -1, -1, false);
    font.setPixelSize(pixelSize);
    return font;
}

// The box text takes when drawn in family at pixelSize from (x, y): as wide
// as its advance, as high as the pixel size (what Tesseract reports for a
// clean word, give or take its ink).
QRectF measuredBox(const QString& text, const QString& family, int pixelSize, double x = 20,
                   double y = 10)
{
    const QFontMetrics metrics(pixelFont(family, pixelSize));
    return QRectF(x, y, metrics.horizontalAdvance(text), pixelSize);
}

// Where position p of text lies in box when drawn in family: p = 2.5 is the
// middle of the third character. Positions below 0 lie left of the box,
// above the text's length right of it.
double xAt(const QString& text, const QString& family, const QRectF& box, double p)
{
    if (p < 0)
        return box.left() - 5;
    if (p > text.size())
        return box.right() + 5;
    const QFontMetricsF metrics(pixelFont(family, int(box.height())));
    const int k = int(p);
    const double before = metrics.horizontalAdvance(text.left(k));
    const double width = k < text.size() ? metrics.horizontalAdvance(text.at(k)) : 0;
    return box.left() + before + (p - k) * width;
}

QRectF clipBetween(const QString& text, const QString& family, const QRectF& box, double from,
                   double to)
{
    const double left = xAt(text, family, box, from);
    return QRectF(left, box.top() - 4, xAt(text, family, box, to) - left, box.height() + 8);
}

} // namespace

class TestFontFitting : public QObject
{
    Q_OBJECT

private slots:
    void candidateFamilies();
    void fitFontFamily_data();
    void fitFontFamily();
    void wholeWordShortcuts_data();
    void wholeWordShortcuts();
    void cutBetweenCharacters_data();
    void cutBetweenCharacters();
    void clipOverTheRightHalf_data();
    void clipOverTheRightHalf();
    void zeroAdvanceCharactersAreNeverTaken_data();
    void zeroAdvanceCharactersAreNeverTaken();
    void cellsSpanTheBox_data();
    void cellsSpanTheBox();
    void boxUnderOnePixelHigh();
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
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("measuredIn"); // the box is this family's advance wide
    QTest::addColumn<double>("extraWidth");
    QTest::addColumn<QString>("expected");

    // On our set-up the families named below resolve to metric-compatible
    // free fonts (Liberation, Carlito, Caladea, DejaVu): see the resolution
    // check in the test.
    QTest::newRow("a unique match") << "hello" << "Courier New" << 0.0 << "Courier New";
    QTest::newRow("a narrow face") << "hello" << "Arial Narrow" << 0.0 << "Arial Narrow";
    // The default family and every family that falls back to DejaVu Sans
    // measure alike: the last of them wins.
    QTest::newRow("tie goes to the later family") << "Selection" << "DejaVu Sans" << 0.0 << "Trebuchet MS";
    // Every family measures 0: all tie at difference 0.
    QTest::newRow("empty text") << "" << "DejaVu Sans" << 0.0 << "Trebuchet MS";
    // The difference is truncated: 0.9 pixel off still counts as exact.
    QTest::newRow("difference truncated") << "hello" << "Courier New" << 0.9 << "Courier New";
    QTest::newRow("no family within 10000 pixels") << "a" << "DejaVu Sans" << 20000.0 << "";
}

void TestFontFitting::fitFontFamily()
{
    QFETCH(QString, text);
    QFETCH(QString, measuredIn);
    QFETCH(double, extraWidth);
    QFETCH(QString, expected);

    const QHash<QString, QString> resolved = {{"Courier New", "Liberation Mono"},
                                              {"Arial Narrow", "Liberation Sans Narrow"},
                                              {"Trebuchet MS", "DejaVu Sans"}};
    if (resolved.contains(expected))
        QCOMPARE(QFontInfo(pixelFont(expected, 30)).family(), resolved.value(expected));

    QRectF box = measuredBox(text, measuredIn, 30);
    box.setWidth(box.width() + extraWidth);
    QCOMPARE(::fitFontFamily(text, box), expected);
}

void TestFontFitting::wholeWordShortcuts_data()
{
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<QRectF>("clip");

    // "Selection" in a box of (20.5, 10)-(160.5, 40); each clip on its own
    // would cut characters off.
    const QRectF box(20.5, 10, 140, 30);
    QTest::newRow("left edge exact, right edge inside the first character")
        << box << QRectF(20.5, 0, 3, 50);
    QTest::newRow("right edge exact, left edge inside the last character")
        << box << QRectF(157.5, 0, 3, 50);
    QTest::newRow("word fully inside") << box << QRectF(0, 0, 400, 50);
    QTest::newRow("word fully inside, clip of the word's height") << box << QRectF(20, 10, 141, 30);
    QTest::newRow("clip the word's box") << box << box;
}

void TestFontFitting::wholeWordShortcuts()
{
    QFETCH(QRectF, box);
    QFETCH(QRectF, clip);
    QCOMPARE(partialText(QStringLiteral("Selection"), box, clip), QStringLiteral("Selection"));
}

void TestFontFitting::cutBetweenCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<double>("from"); // positions in characters, see xAt
    QTest::addColumn<double>("to");
    QTest::addColumn<QString>("expected");

    QTest::newRow("irro inside mirror") << "mirror" << "Liberation Sans" << 30 << 1.5 << 4.5 << "irro";
    QTest::newRow("irro inside mirror, serif")
        << "mirror" << "Liberation Serif" << 30 << 1.5 << 4.5 << "irro";
    QTest::newRow("tail from the middle") << "Selection" << "DejaVu Sans" << 28 << 3.5 << 99.0 << "ection";
    QTest::newRow("head to the middle") << "Selection" << "Carlito" << 34 << -1.0 << 4.5 << "Selec";
    QTest::newRow("one character") << "Selection" << "Liberation Sans" << 32 << 4.3 << 4.7 << "c";
    QTest::newRow("inside one character of a wide word")
        << "Wonderful" << "Liberation Serif" << 34 << 0.2 << 0.8 << "W";
}

// Clips from the middle of one character to the middle of another take the
// characters between, both included.
void TestFontFitting::cutBetweenCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QString, expected);

    const QRectF box = measuredBox(text, family, pixelSize);
    QCOMPARE(partialText(text, box, clipBetween(text, family, box, from, to)), expected);
}

void TestFontFitting::clipOverTheRightHalf_data()
{
    QTest::addColumn<QString>("family");
    for (const char* family : {"Liberation Sans", "Liberation Serif", "DejaVu Sans", "Carlito"})
        QTest::newRow(family) << family;
}

// In "Hello" the middle of the word falls inside the e: the H is dropped.
void TestFontFitting::clipOverTheRightHalf()
{
    QFETCH(QString, family);
    const QString text = QStringLiteral("Hello");
    const QRectF box = measuredBox(text, family, 30);
    const QRectF rightHalf(box.center().x(), 0, box.width(), 100);
    QCOMPARE(partialText(text, box, rightHalf), QStringLiteral("ello"));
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

    const QString family = QStringLiteral("Liberation Sans");
    const QRectF box = measuredBox(text, family, 30);
    const QFont fitted = pixelFont(::fitFontFamily(text, box), 30);
    QCOMPARE(QFontMetrics(fitted).horizontalAdvance(text.at(zeroAt)), 0);

    QCOMPARE(partialText(text, box, clipBetween(text, family, box, 0.5, 99)), expected);
    // A narrow clip around where the character sits takes its neighbours only.
    const double at = xAt(text, family, box, zeroAt);
    const QRectF around(at - 1.5, 0, 3, 100);
    QCOMPARE(partialText(text, box, around), text.mid(zeroAt - 1, 1) + text.mid(zeroAt + 1, 1));
}

void TestFontFitting::cellsSpanTheBox_data()
{
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<int>("fittedAdvance"); // -1: narrower than the box, 1: wider, 0: any
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QString>("expected");

    // "mmmm": four equal advances in any family, so the cells are the four
    // quarters of the box, however wide the fitted font renders the word.
    const QRectF wide(100, 0, 400, 30);
    const QRectF narrow(100, 0, 40, 30);
    QTest::newRow("font narrower than the box, middle of cell 1 to middle of cell 3")
        << wide << -1 << 250.0 << 450.0 << "mmm";
    QTest::newRow("font narrower than the box, inside the last cell") << wide << -1 << 420.0 << 480.0 << "m";
    QTest::newRow("font wider than the box, middle of cell 1 to middle of cell 2")
        << narrow << 1 << 115.0 << 125.0 << "mm";
    QTest::newRow("font wider than the box, from the middle of the last cell")
        << narrow << 1 << 135.0 << 160.0 << "m";
    // A cell that only touches the clip is not taken: an edge on a cell
    // boundary takes the characters on the selected side only.
    QTest::newRow("ends on a cell edge") << wide << 0 << 50.0 << 300.0 << "mm";
    QTest::newRow("starts on a cell edge") << wide << 0 << 300.0 << 600.0 << "mm";
    QTest::newRow("both edges on cell edges") << wide << 0 << 200.0 << 300.0 << "m";
    QTest::newRow("just beyond cell edges") << wide << 0 << 199.999 << 300.001 << "mmm";
    // Edges are not truncated to whole pixels: the first cell starts at 10.7.
    const QRectF fractional(10.7, 0, 100, 30);
    QTest::newRow("ends before a fractional left edge") << fractional << 0 << 0.0 << 10.5 << "";
    QTest::newRow("ends just past a fractional left edge") << fractional << 0 << 0.0 << 10.8 << "m";
    QTest::newRow("starts just before a fractional right edge") << fractional << 0 << 110.6 << 120.0 << "m";
}

void TestFontFitting::cellsSpanTheBox()
{
    QFETCH(QRectF, box);
    QFETCH(int, fittedAdvance);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QString, expected);

    const QString text = QStringLiteral("mmmm");
    const int advance = QFontMetrics(pixelFont(::fitFontFamily(text, box), int(box.height())))
                            .horizontalAdvance(text);
    if (fittedAdvance < 0)
        QVERIFY2(advance < box.width() / 2, qPrintable(QString::number(advance)));
    else if (fittedAdvance > 0)
        QVERIFY2(advance > box.width() * 1.5, qPrintable(QString::number(advance)));

    const QRectF clip(from, box.top(), to - from, box.height());
    QCOMPARE(partialText(text, box, clip), expected);
}

// Below one pixel the pixel size truncates to 0, which a font does not take:
// the fit and the cells are measured at the font's default size, and the
// cells still span the box.
void TestFontFitting::boxUnderOnePixelHigh()
{
    const QString text = QStringLiteral("mmmm");
    const QRectF box(10, 5, 40, 0.5);
    QVERIFY(!::fitFontFamily(text, box).isEmpty());
    QCOMPARE(partialText(text, box, QRectF(30.5, 0, 100, 10)), QStringLiteral("mm"));
    QCOMPARE(partialText(text, box, QRectF(0, 0, 15, 10)), QStringLiteral("m"));
}

// Characters are UTF-16 code units: each half of a surrogate pair has a cell
// of its own, so a cut may fall between the halves.
void TestFontFitting::utf16CodeUnits()
{
    const QString text = QString::fromUcs4(U"\U0001D400\U0001D400");
    QCOMPARE(text.size(), 4);
    // The halves, each measured on its own, are alike: four equal cells.
    const QRectF box(20, 10, 80, 30);
    const QFontMetrics fitted(pixelFont(::fitFontFamily(text, box), 30));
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
    QTest::addColumn<QString>("family");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<double>("scale");

    for (const double scale : {0.5, 2.0}) {
        const QByteArray at = " at " + QByteArray::number(scale, 'f', 1);
        QTest::newRow("irro inside mirror" + at)
            << "mirror" << "Liberation Sans" << 1.5 << 4.5 << "irro" << scale;
        QTest::newRow("ectio inside Selection" + at)
            << "Selection" << "Liberation Serif" << 3.5 << 7.5 << "ectio" << scale;
        QTest::newRow("tail of Wonderful" + at)
            << "Wonderful" << "DejaVu Sans" << 2.5 << 99.0 << "nderful" << scale;
        QTest::newRow("head of morning" + at) << "morning" << "Carlito" << -1.0 << 3.5 << "morn" << scale;
    }
}

// The host shows the picture scaled: the same selection over the scaled word
// takes the same characters as at 1.0.
void TestFontFitting::sameCharactersAtEveryScale()
{
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QString, expected);
    QFETCH(double, scale);

    OcrResultNode word(OcrLevel::Word);
    word.text = text;
    word.rect = measuredBox(text, family, 32).toRect();
    const QRectF clip = clipBetween(text, family, QRectF(word.rect), from, to);
    OcrLogic logic(nullptr, QStringLiteral("tesseract"));
    QCOMPARE(logic.partialWordText(&word, clip), expected);

    logic.setTransform(QTransform::fromScale(scale, scale));
    const QRectF scaledClip(clip.x() * scale, clip.y() * scale, clip.width() * scale,
                            clip.height() * scale);
    QCOMPARE(logic.partialWordText(&word, scaledClip), expected);
}

QTEST_MAIN(TestFontFitting)
#include "tst_fontfitting.moc"
