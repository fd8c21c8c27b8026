// Display updates from the host: scale, position, the picture switch and
// the debug panel switch, and which of them repaint.
#include "common/layeraccess.h"
#include "common/testsupport.h"
#include "layerfixture.h"
#include "pipeline/ocrlogic.h"
#include "plugin/ocrtextlayerwidget.h"

#include <QEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace lumaread;

using A = OcrTextLayerWidgetTestAccess;
using namespace layerfixture;

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
    Q_OBJECT
public:
    // The watched widget is also the parent, so the counter is destroyed together with it and
    // needs no delete of its own.
    explicit PaintCounter(QWidget* widget)
        : QObject(widget)
    {
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    // Returning false lets the event travel on to the widget, so counting doesn't change what is
    // painted. The comparison adds 1 for a paint event and 0 for the rest.
    bool eventFilter(QObject*, QEvent* e) override
    {
        count += e->type() == QEvent::Paint;
        return false;
    }
};

// The fixture base supplies the layer, its host and the spy on its reports; the tests here read
// and set the layer's private state through A.
class TestDisplay : public QObject, private layerfixture::LayerUnderTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scaleResizesAndMovesTheButton();
    void scaleBeforeAnyAttachOnlyStoresTheRatio();
    void scaleIgnoresRatiosThatAreNotPositive_data();
    void scaleIgnoresRatiosThatAreNotPositive();
    void selectionKeepsItsWordsAcrossAScaleChange();
    void updatePos_data();
    void updatePos();
    void updatePosWithoutParentOnlyMoves();
    void setPixmapShowDoesNotRepaint();
    void updatePixmapChangesNothing_data();
    void updatePixmapChangesNothing();
    void setDbgPanelShowWithoutToolBarOnlyStoresTheFlag();

private:
    // Attaches a plain picture of size over the shown host and waits for
    // the (wordless) recognition to report.
    void attachPicture(const QSize& size);
    // Lets pending paints happen, then starts counting afresh.
    void settle();

    // Belongs to the layer, so it may be used between init and the end of that layer's life, and
    // init makes a new one for the next test.
    PaintCounter* paints = nullptr;
    // Path of the picture the layer is attached to, filled by attachPicture or by
    // attachPreparedPage.
    QString picture;
};

// Qt Test runs this before each test function and again for each data row, so no row inherits the
// scale, selection or flags of another. The counter comes second because it needs the layer that
// setUpLayer creates.
void TestDisplay::init()
{
    QVERIFY(setUpLayer(QSize(1400, 900)));
    paints = new PaintCounter(layer);
}

void TestDisplay::cleanup()
{
    QVERIFY(tearDownLayer());
}

// The host has to be exposed before the attach, or the layer would have no window on screen to
// paint into. Waiting for the first report leaves reports at one, the number later checks compare
// with to show that no further recognition reported.
void TestDisplay::attachPicture(const QSize& size)
{
    picture = savePicture(path(QStringLiteral("a.png")), size);
    QVERIFY(!picture.isEmpty());
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    layer->attach(host.get(), picture, QPoint(0, 0));
    QVERIFY(testsupport::waitForSignals(*reports, 1));
    QVERIFY(layer->isVisible());
}

// Gives up after 50 rounds of 100 ms, about five seconds, and resets the count even if paints were
// still arriving.
void TestDisplay::settle()
{
    // Until a tenth of a second passes without a paint (a slow machine may
    // still be painting the first show).
    for (int i = 0; i < 50; ++i) {
        const int seen = paints->count;
        QTest::qWait(100);
        if (paints->count == seen)
            break;
    }
    paints->count = 0;
}

