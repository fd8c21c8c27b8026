// The region plan and the prepared panels, on drawn screenshots: panels of
// composite layouts found where they were drawn and in reading order, one
// panel for single-background pictures, the scale factor at the edges of its
// rule, and boxes of prepared panels mapped back to the picture's pixels.

#include "common/photos.h"
#include "common/screenshots.h"
#include "common/testsupport.h"
#include "engine/panelfinder.h"
#include "engine/pictureprep.h"
#include "engine/regionplan.h"
#include "engine/textscale.h"

#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumaread;

using testsupport::Screenshot;

Q_DECLARE_METATYPE(QList<testsupport::DrawnWord>)

namespace {

QString describe(const PicturePlan& plan)
{
    QStringList parts;
    for (const Panel& p : plan.panels)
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


// A desktop of three windows over a background: a terminal (white, a black
// frame, text 3 px under its top edge), a window of another grey whose top
// edge covers the terminal's empty bottom, and a third to the right over
// the terminal's empty right side. Words are those left visible, in picture
// pixels.
enum class Backdrop { Flat, Gradient, Photo };

struct Desktop
{
    QImage image;
    QList<testsupport::DrawnWord> words;
};

Desktop drawDesktop(Backdrop backdrop, int overlap)
{
    Desktop desktop;
    desktop.image = QImage(1280, 800, QImage::Format_RGB32);
    QPainter painter(&desktop.image);
    if (backdrop == Backdrop::Flat) {
        painter.fillRect(desktop.image.rect(), QColor(59, 110, 165));
    } else if (backdrop == Backdrop::Gradient) {
        QLinearGradient gradient(0, 0, 0, 800);
        gradient.setColorAt(0, QColor(32, 64, 106));
        gradient.setColorAt(1, QColor(154, 184, 216));
        painter.fillRect(desktop.image.rect(), gradient);
    } else {
        // Soft blotches of colour, as a photo behind the windows.
        painter.fillRect(desktop.image.rect(), QColor(90, 122, 58));
        painter.setPen(Qt::NoPen);
        quint32 seed = 7;
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 8) % quint32(n));
        };
        for (int i = 0; i < 400; ++i) {
            QRadialGradient blob(next(1280), next(800), 40 + next(120));
            const QColor c(next(256), next(256), next(256), 160);
            blob.setColorAt(0, c);
            blob.setColorAt(1, QColor(c.red(), c.green(), c.blue(), 0));
            painter.setBrush(blob);
            painter.drawRect(desktop.image.rect());
        }
    }
    struct Window
    {
        QRect rect;
        QColor background;
        QString family;
        int pixelSize;
        QStringList lines;
        int margin;
    };
    const QRect terminal(24, 20, 646, 244);
    const QList<Window> windows = {
        {terminal, Qt::white, QStringLiteral("DejaVu Sans Mono"), 13,
         {QStringLiteral("Release notes for version 4.2.1 of the storage service"),
          QStringLiteral("The storage service now rotates its logs every night."),
          QStringLiteral("Uploads larger than four gigabytes are split into parts."),
          QStringLiteral("A failed mirror is retried after thirty seconds.")},
         3},
        {QRect(620, 60, 300, 190), QColor(246, 245, 244), QStringLiteral("DejaVu Sans"), 14,
         {QStringLiteral("Invoice 2291 Northwind Paid"), QStringLiteral("Invoice 2292 Blue Harbour"),
          QStringLiteral("Invoice 2293 Greenfield Sent")},
         12},
        {QRect(300, terminal.bottom() + 1 - overlap, 364, 300), QColor(239, 239, 239), QStringLiteral("DejaVu Sans"),
         13,
         {QStringLiteral("Shipping address"), QStringLiteral("Name: Ada Lovelace"),
          QStringLiteral("Street: 12 Harbour Lane"), QStringLiteral("Ready: 3 orders waiting")},
         10},
    };
    for (const Window& window : windows) {
        QList<testsupport::DrawnWord> words;
        const QImage content = testsupport::drawTextPicture(
            window.lines, testsupport::testFont(window.family, window.pixelSize), &words, window.background,
            Qt::black, window.margin, 1.5, window.rect.size());
        painter.drawImage(window.rect.topLeft(), content.copy(QRect(QPoint(0, 0), window.rect.size())));
        if (window.rect == terminal) {
            painter.setPen(Qt::black);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(terminal.adjusted(0, 0, -1, -1));
        }
        for (testsupport::DrawnWord word : words) {
            word.box.translate(window.rect.topLeft());
            desktop.words.append(word);
        }
    }
    return desktop;
}

