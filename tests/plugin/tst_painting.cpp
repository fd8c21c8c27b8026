// What the text layer paints over its host: selection, text-mode tint, OCR
// button and picture, checked pixel by pixel on the host window's grab.
#include "tst_interaction_helper.h"

#include <QDir>
#include <QHash>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <functional>

using layertest::Access;
using layertest::LayerFixture;

namespace {

// An alpha of 80 leaves 175/255 of what lies below: over white it gives about (175, 206, 255),
// over black about (0, 31, 80). The expected colours are computed from this value, so it has to
// change together with the colour the layer paints.
const QColor kSelectionBlue(0, 100, 255, 80);
const QPoint kButtonSample(16, 4); // inside the button's disc, clear of its marks and text

// Edges count as QRect counts them: QRect(20, 36, 200, 24) holds x 20 to 219 and y 36 to 59. With
// an empty list each point is outside, which is how the rows that expect no selection work.
bool inside(const QList<QRect>& rects, const QPoint& p)
{
    for (const QRect& r : rects) {
        if (r.contains(p))
            return true;
    }
    return false;
}

// Unlike inside(), this keeps the number of overlapping rectangles, because the tint check needs
// to know whether it is odd or even.
int coverCount(const QList<QRect>& rects, const QPoint& p)
{
    int n = 0;
    for (const QRect& r : rects)
        n += r.contains(p) ? 1 : 0;
    return n;
}

// RGB32 has no alpha, so its pixels compare equal to qRgb() values. A new QImage holds undefined
// pixels until it is filled.
QImage uniformPicture(const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Writes into the directory the test runs in. A failed save only warns, so a read-only directory
// does not fail a painting test.
void saveScreenshot(const QImage& image, const QString& name)
{
    const QString path = QDir::current().filePath(name);
    if (image.save(path))
        qInfo("screenshot: %s", qPrintable(path));
    else
        qWarning("could not save the screenshot %s", qPrintable(path));
}

// The first pixel where two pictures of the same size differ, for messages.
QByteArray firstDifference(const QImage& a, const QImage& b, const std::function<bool(QPoint)>& where)
{
    // Scans row by row and reads b at a's coordinates, so b must be at least as large as a. Only
    // points that the predicate accepts are compared.
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (where(QPoint(x, y)) && a.pixel(x, y) != b.pixel(x, y)) {
                return QByteArray("at (") + QByteArray::number(x) + ", " + QByteArray::number(y) + "): "
                    + layertest::describe(a.pixel(x, y)) + " vs " + layertest::describe(b.pixel(x, y));
            }
        }
    }
    // An empty result means no difference; callers test it with isEmpty() and otherwise append it
    // to their message.
    return QByteArray();
}

// The contrast ratio of two colours as the accessibility guidelines for
// the web define it: 1 for the same luminance, 21 for black on white; text
// reads well from 4.5.
double contrastRatio(QRgb a, QRgb b)
{
    // Channel values are gamma-encoded, so each is made linear before the weighted sum. The
    // weights add up to 1, which puts black at 0 and white at 1.
    auto luminance = [](QRgb c) {
        auto linear = [](int v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
    };
    // The 0.05 keeps the divisor above zero for black, and gives 1.05 / 0.05 = 21 for black on
    // white.
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    // The lighter colour is divided by the darker one, so the order of the arguments does not
    // matter and the result is at least 1.
    return qMax(la, lb) / qMin(la, lb);
}

} // namespace

// Each test builds its own LayerFixture, so layers, host windows and results are not shared. The
// tint colour does outlive a fixture, and Qt Test runs the slots in the order they are declared,
// so a new test that paints a tint belongs after the first one. The other tests compare with no
// fixed tint colour and can therefore also run alone.
class TestPainting : public QObject
{
    Q_OBJECT

private slots:
    // First: the tint colour is taken from the first tinted paint of the
    // process.
    void tintColourIsKeptFromTheFirstPicture();
    void tintLeavesParagraphsClear_data();
    void tintLeavesParagraphsClear();
    void selectionFillsTheSelectedLines_data();
    void selectionFillsTheSelectedLines();
    void selectionIsSeenOnAnyPage_data();
    void selectionIsSeenOnAnyPage();
    void buttonStandsOutOnAnyPage_data();
    void buttonStandsOutOnAnyPage();
    void buttonPictureFollowsItsState_data();
    void buttonPictureFollowsItsState();
    void buttonNeedsAResultAndTheArea_data();
    void buttonNeedsAResultAndTheArea();
    void compositionModeOnlyChangesTheSelection_data();
    void compositionModeOnlyChangesTheSelection();
    void pictureIsStretchedOverTheLayer();
    void realRecognisedPicture();
};