// Sizes follow from the picture's raw size, not from the size shown before: 1001 wide at 0.5 gives
// 501, and 1.0 must give 1001 again, where doubling 501 would give 1002. The button's corner
// scales with the picture while its 32 by 32 size stays.
void TestDisplay::scaleResizesAndMovesTheButton()
{
    attachPicture(QSize(1001, 600));
    QCOMPARE(layer->size(), QSize(1001, 600));
    // A known place away from the origin, since a corner at (0, 0) would look the same at any
    // scale.
    A::ocrBtnRect(*layer) = QRect(QPoint(100, 60), QSize(32, 32));

    layer->updateScaleRatio(0.5);
    // 500.5 rounds up.
    QCOMPARE(layer->size(), QSize(501, 300));
    QCOMPARE(A::ocrBtnRect(*layer), QRect(QPoint(50, 30), QSize(32, 32)));
    QCOMPARE(A::ocrLogic(*layer)->currentTransform(), QTransform::fromScale(0.5, 0.5));
    QCOMPARE(A::scaleRatio(*layer), 0.5);
    // raw_size keeps describing the unscaled picture whatever the ratio.
    QCOMPARE(layer->property("raw_size").toSize(), QSize(1001, 600));

    layer->updateScaleRatio(1.0);
    QCOMPARE(layer->size(), QSize(1001, 600));
    QCOMPARE(A::ocrBtnRect(*layer), QRect(QPoint(100, 60), QSize(32, 32)));
    QCOMPARE(A::ocrLogic(*layer)->currentTransform(), QTransform());

    layer->updateScaleRatio(2.0);
    QCOMPARE(layer->size(), QSize(2002, 1200));
    QCOMPARE(A::ocrBtnRect(*layer), QRect(QPoint(200, 120), QSize(32, 32)));
    // Still the one report from the attach: three scale changes caused no new one.
    QCOMPARE(reports->count(), 1);
}

void TestDisplay::scaleBeforeAnyAttachOnlyStoresTheRatio()
{
    const QSize size = layer->size();
    const QRect button = A::ocrBtnRect(*layer);
    // A selection that is not empty, so that scaling it by mistake would show, as (20, 20, 80,
    // 40).
    A::selectionRect(*layer) = QRectF(10, 10, 40, 20);
    layer->updateScaleRatio(2.0);
    QCOMPARE(A::scaleRatio(*layer), 2.0);
    // Without an attach there is no recognition object that could take a transform, so the call
    // has to cope with null.
    QVERIFY(!A::ocrLogic(*layer));
    QCOMPARE(layer->size(), size);
    QCOMPARE(A::ocrBtnRect(*layer), button);
    QCOMPARE(A::selectionRect(*layer), QRectF(10, 10, 40, 20));
    QVERIFY(layer->isHidden());
    QVERIFY(!layer->property("raw_size").isValid());

    // The first recognition starts at the picture's own size, untransformed.
    attachPicture(QSize(400, 300));
    // The stored 2.0 is not applied by the attach: the layer is 400 by 300, not 800 by 600, and
    // the ratio is still 2.0 afterwards.
    QCOMPARE(layer->size(), QSize(400, 300));
    QCOMPARE(A::ocrLogic(*layer)->currentTransform(), QTransform());
    QCOMPARE(A::scaleRatio(*layer), 2.0);
}

// Infinity is in the list although it is greater than zero, and NaN because it compares false with
// any number, so a plain test for ratio <= 0 would let both through.
void TestDisplay::scaleIgnoresRatiosThatAreNotPositive_data()
{
    QTest::addColumn<double>("ratio");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative zero") << -0.0;
    QTest::newRow("negative") << -1.5;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
}

// A good ratio of 0.5 is set first. The state then differs from the initial 1.0, so a bad ratio
// that reset the layer would be noticed as well as one that was applied.
void TestDisplay::scaleIgnoresRatiosThatAreNotPositive()
{
    QFETCH(double, ratio);
    attachPicture(QSize(400, 300));
    A::ocrBtnRect(*layer) = QRect(QPoint(100, 60), QSize(32, 32));
    A::selectionRect(*layer) = QRectF(20, 40, 100, 50);
    layer->updateScaleRatio(0.5);
    const QRectF selection = A::selectionRect(*layer);
    QCOMPARE(selection, QRectF(10, 20, 50, 25));

    layer->updateScaleRatio(ratio);
    QCOMPARE(A::scaleRatio(*layer), 0.5);
    QCOMPARE(layer->size(), QSize(200, 150));
    QCOMPARE(A::ocrBtnRect(*layer), QRect(QPoint(50, 30), QSize(32, 32)));
    QCOMPARE(A::selectionRect(*layer), selection);
    QCOMPARE(A::ocrLogic(*layer)->currentTransform(), QTransform::fromScale(0.5, 0.5));

    // Nothing was corrupted for the next good ratio either.
    layer->updateScaleRatio(1.0);
    // The old ratio is part of the way back from 0.5 to 1.0: the selection (10, 20, 50, 25)
    // doubles to (20, 40, 100, 50), which fails if the bad ratio had been stored or multiplied in.
    QCOMPARE(layer->size(), QSize(400, 300));
    QCOMPARE(A::selectionRect(*layer), QRectF(20, 40, 100, 50));
    QCOMPARE(A::ocrBtnRect(*layer), QRect(QPoint(100, 60), QSize(32, 32)));
}