// Whether part of box lies in a part of panel that a panel in front of it
// covers.
bool coveredIn(const Panel& panel, const QRect& box)
{
    for (const QRect& c : panel.covered) {
        if (c.intersects(box))
            return true;
    }
    return false;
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
    void noPieceCutsALineOfTextOnADesktop_data();
    void noPieceCutsALineOfTextOnADesktop();
    void aWindowsMenuBarOverAnotherWindowIsItsOwn();
    void pieceEdgesNeverCutInk_data();
    void pieceEdgesNeverCutInk();
    void selectionBarSurvivesPreparation_data();
    void selectionBarSurvivesPreparation();
    void guttersAreWideForTheirText_data();
    void guttersAreWideForTheirText();
    void touchingWindowsAreTwoPanels_data();
    void touchingWindowsAreTwoPanels();
    void aLineOnePixelAboveACutReadsRight();
    void everyBandHoldsAFewLines_data();
    void everyBandHoldsAFewLines();
    void desktopsOfWindowsAreScreenshots_data();
    void desktopsOfWindowsAreScreenshots();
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
    // Panels of the same polarity and another colour inside another: each
    // message bubble is read on its own, in order.
    QTest::newRow("chat bubbles, light on light") << QStringLiteral("small_10px_chat_liberationserif");
}