// Attaches two pictures of different colours to one layer and expects the tint derived from the
// first under both.
void TestPainting::tintColourIsKeptFromTheFirstPicture()
{
    LayerFixture f;
    QVERIFY(f.exposed);
    const QSize size(300, 200);
    const QRect paragraph(120, 100, 80, 40);
    const QByteArray tsv = layertest::tsvForParagraphs({paragraph}, size);
    const QColor first(60, 150, 90);
    // The tint is the picture's colour at half brightness with alpha 50. Here (60, 150, 90)
    // darkens to about (30, 75, 45), which over the white host gives about (211, 220, 214).
    const QRgb expected = layertest::blend(Qt::white, [&] {
        QColor c = first.darker(200);
        c.setAlpha(50);
        return c;
    }());

    QVERIFY(f.attach(uniformPicture(size, first), tsv));
    // Access hands out a reference to the layer's own flag, so the state is set without a click.
    // The grab in shot() paints the widget afresh and so shows it.
    Access::textModeOn(*f.layer) = true;
    QImage shot = f.shot();
    // (250, 20) lies outside the paragraph and clear of the button in the top left corner; (150,
    // 120) below lies inside the paragraph, where the white host must show through.
    QVERIFY2(layertest::closeTo(shot.pixel(250, 20), expected),
             layertest::describe(shot.pixel(250, 20)) + " for " + layertest::describe(expected));
    QCOMPARE(shot.pixel(150, 120), qRgb(255, 255, 255));

    // A red picture would tint red; the layer keeps the first colour.
    const QColor second(Qt::red);
    QColor secondTint = second.darker(200);
    secondTint.setAlpha(50);
    // Makes sure the two tints can be told apart. Red would give about (230, 205, 205), 19 away
    // from the expected red channel, so a layer that took the second colour could not pass the
    // check below.
    QVERIFY(!layertest::closeTo(layertest::blend(Qt::white, secondTint), expected, 10));
    QVERIFY(f.attach(uniformPicture(size, second), tsv));
    QVERIFY(!Access::textModeOn(*f.layer)); // a new picture resets text mode
    Access::textModeOn(*f.layer) = true;
    shot = f.shot();
    QVERIFY2(layertest::closeTo(shot.pixel(250, 20), expected),
             layertest::describe(shot.pixel(250, 20)) + " for " + layertest::describe(expected));
}

// The column "tinted" says that the tint is painted at all, not that some pixel must show it: with
// one paragraph over the whole layer each point is covered once and stays clear.
void TestPainting::tintLeavesParagraphsClear_data()
{
    QTest::addColumn<QList<QRect>>("paragraphs");
    QTest::addColumn<bool>("textMode");
    QTest::addColumn<bool>("paragraphFrame");
    QTest::addColumn<bool>("tinted");
    QTest::addColumn<QString>("screenshot");

    const QRect one(120, 100, 80, 40);
    QTest::newRow("text mode, one paragraph") << QList<QRect>{one} << true << false << true << QString();
    // Where two paragraphs overlap the tint comes back.
    QTest::newRow("text mode, two overlapping paragraphs")
        << QList<QRect>{QRect(40, 40, 120, 80), QRect(120, 90, 120, 80)} << true << false << true
        << QStringLiteral("tst_painting-overlapping-paragraphs.png");
    // Without paragraphs each point is covered zero times, an even number, so the whole layer is
    // tinted although there is no result.
    QTest::newRow("text mode, no paragraphs") << QList<QRect>{} << true << false << true << QString();
    QTest::newRow("text mode, a paragraph over the whole layer")
        << QList<QRect>{QRect(0, 0, 300, 200)} << true << false << true << QString();
    // The paragraph frame alone, with text mode off, brings the same tint as text mode does.
    QTest::newRow("paragraph frame") << QList<QRect>{one} << false << true << true << QString();
    QTest::newRow("neither") << QList<QRect>{one} << false << false << false << QString();
}