// Scales the selection and the recognised boxes together and checks that the same words stay
// selected. The word list counts across lines from 0, so index 1 is "selections" and index 6 is
// "place".
void TestDisplay::selectionKeepsItsWordsAcrossAScaleChange()
{
    QList<testsupport::DrawnWord> words;
    const QImage image = attachPreparedPage(
        {QStringLiteral("Zoomed selections keep"), QStringLiteral("their words in place"),
         QStringLiteral("at every scale")},
        &words, &picture);
    QVERIFY(!image.isNull());
    QVERIFY(A::resultReady(*layer));
    OcrLogic* logic = A::ocrLogic(*layer);

    // From the middle of "selections" to the end of "place": two lines.
    const QRect from = words.at(1).box;
    const QRect to = words.at(6).box;
    QCOMPARE(words.at(6).text, QStringLiteral("place"));
    // The two corners act as the start and end of running text: the second line is taken from its
    // first word, "their", although the rectangle begins at the middle of "selections".
    const QRectF selection(QPointF(from.center().x(), from.top()), QPointF(to.right(), to.bottom()));
    QVERIFY(selection.isValid());
    A::selectionRect(*layer) = selection;
    const QList<QRectF> before = logic->selectionRects(selection, 0);
    QCOMPARE(before.size(), 2);
    const QString textBefore = logic->textInRect(selection, 0);
    // The beginning of the text is left open, because it depends on how much of "selections" lies
    // right of the middle.
    QVERIFY2(textBefore.endsWith(QLatin1String(" keep\ntheir words in place")), qPrintable(textBefore));

    layer->updateScaleRatio(2.0);
    // The scale is about the layer's top left corner, so position and size both double.
    const QRectF doubled(selection.topLeft() * 2, selection.size() * 2);
    QCOMPARE(A::selectionRect(*layer), doubled);
    // The logic expects rectangles at the current scale, hence the layer's own updated selection
    // is passed and not the one from before.
    const QList<QRectF> after = logic->selectionRects(A::selectionRect(*layer), 0);
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(after.at(i), QRectF(before.at(i).topLeft() * 2, before.at(i).size() * 2));
    QCOMPARE(logic->textInRect(A::selectionRect(*layer), 0), textBefore);

    layer->updateScaleRatio(1.0);
    QCOMPARE(A::selectionRect(*layer), selection);
}

// With the layer at (30, 40) and an offset of (100, 60), the host passes (130, 100), and the
// button must end at (100, 60) inside the layer. A dragged button ignores the host's position, so
// its row expects the old corner whatever the offset.
void TestDisplay::updatePos_data()
{
    QTest::addColumn<QPoint>("pos");         // the layer's new position in the host
    QTest::addColumn<QPoint>("buttonOffset"); // the host's button position, relative to pos
    QTest::addColumn<bool>("dragged");
    QTest::addColumn<QPoint>("expectedButton");
    QTest::addColumn<int>("expectedRepaint"); // 1 yes, 0 no, -1 not judged (the layer moved)

    const QPoint here(0, 0);
    const QPoint button(100, 60);
    QTest::newRow("nothing changed") << here << button << false << button << 0;
    QTest::newRow("host moves the button") << here << QPoint(140, 90) << false << QPoint(140, 90) << 1;
    QTest::newRow("button was dragged") << here << QPoint(140, 90) << true << button << 0;
    QTest::newRow("layer moves, button with it") << QPoint(30, 40) << button << false << button << -1;
    QTest::newRow("layer moves after a drag") << QPoint(30, 40) << QPoint(5, 5) << true << button << -1;
}

void TestDisplay::updatePos()
{
    QFETCH(QPoint, pos);
    QFETCH(QPoint, buttonOffset);
    QFETCH(bool, dragged);
    QFETCH(QPoint, expectedButton);
    QFETCH(int, expectedRepaint);
    attachPicture(QSize(600, 400));
    A::ocrBtnRect(*layer) = QRect(QPoint(100, 60), QSize(32, 32));
    // Setting the flag directly stands in for a real drag with the mouse.
    A::ocrBtnMoved(*layer) = dragged;
    settle();

    // Both arguments are in the host's coordinates; the button's offset is added to pos here, and
    // the layer has to subtract it again.
    layer->updatePos(pos, pos + buttonOffset);
    QCOMPARE(layer->pos(), pos);
    QCOMPARE(A::ocrBtnRect(*layer), QRect(expectedButton, QSize(32, 32)));
    // The drag outlives the update: a host that reports positions repeatedly must not win the
    // button back.
    QCOMPARE(A::ocrBtnMoved(*layer), dragged);
    // A requested repaint arrives later through the event loop, so the count means nothing until
    // events have run for a while.
    QTest::qWait(100);
    if (expectedRepaint >= 0)
        QCOMPARE(paints->count > 0, expectedRepaint == 1);
}

