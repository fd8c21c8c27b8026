// The region plan and the prepared panels, on drawn screenshots: panels of
// composite layouts found where they were drawn and in reading order, one
// panel for single-background pictures, the scale factor at the edges of its
// rule, and boxes of prepared panels mapped back to the picture's pixels.

#include "common/screenshots.h"
#include "common/testsupport.h"
#include "engine/pictureprep.h"
#include "engine/regionplan.h"

#include <QPainter>
#include <QtTest>

using namespace lumaread;

using testsupport::Screenshot;

namespace {

QString describe(const RegionPlan& plan)
{
    QStringList parts;
    for (const RegionPanel& p : plan.panels)
        parts.append(QStringLiteral("[%1,%2 %3x%4 %5 h%6 x%7]")
                         .arg(p.rect.x())
                         .arg(p.rect.y())
                         .arg(p.rect.width())
                         .arg(p.rect.height())
                         .arg(p.dark ? QStringLiteral("dark") : QStringLiteral("light"))
                         .arg(p.textHeight)
                         .arg(p.factor));
    return parts.join(QLatin1Char(' '));
}

bool nearlyEqual(const QRect& a, const QRect& b, int tolerance)
{
    return qAbs(a.left() - b.left()) <= tolerance && qAbs(a.top() - b.top()) <= tolerance
           && qAbs(a.right() - b.right()) <= tolerance && qAbs(a.bottom() - b.bottom()) <= tolerance;
}

bool isDark(const QImage& image, const QRect& panel)
{
    return qGray(image.pixel(panel.topLeft() + QPoint(2, 2))) < 128;
}

// The bounding box of the pixels inside area whose grey differs from the
// background's by more than half the most any pixel there does: the ink of
// a word drawn there, at any scale and in either polarity.
QRect inkBox(const QImage& image, const QRect& area, int background)
{
    const QRect a = area.intersected(image.rect());
    int most = 0;
    for (int y = a.top(); y <= a.bottom(); ++y) {
        for (int x = a.left(); x <= a.right(); ++x)
            most = qMax(most, qAbs(qGray(image.pixel(x, y)) - background));
    }
    QRect box;
    for (int y = a.top(); y <= a.bottom(); ++y) {
        for (int x = a.left(); x <= a.right(); ++x) {
            if (2 * qAbs(qGray(image.pixel(x, y)) - background) > most)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

class TestRegionPlan : public QObject
{
    Q_OBJECT

private slots:
    void findsThePanelsOfCompositeLayouts_data();
    void findsThePanelsOfCompositeLayouts();
    void singleBackgroundPicturesAreOnePanel_data();
    void singleBackgroundPicturesAreOnePanel();
    void factorRuleAtItsEdges_data();
    void factorRuleAtItsEdges();
    void textHeightDecidesScaling_data();
    void textHeightDecidesScaling();
    void preparedBoxesMapBackToThePicture_data();
    void preparedBoxesMapBackToThePicture();
    void untouchedPanelIsThePictureItself();
    void otherPanelsInsideTheCropAreMasked();
};

void TestRegionPlan::findsThePanelsOfCompositeLayouts_data()
{
    QTest::addColumn<QString>("name");
    // Drawn panels that surround no other panel are found exactly.
    QTest::newRow("light window on a dark desktop") << QStringLiteral("composite_window_on_dark");
    QTest::newRow("dark sidebar beside a light page") << QStringLiteral("composite_sidebar_page");
    QTest::newRow("dark code panel inside a light page") << QStringLiteral("composite_code_panel");
    QTest::newRow("white terminal on black, 1 bit")
        << QStringLiteral("composite_terminal_on_black_1bit");
    QTest::newRow("dark terminal on a light desktop") << QStringLiteral("composite_dark_terminal");
}

void TestRegionPlan::findsThePanelsOfCompositeLayouts()
{
    QFETCH(QString, name);
    const Screenshot shot = testsupport::screenshotCase(name);
    QVERIFY(!shot.image.isNull());
    QImage picture = shot.image;
    if (shot.oneBit)
        picture = picture.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    const RegionPlan plan = planRegions(picture);
    const QString found = describe(plan);
    QCOMPARE(plan.pictureSize, shot.image.size());

    for (const QRect& drawn : shot.panels) {
        bool surrounds = false;
        for (const QRect& other : shot.panels)
            surrounds = surrounds || (other != drawn && drawn.contains(other));
        if (surrounds)
            continue;
        bool matched = false;
        for (const RegionPanel& panel : plan.panels) {
            if (nearlyEqual(panel.rect, drawn, 1)) {
                matched = true;
                QVERIFY2(panel.dark == isDark(shot.image, drawn), qPrintable(found));
            }
        }
        QVERIFY2(matched, qPrintable(QStringLiteral("drawn panel %1,%2 %3x%4 not in %5")
                                         .arg(drawn.x())
                                         .arg(drawn.y())
                                         .arg(drawn.width())
                                         .arg(drawn.height())
                                         .arg(found)));
    }

    // Every word lies whole in one panel of its own background, and
    // reading the panels in plan order reads the words in drawn order.
    int previous = 0;
    for (const testsupport::DrawnWord& word : shot.words) {
        int holder = -1;
        for (int i = 0; i < plan.panels.size(); ++i) {
            if (plan.panels.at(i).rect.contains(word.box)) {
                QVERIFY2(holder < 0, qPrintable(word.text + QStringLiteral(" in two panels: ") + found));
                holder = i;
            }
        }
        QVERIFY2(holder >= 0, qPrintable(word.text + QStringLiteral(" cut by the panels ") + found));
        QVERIFY2(holder >= previous,
                 qPrintable(word.text + QStringLiteral(" read out of order in ") + found));
        previous = holder;
    }
}

void TestRegionPlan::singleBackgroundPicturesAreOnePanel_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("scaled");

    const auto shot = [](const char* name) { return testsupport::screenshotCase(QLatin1String(name)).image; };
    QTest::newRow("13 px black on white") << shot("small_13px_black_on_white_liberationserif") << false << true;
    QTest::newRow("10 px light on dark") << shot("small_10px_light_on_dark_dejavusansmono") << true << true;
    QTest::newRow("16 px white on blue") << shot("small_16px_white_on_blue_carlito") << true << false;
    QTest::newRow("chat bubbles, light on light") << shot("small_10px_chat_liberationserif") << false << true;
    QTest::newRow("36 px grey on white") << shot("large_36px_grey_on_white_liberationserif") << false << false;
    QTest::newRow("dense full-HD page") << shot("page_fullhd_dense") << false << false;

    QImage label = testsupport::drawTextPicture({QStringLiteral("Save")},
                                                testsupport::testFont(QStringLiteral("DejaVu Sans"), 12),
                                                nullptr, QColor(QRgb(0x202020)), Qt::white, 6, 1.0);
    QTest::newRow("small dark label") << label << true << true;
    QImage blank(640, 400, QImage::Format_RGB32);
    blank.fill(QColor(QRgb(0xf0f0f0)));
    QTest::newRow("no text at all") << blank << false << false;
}

void TestRegionPlan::singleBackgroundPicturesAreOnePanel()
{
    QFETCH(QImage, picture);
    QFETCH(bool, dark);
    QFETCH(bool, scaled);
    const RegionPlan plan = planRegions(picture);
    QCOMPARE(plan.panels.size(), 1);
    const RegionPanel& panel = plan.panels.first();
    QCOMPARE(panel.rect, picture.rect());
    QCOMPARE(panel.dark, dark);
    QCOMPARE(panel.background.rgb(), picture.pixel(0, 0));
    QVERIFY2((panel.factor > 1.0) == scaled, qPrintable(describe(plan)));
}

void TestRegionPlan::factorRuleAtItsEdges_data()
{
    QTest::addColumn<int>("textHeight");
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<double>("factor");

    const QSize window(600, 400);
    QTest::newRow("no text seen") << 0 << window << 1.0;
    QTest::newRow("9 px lines: at most 3x") << 9 << window << 3.0;
    QTest::newRow("10 px lines") << 10 << window << 2.75;
    QTest::newRow("12 px lines") << 12 << window << 2.25;
    QTest::newRow("13 px lines: the last scaled") << 13 << window << 2.0;
    QTest::newRow("14 px lines: as they are") << 14 << window << 1.0;
    QTest::newRow("16 px lines") << 16 << window << 1.0;
    QTest::newRow("40 px lines") << 40 << window << 1.0;
    QTest::newRow("full HD of small text: 2x fits the budget") << 10 << QSize(1920, 1080) << 2.0;
    QTest::newRow("larger: the step that fits") << 10 << QSize(2000, 1200) << 1.75;
    QTest::newRow("4K of small text: never below 1") << 10 << QSize(3840, 2160) << 1.0;
    QTest::newRow("8K of small text: never below 1") << 10 << QSize(7680, 4320) << 1.0;
}

void TestRegionPlan::factorRuleAtItsEdges()
{
    QFETCH(int, textHeight);
    QFETCH(QSize, panel);
    QFETCH(double, factor);
    QCOMPARE(scaleFactorFor(textHeight, panel), factor);
}

void TestRegionPlan::textHeightDecidesScaling_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("scaled");
    // The estimate and the rule together: UI text of 12 px is scaled in
    // every face, text of 16 px (dialogs and menus) and 20 px (the dense
    // page's) in none.
    for (const char* family : {"DejaVu Sans", "Liberation Sans", "Liberation Serif", "Carlito",
                               "DejaVu Sans Mono"}) {
        QTest::addRow("%s 12 px", family) << QString::fromLatin1(family) << 12 << true;
        QTest::addRow("%s 16 px", family) << QString::fromLatin1(family) << 16 << false;
        QTest::addRow("%s 20 px", family) << QString::fromLatin1(family) << 20 << false;
    }
}

void TestRegionPlan::textHeightDecidesScaling()
{
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(bool, scaled);
    const QFont font = testsupport::testFont(family, pixelSize);
    const QStringList lines = testsupport::fittingLines(3, font, 560, 6);
    const QImage picture = testsupport::drawTextPicture(lines, font, nullptr, Qt::white, Qt::black,
                                                        20, 1.5, QSize(600, 0));
    const int height = estimateTextHeight(picture, picture.rect(), Qt::white);
    QVERIFY(height > pixelSize / 2);
    QVERIFY2((scaleFactorFor(height, picture.size()) > 1.0) == scaled,
             qPrintable(QStringLiteral("estimated %1 px").arg(height)));
}

void TestRegionPlan::preparedBoxesMapBackToThePicture_data()
{
    QTest::addColumn<int>("panelIndex");
    QTest::addColumn<double>("factor");
    // The sidebar layout: the dark sidebar (inverted) and the light page
    // beside it (offset 220 px).
    QTest::newRow("dark sidebar 1x") << 0 << 1.0;
    QTest::newRow("dark sidebar 2x") << 0 << 2.0;
    QTest::newRow("dark sidebar 2.75x") << 0 << 2.75;
    QTest::newRow("light page 1x") << 1 << 1.0;
    QTest::newRow("light page 2x") << 1 << 2.0;
    QTest::newRow("light page 2.25x") << 1 << 2.25;
}

void TestRegionPlan::preparedBoxesMapBackToThePicture()
{
    QFETCH(int, panelIndex);
    QFETCH(double, factor);
    const Screenshot shot = testsupport::screenshotCase(QStringLiteral("composite_sidebar_page"));
    RegionPlan plan = planRegions(shot.image);
    QCOMPARE(plan.panels.size(), 2);
    RegionPanel& panel = plan.panels[panelIndex];
    panel.factor = factor;
    const PreparedPicture prepared = preparePanel(shot.image, plan, panelIndex);
    QCOMPARE(prepared.panelRect, panel.rect);
    QCOMPARE(prepared.inverted, panel.dark);
    QCOMPARE(prepared.image.size(),
             QSize(qRound(panel.rect.width() * factor), qRound(panel.rect.height() * factor)));
    QVERIFY(prepared.image.format() == QImage::Format_RGB32);
    // Dark text on light, whichever the panel's own colours.
    QVERIFY(qGray(prepared.image.pixel(1, 1)) >= 128);

    // The corner pixels of the prepared picture lie in the panel's corner
    // pixels.
    const QPointF first = prepared.mapToPicture(QPointF(0.5, 0.5));
    QCOMPARE(QPoint(int(first.x()), int(first.y())), panel.rect.topLeft());
    const QPointF last = prepared.mapToPicture(
        QPointF(prepared.image.width() - 0.5, prepared.image.height() - 0.5));
    QCOMPARE(QPoint(int(last.x()), int(last.y())), panel.rect.bottomRight());

    int words = 0;
    for (const testsupport::DrawnWord& word : shot.words) {
        if (!panel.rect.contains(word.box))
            continue;
        ++words;
        const int background = qGray(panel.background.rgb());
        const QRect ink = inkBox(shot.image, word.box, background);
        QVERIFY(!ink.isEmpty());
        // Where the word went in the prepared picture, found in its pixels.
        const QRect search = prepared.toPicture.inverted()
                                 .mapRect(QRectF(ink))
                                 .toAlignedRect()
                                 .adjusted(-2, -2, 2, 2);
        const QRect preparedInk =
            inkBox(prepared.image, search, panel.dark ? 255 - background : background);
        const QRect back = prepared.mapToPicture(preparedInk);
        QVERIFY2(nearlyEqual(back, ink, 1),
                 qPrintable(QStringLiteral("%1: drawn %2,%3 %4x%5, mapped back %6,%7 %8x%9")
                                .arg(word.text)
                                .arg(ink.x())
                                .arg(ink.y())
                                .arg(ink.width())
                                .arg(ink.height())
                                .arg(back.x())
                                .arg(back.y())
                                .arg(back.width())
                                .arg(back.height())));
    }
    QVERIFY(words >= 8);
}

void TestRegionPlan::untouchedPanelIsThePictureItself()
{
    // One light panel of large text: Tesseract must read exactly the
    // picture it read before there was a plan.
    const QImage picture =
        testsupport::screenshotCase(QStringLiteral("large_36px_grey_on_white_liberationserif")).image;
    const RegionPlan plan = planRegions(picture);
    QCOMPARE(plan.panels.size(), 1);
    const PreparedPicture prepared = preparePanel(picture, plan, 0);
    QCOMPARE(prepared.image.cacheKey(), picture.cacheKey());
    QVERIFY(prepared.toPicture.isIdentity());
    QCOMPARE(prepared.mapToPicture(QRect(10, 20, 30, 40)), QRect(10, 20, 30, 40));
}

void TestRegionPlan::otherPanelsInsideTheCropAreMasked()
{
    // A plan whose panels overlap (a window inside its desktop's
    // rectangle): the desktop's prepared picture shows no window.
    const Screenshot shot = testsupport::screenshotCase(QStringLiteral("composite_window_on_dark"));
    RegionPlan plan;
    plan.pictureSize = shot.image.size();
    RegionPanel desktop;
    desktop.rect = shot.image.rect();
    desktop.background = QColor(shot.image.pixel(0, 0));
    desktop.dark = true;
    RegionPanel window;
    window.rect = shot.panels.at(1);
    window.background = Qt::white;
    plan.panels = {desktop, window};

    const PreparedPicture prepared = preparePanel(shot.image, plan, 0);
    QVERIFY(prepared.inverted);
    const QColor inverted = QColor(QRgb(~desktop.background.rgb() | 0xff000000u));
    for (const QPoint& p : {window.rect.topLeft(), window.rect.center(), window.rect.bottomRight()})
        QCOMPARE(QColor(prepared.image.pixel(p)), inverted);
    // The desktop's own labels stay.
    QVERIFY(!inkBox(prepared.image, QRect(0, 0, 400, 40), qGray(inverted.rgb())).isEmpty());
}

QTEST_MAIN(TestRegionPlan)
#include "tst_regionplan.moc"