// Compares each pixel outside the button with a parity rule. For the overlapping pair, (50, 50) is
// covered once and stays white, while (130, 100) is covered twice and is tinted.
void TestPainting::tintLeavesParagraphsClear()
{
    QFETCH(QList<QRect>, paragraphs);
    QFETCH(bool, textMode);
    QFETCH(bool, paragraphFrame);
    QFETCH(bool, tinted);
    QFETCH(QString, screenshot);
    LayerFixture f;
    QVERIFY(f.exposed);
    const QSize size(300, 200);
    // No paragraphs: a recognition without words.
    const QByteArray tsv = paragraphs.isEmpty() ? testsupport::tsvHeader()
                                                : layertest::tsvForParagraphs(paragraphs, size);
    QVERIFY(f.attach(uniformPicture(size, Qt::white), tsv));
    // A recognition without words still sends its result report, so attach() succeeds, but the
    // layer does not count as having a result.
    QCOMPARE(Access::resultReady(*f.layer), !paragraphs.isEmpty());
    Access::textModeOn(*f.layer) = textMode;
    Access::paragraphFrame(*f.layer) = paragraphFrame;

    const QImage shot = f.shot();
    if (!screenshot.isEmpty())
        saveScreenshot(shot, screenshot);
    QCOMPARE(shot.size(), size);
    // The button is painted over tint and paragraphs alike, so its area is left out. Without a
    // result no button is drawn, and the null rectangle contains no point, so nothing is skipped.
    const QRect button = Access::resultReady(*f.layer) ? Access::ocrBtnRect(*f.layer) : QRect();
    const QRgb white = qRgb(255, 255, 255);
    QRgb tint = 0;
    bool tintSeen = false;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QPoint p(x, y);
            if (button.contains(p))
                continue;
            const QRgb pixel = shot.pixel(p);
            // Odd-even: a point is clear inside an odd number of paragraphs.
            const bool expectTint = tinted && coverCount(paragraphs, p) % 2 == 0;
            if (!expectTint) {
                QVERIFY2(pixel == white, "tinted at (" + QByteArray::number(x) + ", "
                                             + QByteArray::number(y) + "): " + layertest::describe(pixel));
                continue;
            }
            // The first tinted pixel sets the reference for the rest. Its exact colour is not
            // checked here, since it depends on which picture was tinted first in this process; it
            // only has to differ from white and be even.
            if (!tintSeen) {
                tint = pixel;
                tintSeen = true;
                QVERIFY2(pixel != white, "not tinted at (" + QByteArray::number(x) + ", "
                                             + QByteArray::number(y) + ")");
            }
            QVERIFY2(pixel == tint, "uneven tint at (" + QByteArray::number(x) + ", "
                                        + QByteArray::number(y) + "): " + layertest::describe(pixel));
        }
    }
}

void TestPainting::selectionFillsTheSelectedLines_data()
{
    // In the first row the selection spans x 10 to 50 and y 40 to 90. It meets the lines at y 36
    // and y 70 but not the one at 104; the second line is filled from its own start at 20 to 50,
    // hence a width of 30.
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<QList<QRect>>("filled");
    // Lines of the layout: (20, 36, 200, 24), (20, 70, 140, 24), (20, 104, 120, 24).
    // The first selected line runs on to its end, the last one stops at the
    // selection's right edge, and each fills its line's height.
    QTest::newRow("drag over two lines") << QRectF(10, 40, 40, 50)
                                         << QList<QRect>{QRect(20, 36, 200, 24), QRect(20, 70, 30, 24)};
    // A single line is first and last at once, so it is cut at both sides of the selection, x 110
    // to 150, yet filled over its full height of 24 and not just the strip's 10.
    QTest::newRow("thin strip inside one line") << QRectF(110, 40, 40, 10)
                                                << QList<QRect>{QRect(110, 36, 40, 24)};
    QTest::newRow("whole layer") << QRectF(0, 0, 360, 200)
                                 << QList<QRect>{QRect(20, 36, 200, 24), QRect(20, 70, 140, 24),
                                                 QRect(20, 104, 120, 24)};
    // The strip covers y 61 to 69, inside the gap between the first line's end at 60 and the
    // second line's start at 70.
    QTest::newRow("between the lines") << QRectF(30, 61, 100, 8) << QList<QRect>{};
    // The point lies on "brown" (x 100 to 170, y 36 to 60), but a rectangle without area selects
    // nothing.
    QTest::newRow("zero size on a word") << QRectF(135, 48, 0, 0) << QList<QRect>{};
    QTest::newRow("empty") << QRectF() << QList<QRect>{};
}