void TestRegionPlan::findsThePanelsOfCompositeLayouts()
{
    QFETCH(QString, name);
    const Screenshot shot = testsupport::screenshotCase(name);
    QVERIFY(!shot.image.isNull());
    QImage picture = shot.image;
    if (shot.oneBit)
        picture = picture.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    const PicturePlan plan = planPicture(picture, 1);
    const QString found = describe(plan);
    QCOMPARE(plan.pictureSize, shot.image.size());

    for (const QRect& drawn : shot.panels) {
        bool surrounds = false;
        for (const QRect& other : shot.panels)
            surrounds = surrounds || (other != drawn && drawn.contains(other));
        // A drawn panel under 48 px high or wide (a one-line bubble, a
        // button) is read with the panel around it.
        if (surrounds || drawn.height() < 48 || drawn.width() < 48)
            continue;
        bool matched = false;
        for (const Panel& panel : plan.panels) {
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

    // Every word lies whole in one panel of its own background (and in no
    // part of it that another panel covers), and reading the panels in plan
    // order reads the words in drawn order.
    int previous = 0;
    for (const testsupport::DrawnWord& word : shot.words) {
        int holder = -1;
        for (int i = 0; i < plan.panels.size(); ++i) {
            const Panel& panel = plan.panels.at(i);
            bool covered = false;
            for (const QRect& c : panel.covered)
                covered = covered || c.intersects(word.box);
            if (panel.rect.contains(word.box) && !covered) {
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
    const PicturePlan plan = planPicture(picture, 1);
    QCOMPARE(plan.panels.size(), 1);
    const Panel& panel = plan.panels.first();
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
    QTest::newRow("full HD of small text: 1.5x fits the budget") << 10 << QSize(1920, 1080) << 1.5;
    QTest::newRow("larger: the step that fits") << 10 << QSize(2000, 1200) << 1.25;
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
    PicturePlan plan = planPicture(shot.image, 1);
    QCOMPARE(plan.panels.size(), 2);
    Panel& panel = plan.panels[panelIndex];
    panel.factor = factor;
    const PreparedPiece prepared = preparePiece(shot.image, panel, Piece{panel.rect, false});
    QVERIFY(!prepared.isPicture);
    // The panel, scaled, inside the prepared piece: half a line of margin
    // on the sides that lie inside the picture, none at its edges.
    const QRectF content = prepared.toPicture.inverted().mapRect(QRectF(panel.rect));
    QVERIFY(qAbs(content.width() - qRound(panel.rect.width() * factor)) < 0.01);
    QVERIFY(qAbs(content.height() - qRound(panel.rect.height() * factor)) < 0.01);
    const double margins[4] = {content.left(), content.top(), prepared.image.width() - content.right(),
                               prepared.image.height() - content.bottom()};
    const bool inside[4] = {panel.rect.left() > 0, panel.rect.top() > 0,
                            panel.rect.right() < shot.image.width() - 1,
                            panel.rect.bottom() < shot.image.height() - 1};
    for (int side = 0; side < 4; ++side) {
        if (inside[side])
            QVERIFY2(margins[side] >= panel.textHeight * factor / 2, qPrintable(QString::number(side)));
        else
            QVERIFY2(qAbs(margins[side]) < 0.01, qPrintable(QString::number(side)));
    }
    QVERIFY(prepared.image.format() == QImage::Format_RGB32);
    // Dark text on light, whichever the panel's own colours, margin included.
    QVERIFY(qGray(prepared.image.pixel(1, 1)) >= 128);
    QVERIFY(qGray(prepared.image.pixel(prepared.image.width() - 2, prepared.image.height() - 2)) >= 128);

    // The corner pixels of the prepared panel lie in the panel's corner
    // pixels.
    const QPointF first = prepared.mapToPicture(content.topLeft() + QPointF(0.5, 0.5));
    QCOMPARE(QPoint(int(first.x()), int(first.y())), panel.rect.topLeft());
    const QPointF last = prepared.mapToPicture(content.bottomRight() - QPointF(0.5, 0.5));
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
    const PicturePlan plan = planPicture(picture, 1);
    QCOMPARE(plan.panels.size(), 1);
    QCOMPARE(plan.panels.first().pieces.size(), 1);
    const PreparedPiece prepared = preparePiece(picture, plan.panels.first(), plan.panels.first().pieces.first());
    QVERIFY(prepared.isPicture);
    QCOMPARE(prepared.image.cacheKey(), picture.cacheKey());
    QVERIFY(prepared.toPicture.isIdentity());
    QCOMPARE(prepared.mapToPicture(QRect(10, 20, 30, 40)), QRect(10, 20, 30, 40));
}

void TestRegionPlan::otherPanelsInsideTheCropAreMasked()
{
    // A plan whose panels overlap (a window inside its desktop's
    // rectangle): the desktop's prepared picture shows no window.
    const Screenshot shot = testsupport::screenshotCase(QStringLiteral("composite_window_on_dark"));
    Panel desktop;
    desktop.rect = shot.image.rect();
    desktop.background = QColor(shot.image.pixel(0, 0));
    desktop.dark = true;
    const QRect window = shot.panels.at(1);
    desktop.covered = {window};

    const PreparedPiece prepared = preparePiece(shot.image, desktop, Piece{desktop.rect, false});
    const int margin = 0; // the whole picture: no side lies inside it
    const int negative = 255 - qGray(desktop.background.rgb());
    for (const QPoint& p : {window.topLeft(), window.center(), window.bottomRight()})
        QCOMPARE(QColor(prepared.image.pixel(p + QPoint(margin, margin))), QColor(negative, negative, negative));
    // The desktop's own labels stay.
    QVERIFY(!inkBox(prepared.image, QRect(margin, margin, 400, 40), negative).isEmpty());
}


void TestRegionPlan::noPieceCutsALineOfTextOnADesktop_data()
{
    QTest::addColumn<int>("backdrop");
    QTest::addColumn<int>("overlap");
    // A window over the bottom of a terminal cut the terminal at the
    // window's left edge, through every line; on a gradient the windows
    // were not told apart at all.
    const QList<QPair<Backdrop, const char*>> backdrops = {
        {Backdrop::Flat, "flat"}, {Backdrop::Gradient, "gradient"}, {Backdrop::Photo, "photo"}};
    for (const auto& b : backdrops) {
        QTest::addRow("%s, 18 px over the terminal", b.second) << int(b.first) << 18;
        QTest::addRow("%s, 60 px over the terminal", b.second) << int(b.first) << 60;
    }
}

void TestRegionPlan::noPieceCutsALineOfTextOnADesktop()
{
    QFETCH(int, backdrop);
    QFETCH(int, overlap);
    const Desktop desktop = drawDesktop(Backdrop(backdrop), overlap);
    const PicturePlan plan = planPicture(desktop.image, 8);
    const QString found = describe(plan);
    QCOMPARE(plan.panels.size(), 3);
    for (const testsupport::DrawnWord& word : desktop.words) {
        int holders = 0;
        for (const Panel& panel : plan.panels) {
            for (const Piece& piece : panel.pieces) {
                if (coveredIn(panel, word.box))
                    continue; // another window lies over it there
                if (piece.rect.contains(word.box)) {
                    ++holders;
                    continue;
                }
                QVERIFY2(!piece.rect.intersects(word.box),
                         qPrintable(QStringLiteral("\"%1\" cut by the piece %2,%3 %4x%5 of %6")
                                        .arg(word.text)
                                        .arg(piece.rect.x())
                                        .arg(piece.rect.y())
                                        .arg(piece.rect.width())
                                        .arg(piece.rect.height())
                                        .arg(found)));
            }
        }
        QVERIFY2(holders == 1, qPrintable(QStringLiteral("\"%1\" in %2 pieces of %3").arg(word.text).arg(holders).arg(found)));
    }
}

void TestRegionPlan::aWindowsMenuBarOverAnotherWindowIsItsOwn()
{
    // A window whose menu bar (its own colour, under a rule) lies over the
    // bottom of a terminal on a gradient: the menu bar went to the terminal,
    // read as its last line, and the window grew over the gradient beside
    // it.
    QImage desktop(1280, 800, QImage::Format_RGB32);
    QPainter painter(&desktop);
    QLinearGradient gradient(0, 0, 0, 800);
    gradient.setColorAt(0, QColor(32, 64, 106));
    gradient.setColorAt(1, QColor(154, 184, 216));
    painter.fillRect(desktop.rect(), gradient);
    const QFont mono = testsupport::testFont(QStringLiteral("DejaVu Sans Mono"), 13);
    const QFont sans = testsupport::testFont(QStringLiteral("DejaVu Sans"), 13);
    const QRect terminal(24, 20, 646, 244);
    const QImage text = testsupport::drawTextPicture(
        {QStringLiteral("Release notes for version 4.2.1 of the storage service"),
         QStringLiteral("Uploads larger than four gigabytes are split into parts.")},
        mono, nullptr, Qt::white, Qt::black, 4, 1.5, terminal.size());
    painter.drawImage(terminal.topLeft(), text.copy(QRect(QPoint(0, 0), terminal.size())));
    const QRect window(300, terminal.bottom() + 1 - 20, 364, 400);
    const QColor grey(239, 239, 239);
    painter.fillRect(window, grey);
    QList<testsupport::DrawnWord> menu;
    const QImage menuBar = testsupport::drawTextPicture({QStringLiteral("File Edit View Tools Help")}, sans, &menu,
                                                        grey, Qt::black, 3, 1.2, QSize(window.width(), 20));
    painter.drawImage(window.topLeft(), menuBar.copy(0, 0, window.width(), 20));
    painter.fillRect(QRect(window.left(), window.top() + 20, window.width(), 1), QColor(214, 214, 214));
    const QImage body = testsupport::drawTextPicture(
        {QStringLiteral("Shipping address"), QStringLiteral("Name: Ada Lovelace"),
         QStringLiteral("Street: 12 Harbour Lane"), QStringLiteral("Ready: 3 orders waiting")},
        sans, nullptr, grey, Qt::black, 10, 1.8, QSize(window.width(), window.height() - 21));
    painter.drawImage(window.topLeft() + QPoint(0, 21), body.copy(0, 0, window.width(), window.height() - 21));
    painter.end();

    const PicturePlan plan = planPicture(desktop, 8);
    const QString found = describe(plan);
    for (testsupport::DrawnWord word : menu) {
        word.box.translate(window.topLeft());
        int holders = 0;
        for (const Panel& panel : plan.panels) {
            if (!panel.rect.intersects(word.box) || coveredIn(panel, word.box))
                continue;
            ++holders;
            QVERIFY2(window.contains(panel.rect),
                     qPrintable(QStringLiteral("\"%1\" read with the panel %2,%3 %4x%5 of %6")
                                    .arg(word.text)
                                    .arg(panel.rect.x())
                                    .arg(panel.rect.y())
                                    .arg(panel.rect.width())
                                    .arg(panel.rect.height())
                                    .arg(found)));
        }
        QVERIFY2(holders == 1, qPrintable(word.text + QStringLiteral(" in ") + found));
    }
}

void TestRegionPlan::pieceEdgesNeverCutInk_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("maxParts");
    QTest::newRow("desktop of overlapping windows") << drawDesktop(Backdrop::Gradient, 18).image << 8;
    // Full-HD pages sliced into bands, light on dark too, their gaps between
    // lines a little over half a line.
    const QFont serif = testsupport::testFont(QStringLiteral("Liberation Serif"), 20);
    const QStringList lines = testsupport::fittingLines(5, serif, 1840, 30);
    QTest::newRow("dense page")
        << testsupport::drawTextPicture(lines, serif, nullptr, Qt::white, Qt::black, 40, 1.6, QSize(1920, 1080))
        << 8;
    QTest::newRow("dark dense page")
        << testsupport::drawTextPicture(lines, serif, nullptr, QColor(18, 18, 18), QColor(220, 220, 220), 40, 1.7,
                                        QSize(1920, 1080))
        << 14;
}

void TestRegionPlan::pieceEdgesNeverCutInk()
{
    QFETCH(QImage, picture);
    QFETCH(int, maxParts);
    const PicturePlan plan = planPicture(picture, maxParts);
    int pieces = 0;
    for (const Panel& panel : plan.panels) {
        QVERIFY(panel.textHeight > 0);
        for (const Piece& piece : panel.pieces) {
            ++pieces;
            // In the picture: a cut inside the panel keeps a quarter of a
            // line height from the ink on either side.
            const int keep = panel.textHeight / 4;
            const int background = qGray(panel.background.rgb());
            for (const bool top : {true, false}) {
                const int edge = top ? piece.rect.top() : piece.rect.bottom();
                if (edge == (top ? panel.rect.top() : panel.rect.bottom()))
                    continue;
                const QRect strip = top ? QRect(piece.rect.left(), edge, piece.rect.width(), keep)
                                        : QRect(piece.rect.left(), edge - keep + 1, piece.rect.width(), keep);
                QVERIFY2(inkBox(picture, strip, background).isEmpty() || keep == 0,
                         qPrintable(QStringLiteral("ink at the cut %1 of %2").arg(edge).arg(describe(plan))));
            }
            // As Tesseract reads it: half a line of background between the
            // ink and every side that lies inside the picture.
            const PreparedPiece prepared = preparePiece(picture, panel, piece);
            if (prepared.isPicture)
                continue;
            const QRgb corner = prepared.image.pixel(0, 0);
            const QRect ink = inkBox(prepared.image, prepared.image.rect(), qGray(corner));
            QVERIFY(!ink.isEmpty());
            const double half = panel.textHeight * panel.factor / 2;
            const QRectF content = prepared.toPicture.inverted().mapRect(QRectF(piece.rect));
            if (piece.rect.top() > 0)
                QVERIFY2(ink.top() - content.top() >= 0 && ink.top() >= half, qPrintable(describe(plan)));
            if (piece.rect.bottom() < picture.height() - 1)
                QVERIFY2(prepared.image.height() - 1 - ink.bottom() >= half, qPrintable(describe(plan)));
            if (piece.rect.left() > 0)
                QVERIFY2(ink.left() >= half, qPrintable(describe(plan)));
            if (piece.rect.right() < picture.width() - 1)
                QVERIFY2(prepared.image.width() - 1 - ink.right() >= half, qPrintable(describe(plan)));
        }
    }
    QVERIFY(pieces > 1);
}

void TestRegionPlan::selectionBarSurvivesPreparation_data()
{
    QTest::addColumn<QColor>("page");
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<QColor>("bar");
    QTest::addColumn<bool>("grid");
    // Lists whose selected row is a coloured bar of white text, dark and
    // light: in a light list Tesseract lost the row as it is.
    const QColor dark(45, 45, 48);
    const QColor light(225, 225, 225);
    QTest::newRow("dark list, blue bar") << dark << light << QColor(42, 130, 218) << false;
    QTest::newRow("dark list, green bar") << dark << light << QColor(46, 160, 67) << false;
    QTest::newRow("dark list, red bar") << dark << light << QColor(200, 40, 40) << false;
    QTest::newRow("light list, blue bar") << QColor(Qt::white) << QColor(Qt::black) << QColor(53, 132, 228) << false;
    QTest::newRow("light grey list, dark blue bar") << QColor(239, 239, 239) << QColor(30, 30, 30)
                                                    << QColor(48, 96, 160) << false;
    // A dark table with a grid: the selected row's cells, each too short to
    // be a bar, are one.
    QTest::newRow("dark gridded table, blue bar") << dark << light << QColor(42, 130, 218) << true;
}

void TestRegionPlan::selectionBarSurvivesPreparation()
{
    QFETCH(QColor, page);
    QFETCH(QColor, ink);
    QFETCH(QColor, bar);
    QFETCH(bool, grid);
    const QFont font = testsupport::testFont(QStringLiteral("DejaVu Sans"), 15);
    const QString selected = grid ? QStringLiteral("Sent") : QStringLiteral("Sent messages");
    const QStringList rows = {QStringLiteral("Inbox"), QStringLiteral("Drafts"), selected, QStringLiteral("Archive"),
                              QStringLiteral("Receipts")};
    QList<testsupport::DrawnWord> words;
    QImage list = testsupport::drawTextPicture(rows, font, &words, page, ink, 20, 1.8, QSize(420, 0));
    // The third row selected: its bar, and its words drawn again in white.
    QRect row;
    for (const testsupport::DrawnWord& w : words) {
        if (w.line == 2)
            row |= w.box;
    }
    const QRect barRect(0, row.top() - 6, list.width(), row.height() + 12);
    {
        QPainter painter(&list);
        painter.fillRect(barRect, bar);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QImage white = testsupport::drawTextPicture(rows, font, nullptr, bar, Qt::white, 20, 1.8,
                                                          QSize(420, list.height()));
        painter.drawImage(barRect.topLeft(), white.copy(barRect));
        // Grid lines down the whole table, cells 80 px wide: under three
        // times the bar's height.
        for (int x = 0; grid && x < list.width(); x += 80)
            painter.fillRect(QRect(x, 0, 1, list.height()), QColor(90, 90, 94));
    }
    const PicturePlan plan = planPicture(list, 1);
    QCOMPARE(plan.panels.size(), 1);
    const Panel& panel = plan.panels.first();
    QCOMPARE(panel.dark, qGray(page.rgb()) < 128);
    // The piece that holds the selected row (in a light list the bar is
    // read as a piece of its own).
    const Piece* holder = nullptr;
    for (const Piece& piece : panel.pieces) {
        if (piece.rect.contains(barRect.intersected(list.rect())))
            holder = &piece;
    }
    QVERIFY2(holder, qPrintable(describe(plan)));
    const PreparedPiece prepared = preparePiece(list, panel, *holder);
    QVERIFY(!prepared.isPicture);
    // Grey, the bar on the page's own grey: a light row of dark text, as
    // the rest.
    const QTransform toPrepared = prepared.toPicture.inverted();
    const QRect preparedRow = toPrepared.mapRect(QRectF(row)).toAlignedRect();
    const QRgb barPixel = prepared.image.pixel(toPrepared.map(QPointF(barRect.right() - 2, barRect.center().y())).toPoint());
    QCOMPARE(qRed(barPixel), qGreen(barPixel));
    QCOMPARE(qGreen(barPixel), qBlue(barPixel));
    QVERIFY2(qGray(barPixel) >= 128, qPrintable(QString::number(qGray(barPixel))));
    const QRect rowInk = inkBox(prepared.image, preparedRow.adjusted(-2, -2, 2, 2), qGray(barPixel));
    QVERIFY(!rowInk.isEmpty());

    // Tesseract reads the selected row with the others.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("piece.bmp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(encodePiece(prepared.image));
    file.close();
    const testsupport::ProgramRun run = testsupport::runRealTesseract({path, QStringLiteral("-")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(selected), qPrintable(run.out));
}

void TestRegionPlan::touchingWindowsAreTwoPanels_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("titleBar");
    // Two windows of one background side by side, their frames touching:
    // taken for one background cut by a rule, they were one panel, and
    // Tesseract read their lines across both.
    QTest::newRow("1 px frames") << 1 << 0;
    QTest::newRow("1 px frames, title bars") << 1 << 24;
    QTest::newRow("4 px frames, title bars") << 4 << 24;
}

void TestRegionPlan::touchingWindowsAreTwoPanels()
{
    QFETCH(int, frame);
    QFETCH(int, titleBar);
    QImage desktop(1280, 600, QImage::Format_RGB32);
    desktop.fill(QColor(59, 110, 165));
    const QFont font = testsupport::testFont(QStringLiteral("DejaVu Sans"), 15);
    const QList<QStringList> texts = {
        {QStringLiteral("Harbour master notes"), QStringLiteral("The north pier closes at dusk."),
         QStringLiteral("Pilots board at the outer buoy."), QStringLiteral("Fuel is sold until noon.")},
        {QStringLiteral("Ferry timetable"), QStringLiteral("Morning crossings leave at seven."),
         QStringLiteral("The late boat waits for the train."), QStringLiteral("Bicycles travel free.")}};
    QList<QRect> windows;
    QList<testsupport::DrawnWord> words;
    QPainter painter(&desktop);
    for (int i = 0; i < 2; ++i) {
        const QRect window(60 + i * 520, 80, 520, 420);
        windows.append(window);
        painter.fillRect(window, QColor(120, 120, 120));
        const QRect title(window.left() + frame, window.top() + frame, window.width() - 2 * frame, titleBar);
        if (titleBar > 0)
            painter.fillRect(title, QColor(210, 210, 210));
        const QRect content = QRect(QPoint(title.left(), title.bottom() + 1),
                                    QPoint(window.right() - frame, window.bottom() - frame));
        QList<testsupport::DrawnWord> drawn;
        const QImage text = testsupport::drawTextPicture(texts.at(i), font, &drawn, Qt::white, Qt::black, 14, 1.6,
                                                         content.size());
        painter.drawImage(content.topLeft(), text.copy(QRect(QPoint(0, 0), content.size())));
        for (testsupport::DrawnWord w : drawn) {
            w.box.translate(content.topLeft());
            words.append(w);
        }
    }
    painter.end();
    const PicturePlan plan = planPicture(desktop, 8);
    const QString found = describe(plan);
    QCOMPARE(plan.panels.size(), 2);
    // Each window's words in its own panel, the left window's first.
    for (const testsupport::DrawnWord& word : words) {
        const int window = windows.at(0).contains(word.box) ? 0 : 1;
        QVERIFY2(plan.panels.at(window).rect.contains(word.box), qPrintable(word.text + QStringLiteral(" in ") + found));
        QVERIFY2(!plan.panels.at(1 - window).rect.intersects(word.box),
                 qPrintable(word.text + QStringLiteral(" in ") + found));
    }
}

void TestRegionPlan::guttersAreWideForTheirText_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("gutter");
    QTest::addColumn<bool>("wideSpace");
    QTest::addColumn<int>("columns");
    // Gutters under 3 line heights but many word spaces wide: a news page
    // of 11 px text had its columns joined into lines across them.
    QTest::newRow("11 px text, 24 px gutter") << QStringLiteral("DejaVu Sans") << 11 << 24 << false << 2;
    QTest::newRow("13 px text, 30 px gutter") << QStringLiteral("Liberation Serif") << 13 << 30 << false << 2;
    QTest::newRow("16 px text, 40 px gutter") << QStringLiteral("DejaVu Sans") << 16 << 40 << false << 2;
    // A space twice as wide as the others in the same place on every line
    // (a double space in monospaced text) splits no line.
    QTest::newRow("11 px monospaced, double spaces") << QStringLiteral("DejaVu Sans Mono") << 11 << 0 << true << 1;
    QTest::newRow("12 px monospaced, double spaces") << QStringLiteral("DejaVu Sans Mono") << 12 << 0 << true << 1;
}

void TestRegionPlan::guttersAreWideForTheirText()
{
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(int, gutter);
    QFETCH(bool, wideSpace);
    QFETCH(int, columns);
    const QFont font = testsupport::testFont(family, pixelSize);
    const int columnWidth = 560;
    const int lineCount = 36;
    QStringList left = testsupport::fittingLines(3, font, columnWidth, lineCount);
    QStringList right = testsupport::fittingLines(4, font, columnWidth, lineCount);
    int split = 0; // where the gutter or the wide space begins
    QImage page;
    if (wideSpace) {
        // Each line: words of the same number of letters, a double space,
        // more words: the double space lies at the same place on every line.
        QStringList lines;
        for (int i = 0; i < lineCount; ++i)
            lines.append(QStringLiteral("%1 %2  %3 %4")
                             .arg(left.at(i).left(9).leftJustified(9, QLatin1Char('x')),
                                  right.at(i).left(9).leftJustified(9, QLatin1Char('x')),
                                  left.at(i).mid(10, 12).leftJustified(12, QLatin1Char('x')),
                                  right.at(i).mid(10, 12).leftJustified(12, QLatin1Char('x'))));
        page = testsupport::drawTextPicture(lines, font, nullptr, Qt::white, Qt::black, 40, 1.5);
        split = 40 + QFontMetrics(font).horizontalAdvance(lines.first().left(19));
    } else {
        const QImage a = testsupport::drawTextPicture(left, font, nullptr, Qt::white, Qt::black, 0, 1.5);
        const QImage b = testsupport::drawTextPicture(right, font, nullptr, Qt::white, Qt::black, 0, 1.5);
        const int inkRight = inkBox(a, a.rect(), 255).right();
        page = QImage(40 + inkRight + 1 + gutter + b.width() + 40, 80 + qMax(a.height(), b.height()),
                      QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.drawImage(40, 40, a.copy(0, 0, inkRight + 1, a.height()));
        painter.drawImage(40 + inkRight + 1 + gutter, 40, b);
        split = 40 + inkRight + 1;
    }
    const PicturePlan plan = planPicture(page, 8);
    const QString found = describe(plan);
    QCOMPARE(plan.panels.size(), 1);
    const Panel& panel = plan.panels.first();
    QVERIFY2(panel.pieces.size() > 1, qPrintable(found));
    // Two columns: every piece on one side of the gutter, both sides read;
    // one: every piece across the whole width, cut only between lines.
    QSet<bool> sides;
    for (const Piece& piece : panel.pieces) {
        const bool leftSide = piece.rect.right() < split + qMax(1, gutter);
        if (columns == 2) {
            QVERIFY2(piece.rect.right() < split + gutter || piece.rect.left() >= split,
                     qPrintable(QStringLiteral("piece %1,%2 %3x%4 across the gutter at %5 of %6")
                                    .arg(piece.rect.x())
                                    .arg(piece.rect.y())
                                    .arg(piece.rect.width())
                                    .arg(piece.rect.height())
                                    .arg(split)
                                    .arg(found)));
            sides.insert(leftSide);
        } else {
            QCOMPARE(piece.rect.left(), 0);
            QCOMPARE(piece.rect.width(), page.width());
        }
    }
    if (columns == 2)
        QCOMPARE(sides.size(), 2);
}

void TestRegionPlan::aLineOnePixelAboveACutReadsRight()
{
    // A piece whose bottom edge lies one pixel under a line of light text
    // on dark: cut there bare, Tesseract garbled the line; with its margin
    // of background it reads right.
    const QFont serif = testsupport::testFont(QStringLiteral("Liberation Serif"), 20);
    const QStringList lines = testsupport::fittingLines(11, serif, 1200, 8);
    QList<testsupport::DrawnWord> words;
    const QImage page = testsupport::drawTextPicture(lines, serif, &words, QColor(18, 18, 18),
                                                     QColor(220, 220, 220), 40, 1.25, QSize(1280, 0));
    const PicturePlan plan = planPicture(page, 1);
    QCOMPARE(plan.panels.size(), 1);
    const Panel& panel = plan.panels.first();
    QRect fourth;
    QStringList expected;
    for (const testsupport::DrawnWord& w : words) {
        if (w.line == 3) {
            fourth |= w.box;
            expected.append(w.text);
        }
    }
    const Piece piece{QRect(0, 0, page.width(), fourth.bottom() + 2), false};
    const PreparedPiece prepared = preparePiece(page, panel, piece);
    QVERIFY(prepared.image.height() - prepared.toPicture.inverted().map(QPointF(0, fourth.bottom() + 1)).y()
            >= panel.textHeight * panel.factor / 2);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("piece.bmp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(encodePiece(prepared.image));
    file.close();
    const testsupport::ProgramRun run = testsupport::runRealTesseract({path, QStringLiteral("-")});
    QCOMPARE(run.exitCode, 0);
    const QStringList read = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(read.size() >= 4);
    QCOMPARE(read.last().simplified(), expected.join(QLatin1Char(' ')));
}

void TestRegionPlan::everyBandHoldsAFewLines_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QList<testsupport::DrawnWord>>("words");
    QTest::addColumn<int>("minPieces");
    QTest::addColumn<int>("maxPieces");
    QTest::addColumn<bool>("even"); // lines of one size: bands of as many lines
    const QFont serif = testsupport::testFont(QStringLiteral("Liberation Serif"), 20);

    // A title over a body whose lines lie too close to be cut between: the
    // only wide gap is under the title. Cut there, a band of one line read
    // worse (a form's rows, a terminal's title bar).
    QList<testsupport::DrawnWord> titleWords;
    QList<testsupport::DrawnWord> bodyWords;
    const QImage title =
        testsupport::drawTextPicture({QStringLiteral("Settings and more")}, serif, &titleWords, Qt::white,
                                     Qt::black, 40, 1.2, QSize(1920, 0));
    const QImage body = testsupport::drawTextPicture(testsupport::fittingLines(3, serif, 1840, 9), serif,
                                                     &bodyWords, Qt::white, Qt::black, 0, 1.25, QSize(1840, 0));
    QImage titled(1920, title.height() + body.height() + 40, QImage::Format_RGB32);
    titled.fill(Qt::white);
    {
        QPainter painter(&titled);
        painter.drawImage(0, 0, title);
        painter.drawImage(40, title.height(), body);
    }
    QList<testsupport::DrawnWord> titledWords = titleWords;
    for (testsupport::DrawnWord w : qAsConst(bodyWords)) {
        w.box.translate(40, title.height());
        w.line += 1;
        titledWords.append(w);
    }
    QTest::newRow("title over tight lines") << titled << titledWords << 1 << 1 << false;

    // Rows far apart, each gap wide enough to cut.
    QList<testsupport::DrawnWord> rowWords;
    const QImage rows = testsupport::drawTextPicture(testsupport::fittingLines(4, serif, 1200, 9), serif,
                                                     &rowWords, Qt::white, Qt::black, 40, 2.4, QSize(1280, 0));
    QTest::newRow("rows far apart") << rows << rowWords << 2 << 3 << true;

    // A panel the program reads whole is not cut for a warm recogniser
    // either, though its lines would allow it: a table or a form read in
    // bands lost its layout.
    QList<testsupport::DrawnWord> smallWords;
    const QImage small = testsupport::drawTextPicture(testsupport::fittingLines(6, serif, 620, 20), serif,
                                                      &smallWords, Qt::white, Qt::black, 40, 1.6, QSize(700, 0));
    QVERIFY(qint64(small.width()) * small.height() < kMinCutPixels);
    QTest::newRow("small panel") << small << smallWords << 1 << 1 << true;

    // A full-HD page of 30 lines, the most pieces a page gets, and the same
    // lines with wide margins above and below: the pieces are read side by
    // side, and the one with the most lines sets the time.
    QList<testsupport::DrawnWord> pageWords;
    const QImage page = testsupport::drawTextPicture(testsupport::fittingLines(5, serif, 1840, 30), serif,
                                                     &pageWords, Qt::white, Qt::black, 40, 1.6, QSize(1920, 1080));
    QTest::newRow("dense page") << page << pageWords << 7 << 7 << true;
    QList<testsupport::DrawnWord> marginWords;
    const QImage margins = testsupport::drawTextPicture(testsupport::fittingLines(5, serif, 1840, 24), serif,
                                                        &marginWords, Qt::white, Qt::black, 200, 1.6,
                                                        QSize(1920, 1400));
    QTest::newRow("wide margins") << margins << marginWords << 6 << 6 << true;
}

void TestRegionPlan::everyBandHoldsAFewLines()
{
    QFETCH(QImage, picture);
    QFETCH(QList<testsupport::DrawnWord>, words);
    QFETCH(int, minPieces);
    QFETCH(int, maxPieces);
    QFETCH(bool, even);
    // Cut as finely as a warm recogniser's pieces on 15 cores are.
    const PicturePlan plan = planPicture(picture, 14, kWarmPiecePixels);
    QCOMPARE(plan.panels.size(), 1);
    const QList<Piece>& pieces = plan.panels.first().pieces;
    QVERIFY2(pieces.size() >= minPieces && pieces.size() <= maxPieces,
             qPrintable(QStringLiteral("%1 pieces: %2").arg(pieces.size()).arg(describe(plan))));
    int fewest = INT_MAX;
    int most = 0;
    for (const Piece& piece : pieces) {
        QSet<int> lines;
        for (const testsupport::DrawnWord& w : qAsConst(words)) {
            if (piece.rect.contains(w.box.center()))
                lines.insert(w.line);
        }
        // Tesseract's layout analysis needs a few lines around each one.
        QVERIFY2(lines.size() >= 4, qPrintable(describe(plan)));
        fewest = qMin(fewest, int(lines.size()));
        most = qMax(most, int(lines.size()));
    }
    if (even)
        QVERIFY2(most - fewest <= 1, qPrintable(QStringLiteral("bands of %1 to %2 lines").arg(fewest).arg(most)));
}

void TestRegionPlan::desktopsOfWindowsAreScreenshots_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<bool>("windows");
    // Windows over a gradient or a photo were taken for a photographed page
    // and turned upside down; a screenshot of windows goes on as it is.
    QTest::newRow("windows over a flat desktop") << drawDesktop(Backdrop::Flat, 18).image << true;
    QTest::newRow("windows over a gradient") << drawDesktop(Backdrop::Gradient, 18).image << true;
    QTest::newRow("windows over a photo") << drawDesktop(Backdrop::Photo, 18).image << true;
    QTest::newRow("one page") << testsupport::screenshotCase(QStringLiteral("page_fullhd_dense")).image << false;
    // A camera's photo of a page on a desk, as a JPEG: its paper between the
    // lines came apart into scraps of flat colour, taken for windows, and
    // the photo was read neither straightened nor evened out.
    QList<testsupport::DrawnWord> words;
    const QImage page = testsupport::drawPhotoPage(8, QStringLiteral("Liberation Serif"), 44, QSize(2200, 2800), &words);
    const testsupport::PhotoLook look = testsupport::cameraOnADesk();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    testsupport::photographPage(page, words, look).image.save(&buffer, "JPG", 90);
    QTest::newRow("a camera's photo of a page") << QImage::fromData(jpeg, "JPG") << false;
}

void TestRegionPlan::desktopsOfWindowsAreScreenshots()
{
    QFETCH(QImage, picture);
    QFETCH(bool, windows);
    QCOMPARE(showsWindows(picture), windows);
}

QTEST_MAIN(TestRegionPlan)
#include "tst_regionplan.moc"