// A layer that isn't attached still moves, but the button stays; with a host it would have gone to
// (170, 160), which is (200, 200) less (30, 40).
void TestDisplay::updatePosWithoutParentOnlyMoves()
{
    const QRect button = A::ocrBtnRect(*layer);
    layer->updatePos(QPoint(30, 40), QPoint(200, 200));
    QCOMPARE(layer->pos(), QPoint(30, 40));
    QCOMPARE(A::ocrBtnRect(*layer), button);
}

void TestDisplay::setPixmapShowDoesNotRepaint()
{
    attachPicture(QSize(600, 400));
    settle();
    layer->setPixmapShow(true);
    QVERIFY(A::pixmapShow(*layer));
    QTest::qWait(100);
    QCOMPARE(paints->count, 0);
    // The counter does see a repaint asked for by something else.
    layer->update();
    QTRY_VERIFY(paints->count > 0);
}

void TestDisplay::updatePixmapChangesNothing_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("the same picture") << "same";
    QTest::newRow("another picture") << "other";
    QTest::newRow("a null picture") << "null";
}

void TestDisplay::updatePixmapChangesNothing()
{
    QFETCH(QString, which);
    attachPicture(QSize(600, 400));
    A::selectionRect(*layer) = QRectF(5, 6, 70, 80);
    settle();

    // The null row matches neither branch and keeps this empty pixmap.
    QPixmap given;
    if (which == QLatin1String("same"))
        given = QPixmap(picture);
    else if (which == QLatin1String("other"))
        given = QPixmap(savePicture(path(QStringLiteral("b.png")), QSize(300, 300)));
    // Guards the other two rows: a picture that failed to load would be null and quietly turn them
    // into the null case.
    QCOMPARE(given.isNull(), which == QLatin1String("null"));

    // The cache key tells whether the stored pixmap was replaced or altered, without comparing
    // pixels.
    const qint64 pixmapKey = A::pixmap(*layer).cacheKey();
    const QRect geometry = layer->geometry();
    const QString key = A::requestKey(*layer);
    const QMap<QString, QString> pending = A::pendingRequests(*layer);
    const bool ready = A::resultReady(*layer);
    const QRect button = A::ocrBtnRect(*layer);
    layer->updatePixmap(given);
    QCOMPARE(A::pixmap(*layer).cacheKey(), pixmapKey);
    QCOMPARE(layer->geometry(), geometry);
    QCOMPARE(A::requestKey(*layer), key);
    QCOMPARE(A::pendingRequests(*layer), pending);
    QCOMPARE(A::resultReady(*layer), ready);
    QCOMPARE(A::ocrBtnRect(*layer), button);
    QCOMPARE(A::selectionRect(*layer), QRectF(5, 6, 70, 80));
    QCOMPARE(A::attachedPath(*layer), picture);
    QCOMPARE(A::scaleRatio(*layer), 1.0);
    QVERIFY(!A::pixmapShow(*layer));
    QVERIFY(layer->isVisible());
    QTest::qWait(100);
    QCOMPARE(paints->count, 0);
    // Together with the unchanged request key and pending requests, this shows that no new
    // recognition was started or reported.
    QCOMPARE(reports->count(), 1);
}

void TestDisplay::setDbgPanelShowWithoutToolBarOnlyStoresTheFlag()
{
    attachPicture(QSize(600, 400));
    // Taken before the switch, so that a tool bar or panel created by it would show up as an extra
    // child.
    const QObjectList children = layer->children();
    settle();
    layer->setDbgPanelShow(true);
    QVERIFY(A::dbgPanelShow(*layer));
    QVERIFY(!A::dbgToolBar(*layer));
    QCOMPARE(layer->children(), children);
    QTest::qWait(100);
    QCOMPARE(paints->count, 0);
    layer->setDbgPanelShow(false);
    QVERIFY(!A::dbgPanelShow(*layer));
}

// The moc output is included below because both Q_OBJECT classes are defined in this source file
// and not in a header.
QTEST_MAIN(TestDisplay)
#include "tst_display.moc"