void TestPainting::selectionFillsTheSelectedLines()
{
    QFETCH(QRectF, selection);
    QFETCH(QList<QRect>, filled);
    LayerFixture f;
    QVERIFY(f.exposed);
    const QList<testsupport::DrawnWord> words = layertest::threeLineWords();
    const QSize size = layertest::threeLineSize();
    QVERIFY(f.attach(layertest::drawWords(words, size), testsupport::tsvForWords(words, size)));
    OcrTextLayerWidget& w = *f.layer;
    Access::pixmapShow(w) = true; // the blue goes over the words

    // Taken with the same settings as the second grab, so that the selection is the only thing
    // that can differ between the two.
    const QImage plain = f.shot();
    // The rectangle is written straight into the layer, so refreshSelection() has to follow before
    // the next grab. The tests below keep the same order.
    Access::selectionRect(w) = selection;
    Access::refreshSelection(w);
    const QImage selected = f.shot();
    // The QByteArray makes this a comparison of the text; two plain char pointers would compare
    // addresses.
    if (QTest::currentDataTag() == QByteArray("drag over two lines"))
        saveScreenshot(selected, QStringLiteral("tst_painting-selection.png"));

    // Smoothed letter edges bring many shades under the blue. Each shade is blended once and
    // remembered, since blend() sets up an image and a painter on every call.
    QHash<QRgb, QRgb> blended;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QPoint p(x, y);
            const QRgb under = plain.pixel(p);
            if (!inside(filled, p)) {
                QVERIFY2(selected.pixel(p) == under, "blue outside the selected lines at ("
                             + QByteArray::number(x) + ", " + QByteArray::number(y) + ")");
                continue;
            }
            if (!blended.contains(under))
                blended.insert(under, layertest::blend(QColor(under), kSelectionBlue));
            // A difference of 1 per channel is allowed for rounding in the blend. Outside the
            // lines nothing may be painted, so the check there is exact.
            QVERIFY2(layertest::closeTo(selected.pixel(p), blended.value(under)),
                     "not blue at (" + QByteArray::number(x) + ", " + QByteArray::number(y) + "): "
                         + layertest::describe(selected.pixel(p)));
        }
    }
}

void TestPainting::selectionIsSeenOnAnyPage_data()
{
    QTest::addColumn<QColor>("paper");
    QTest::addColumn<QColor>("ink");
    QTest::newRow("black on white") << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("white on near-black") << QColor(18, 18, 18) << QColor(Qt::white);
    QTest::newRow("dark theme") << QColor(43, 43, 43) << QColor(208, 208, 208);
}

// Picks out plain paper and full ink by their colour before the selection, then measures the same
// pixels under it: the paper must change visibly and the ink must stay readable on it.
void TestPainting::selectionIsSeenOnAnyPage()
{
    QFETCH(QColor, paper);
    QFETCH(QColor, ink);
    LayerFixture f;
    QVERIFY(f.exposed);
    const QList<testsupport::DrawnWord> words = layertest::threeLineWords();
    const QSize size = layertest::threeLineSize();
    QVERIFY(f.attach(layertest::drawWords(words, size, paper, ink), testsupport::tsvForWords(words, size)));
    OcrTextLayerWidget& w = *f.layer;
    Access::pixmapShow(w) = true;
    const QImage plain = f.shot();
    Access::selectionRect(w) = QRectF(w.rect());
    Access::refreshSelection(w);
    const QImage selected = f.shot();
    if (QTest::currentDataTag() == QByteArray("white on near-black"))
        saveScreenshot(selected, QStringLiteral("tst_painting-selection-dark.png"));

    // Paper and full ink inside the selected lines, as they were and as
    // they are under the selection.
    const QList<QRect> lines = {QRect(20, 36, 200, 24), QRect(20, 70, 140, 24), QRect(20, 104, 120, 24)};
    QRgb paperUnder = 0;
    QRgb inkUnder = 0;
    int paperSeen = 0;
    int inkSeen = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (!inside(lines, QPoint(x, y)))
                continue;
            const QRgb before = plain.pixel(x, y);
            // Paper has to match exactly and ink within 4, so the half-tones at the letter edges
            // fall into neither group. They would make the contrast look lower than that of the
            // strokes.
            if (before == paper.rgb()) {
                paperUnder = selected.pixel(x, y);
                ++paperSeen;
            } else if (layertest::closeTo(before, ink.rgb(), 4)) {
                inkUnder = selected.pixel(x, y);
                ++inkSeen;
            }
        }
    }
    // If no pixel matched, the two colours would still be 0 and the checks below would judge
    // samples that were never taken.
    QVERIFY(paperSeen > 0 && inkSeen > 0);
    // On the dark theme the blue channel goes from 43 to about 110, a move of some 66 and the
    // smallest of the three rows. A weaker alpha would soon fall below 60 there.
    const int moved = testsupport::channelDistance(paperUnder, paper.rgb());
    QVERIFY2(moved >= 60, qPrintable(QStringLiteral("the selection moves the page by only %1: %2 over %3")
                                         .arg(moved)
                                         .arg(QLatin1String(layertest::describe(paperUnder)),
                                              QLatin1String(layertest::describe(paper.rgb())))));
    // The dark theme is the tightest row here too: (208, 208, 208) on (43, 43, 43) comes to about
    // 4.8 under the blue, just above the limit.
    const double contrast = contrastRatio(inkUnder, paperUnder);
    QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("text under the selection has a contrast of %1")
                                             .arg(contrast, 0, 'f', 2)));
}

void TestPainting::buttonStandsOutOnAnyPage_data()
{
    QTest::addColumn<QColor>("page");
    QTest::addColumn<bool>("textMode");
    QTest::newRow("white") << QColor(Qt::white) << false;
    QTest::newRow("near-black") << QColor(18, 18, 18) << false;
    // The colour of the button's own disc, as dark themes paint windows.
    QTest::newRow("dark grey") << QColor(0x3a, 0x3f, 0x47) << false;
    QTest::newRow("switched on, over its own blue") << QColor(0x1a, 0x73, 0xe8) << true;
}

// Grabs the layer with and without its button and compares the two along rays, so that a page in
// the disc's own colour still needs a rim that shows.
void TestPainting::buttonStandsOutOnAnyPage()
{
    QFETCH(QColor, page);
    QFETCH(bool, textMode);
    LayerFixture f;
    QVERIFY(f.exposed);
    const QSize size(300, 200);
    QVERIFY(f.attach(uniformPicture(size, page), layertest::tsvForParagraphs({QRect(200, 150, 40, 20)}, size)));
    OcrTextLayerWidget& w = *f.layer;
    // The rays below start from the fixed centre (16, 16) and rely on this rectangle.
    QCOMPARE(Access::ocrBtnRect(w), QRect(0, 0, 32, 32));
    Access::pixmapShow(w) = true;
    Access::textModeOn(w) = textMode;
    // Moves the pointer off the button, so that its plain picture is drawn and not the one for
    // hovering.
    f.pointAt(QPoint(250, 100));
    const QImage shot = f.shot();
    if (QTest::currentDataTag() == QByteArray("near-black"))
        saveScreenshot(shot.copy(0, 0, 48, 48), QStringLiteral("tst_painting-button-dark.png"));

    // All the way round, the button's edge stands out from what lies beside
    // it: along every ray from its centre, some pixel of the rim differs
    // from the page there by 60 or more in a channel.
    const QImage besides = [&] {
        // The page as the layer paints it without its button (the tint of
        // text mode included).
        Access::resultReady(w) = false;
        // Clearing the flag takes away just the button; picture and tint stay. The flag is set
        // back afterwards, so the layer is left as it was.
        QImage image = f.shot();
        Access::resultReady(w) = true;
        return image;
    }();
    const QPointF centre(16, 16);
    for (int ray = 0; ray < 32; ++ray) {
        const double angle = ray * 2 * M_PI / 32;
        int best = 0;
        // Samples the outer ring from radius 11 to 16 in quarter pixels, so no pixel of the rim is
        // stepped over. One strong pixel per ray is enough.
        for (double r = 11.0; r <= 16.0; r += 0.25) {
            const QPoint p(int(std::floor(centre.x() + r * std::cos(angle))),
                           int(std::floor(centre.y() + r * std::sin(angle))));
            // At radius 16 and angle 0 the sample falls on x = 32, one past the button's last
            // column.
            if (!QRect(0, 0, 32, 32).contains(p))
                continue;
            best = qMax(best, testsupport::channelDistance(shot.pixel(p), besides.pixel(p)));
        }
        QVERIFY2(best >= 60, qPrintable(QStringLiteral("at %1 degrees the rim differs by only %2")
                                            .arg(ray * 360 / 32)
                                            .arg(best)));
    }
}

void TestPainting::buttonPictureFollowsItsState_data()
{
    QTest::addColumn<bool>("textMode");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<QColor>("disc");
    // The disc colours of the six pictures in the resource file.
    QTest::newRow("off") << false << false << false << QColor("#3a3f47");
    QTest::newRow("off, hover") << false << false << true << QColor("#555b65");
    // The pressed picture takes precedence over hovering: here the pointer is on the button, in
    // "on, pressed" it is away, and both expect the pressed disc.
    QTest::newRow("off, pressed") << false << true << true << QColor("#24282e");
    QTest::newRow("on") << true << false << false << QColor("#1a73e8");
    QTest::newRow("on, hover") << true << false << true << QColor("#4a90f0");
    QTest::newRow("on, pressed") << true << true << false << QColor("#0f4fa8");
}

void TestPainting::buttonPictureFollowsItsState()
{
    QFETCH(bool, textMode);
    QFETCH(bool, pressed);
    QFETCH(bool, hover);
    QFETCH(QColor, disc);
    LayerFixture f;
    QVERIFY(f.exposed);
    const QSize size(300, 200);
    // A paragraph under the button keeps the text-mode tint off it.
    QVERIFY(f.attach(uniformPicture(size, Qt::white),
                     layertest::tsvForParagraphs({QRect(0, 0, 60, 60)}, size)));
    OcrTextLayerWidget& w = *f.layer;
    QCOMPARE(Access::ocrBtnRect(w), QRect(0, 0, 32, 32));
    // The pointer first: a move while the button is held would drag it.
    f.pointAt(hover ? QPoint(16, 16) : QPoint(250, 150));
    // The flags are set directly, with no mouse press, so the layer sees no click that would
    // switch text mode by itself.
    Access::textModeOn(w) = textMode;
    Access::ocrBtnPressed(w) = pressed;

    const QImage shot = f.shot();
    QVERIFY2(layertest::closeTo(shot.pixel(kButtonSample), disc.rgb(), 2),
             layertest::describe(shot.pixel(kButtonSample)) + " for " + layertest::describe(disc.rgb()));
    // Drawn inside its rectangle only.
    QCOMPARE(shot.pixel(40, 16), qRgb(255, 255, 255));
    // Both points lie 8 pixels past the button's edge and inside the paragraph, so neither a tint
    // nor the button may colour them.
    QCOMPARE(shot.pixel(16, 40), qRgb(255, 255, 255));
}

void TestPainting::buttonNeedsAResultAndTheArea_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("withWords");
    QTest::addColumn<bool>("drawn");
    // 100 x 200 is exactly the threshold area (at 96 DPI) and still drawn.
    QTest::newRow("100 x 200") << QSize(100, 200) << true << true;
    // 100 x 199 and 199 x 100 both make 19900, just below the 20000 of 100 x 200: the area
    // decides, not the length of one side.
    QTest::newRow("100 x 199") << QSize(100, 199) << true << false;
    QTest::newRow("199 x 100") << QSize(199, 100) << true << false;
    QTest::newRow("300 x 200") << QSize(300, 200) << true << true;
    QTest::newRow("300 x 200, no words") << QSize(300, 200) << false << false;
}

void TestPainting::buttonNeedsAResultAndTheArea()
{
    QFETCH(QSize, size);
    QFETCH(bool, withWords);
    QFETCH(bool, drawn);
    LayerFixture f;
    QVERIFY(f.exposed);
    const QByteArray tsv = withWords ? layertest::tsvForParagraphs({QRect(40, 60, 40, 20)}, size)
                                     : testsupport::tsvHeader();
    QVERIFY(f.attach(uniformPicture(size, Qt::white), tsv));
    // The layer takes the picture's size, so the row's size is the area that the threshold is
    // applied to.
    QCOMPARE(f.layer->size(), size);
    QCOMPARE(Access::resultReady(*f.layer), withWords);

    const QImage shot = f.shot();
    const QRgb sample = shot.pixel(kButtonSample);
    if (drawn)
        QVERIFY2(layertest::closeTo(sample, QColor("#3a3f47").rgb(), 2), layertest::describe(sample));
    else
        QCOMPARE(sample, qRgb(255, 255, 255));

    // The area is unchanged here, so the missing result alone must remove the button.
    if (withWords && drawn) {
        // The same layer without its result: no button.
        Access::resultReady(*f.layer) = false;
        QCOMPARE(f.shot().pixel(kButtonSample), qRgb(255, 255, 255));
    }
}

void TestPainting::compositionModeOnlyChangesTheSelection_data()
{
    // Destination keeps what is already painted and drops the new colour, so it is the one mode
    // here under which the selection must vanish.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("selectionShows");
    QTest::newRow("Clear") << int(QPainter::CompositionMode_Clear) << true;
    QTest::newRow("Source") << int(QPainter::CompositionMode_Source) << true;
    QTest::newRow("Plus") << int(QPainter::CompositionMode_Plus) << true;
    QTest::newRow("Destination") << int(QPainter::CompositionMode_Destination) << false;
}

void TestPainting::compositionModeOnlyChangesTheSelection()
{
    QFETCH(int, mode);
    QFETCH(bool, selectionShows);
    LayerFixture f;
    QVERIFY(f.exposed);
    const QList<testsupport::DrawnWord> words = layertest::threeLineWords();
    const QSize size = layertest::threeLineSize();
    QVERIFY(f.attach(layertest::drawWords(words, size), testsupport::tsvForWords(words, size)));
    OcrTextLayerWidget& w = *f.layer;
    // Every step of the paint draws something.
    Access::pixmapShow(w) = true;
    Access::textModeOn(w) = true;
    Access::wordFrame(w) = true;
    Access::dbgMode(w) = true;
    // Grabbed with debug mode on, as the later grabs are, so that all three contain the same
    // frames and differ only in selection and mode.
    const QImage unselected = f.shot();
    // Debug mode off while the selection is refreshed: the frame is wanted,
    // not the debug selection report.
    Access::dbgMode(w) = false;
    Access::selectionRect(w) = QRectF(10, 40, 40, 50);
    Access::refreshSelection(w);
    Access::dbgMode(w) = true;
    const QList<QRect> filled = {QRect(20, 36, 200, 24), QRect(20, 70, 30, 24)};

    // Taken before the mode is written, so it shows the selection as the layer paints it by
    // default.
    const QImage sourceOver = f.shot();
    Access::compositionMode(w) = mode;
    const QImage other = f.shot();

    const auto outside = [&](QPoint p) { return !inside(filled, p); };
    // A mode that leaked into the painting of picture, tint, frames or button would change pixels
    // out here.
    const QByteArray changed = firstDifference(sourceOver, other, outside);
    QVERIFY2(changed.isEmpty(), "changed outside the selection " + changed);
    const auto within = [&](QPoint p) { return inside(filled, p); };
    if (selectionShows) {
        QVERIFY2(!firstDifference(sourceOver, other, within).isEmpty(), "the mode changed nothing");
    } else {
        // Compared with the grab that has no selection: differing from the default mode would not
        // prove that nothing of the selection is left.
        const QByteArray seen = firstDifference(unselected, other, within);
        QVERIFY2(seen.isEmpty(), "the selection shows " + seen);
    }
}

void TestPainting::pictureIsStretchedOverTheLayer()
{
    // A layer that has never had a picture draws none, even when asked to.
    {
        LayerFixture f;
        OcrTextLayerWidget& w = *f.layer;
        w.setPixmapShow(true);
        w.resize(100, 100);
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        // Renders into an image of the test's own, without the host. The image starts out white
        // and must still be white afterwards.
        w.render(&image);
        QCOMPARE(image, uniformPicture(QSize(100, 100), Qt::white));
    }

    LayerFixture f;
    QVERIFY(f.exposed);
    const QSize size(200, 120);
    QImage picture = uniformPicture(size, Qt::red);
    // The temporary painter is destroyed at the end of this statement, so painting has ended
    // before the picture is saved. Columns 0 to 99 stay red, 100 to 199 turn blue.
    QPainter(&picture).fillRect(100, 0, 100, 120, Qt::blue);
    QVERIFY(f.attach(picture, layertest::tsvForParagraphs({QRect(120, 80, 40, 20)}, size)));
    OcrTextLayerWidget& w = *f.layer;
    QCOMPARE(f.shot().pixel(50, 60), qRgb(255, 255, 255)); // not shown yet

    w.setPixmapShow(true);
    QImage shot = f.shot();
    QCOMPARE(shot.pixel(50, 60), qRgb(255, 0, 0));
    QCOMPARE(shot.pixel(150, 60), qRgb(0, 0, 255));

    // Doubling the size moves the seam between the colours from x = 100 to x = 200. So x = 150,
    // blue above, must now be red, and (399, 239) is blue only if the picture reaches the layer's
    // last pixel.
    w.updateScaleRatio(2.0);
    QCOMPARE(w.size(), QSize(400, 240));
    shot = f.shot();
    for (const QPoint& p : {QPoint(40, 100), QPoint(150, 120), QPoint(195, 230)})
        QCOMPARE(shot.pixel(p), qRgb(255, 0, 0));
    for (const QPoint& p : {QPoint(205, 10), QPoint(350, 200), QPoint(399, 239)})
        QCOMPARE(shot.pixel(p), qRgb(0, 0, 255));
}

void TestPainting::realRecognisedPicture()
{
    LayerFixture f(testsupport::realTesseract());
    QVERIFY(f.exposed);
    QList<testsupport::DrawnWord> drawn;
    const QImage picture = testsupport::drawTextPicture(
        {QStringLiteral("Painted over a real page"), QStringLiteral("with two lines of text")},
        testsupport::testFont(QStringLiteral("DejaVu Sans"), 34), &drawn, Qt::white, Qt::black, 60);
    // This overload prepares no answer, so the text comes from the real program that the fixture
    // was made with.
    QVERIFY(f.attach(picture));
    OcrTextLayerWidget& w = *f.layer;
    QVERIFY(Access::resultReady(w));
    Access::textModeOn(w) = true;

    // The layer's own picture is not shown yet, so a word's centre is the white host even where
    // the letters are black. That makes the exact colours below possible.
    const QImage unselected = f.shot();
    Access::selectionRect(w) = QRectF(w.rect());
    Access::refreshSelection(w);
    const QImage selected = f.shot();

    // Every drawn word lies in a recognised paragraph (clear of the tint)
    // and in a selected line.
    const QRgb white = qRgb(255, 255, 255);
    const QRgb blue = layertest::blend(Qt::white, kSelectionBlue);
    for (const testsupport::DrawnWord& word : qAsConst(drawn)) {
        const QPoint c = word.box.center();
        QVERIFY2(unselected.pixel(c) == white, qPrintable(word.text + QStringLiteral(" is tinted")));
        QVERIFY2(layertest::closeTo(selected.pixel(c), blue),
                 qPrintable(word.text + QStringLiteral(" is not selected")));
    }
    // The margins far from the text: tinted, never blue.
    const QRect r = w.rect();
    // The top point is taken at half the width, since the button occupies the top left corner.
    for (const QPoint& p : {QPoint(r.width() / 2, 5), QPoint(r.right() - 5, r.bottom() - 5),
                            QPoint(5, r.bottom() - 5)}) {
        QVERIFY(unselected.pixel(p) != white);
        QCOMPARE(selected.pixel(p), unselected.pixel(p));
    }

    // Switched on last, for the screenshot only; the checks above need the white host behind the
    // words.
    Access::pixmapShow(w) = true;
    saveScreenshot(f.shot(), QStringLiteral("tst_painting-real-picture.png"));
}

QTEST_MAIN(TestPainting)
#include "tst_painting.moc"
