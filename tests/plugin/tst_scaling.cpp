// The text layer at the screen's device pixel ratio. This test runs at 1 and
// again at 1.5 and 2 (QT_SCALE_FACTOR, see tests/CMakeLists.txt): Qt 6 scales
// by the ratio always, Qt 5 when asked. The button, its area threshold, the
// selection and the copied text are in logical pixels and the same at every
// ratio; the grab shows them at logical pixels times the ratio.
#include "tst_interaction_helper.h"

#include <QScreen>
#include <QtTest>

using layertest::Access;
using layertest::LayerFixture;

namespace {

QImage uniformPicture(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// The bounding box of the pixels where two grabs of the same size differ.
QRect changedBox(const QImage& a, const QImage& b)
{
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

QRect scaled(const QRect& r, double factor)
{
    return QRect(qRound(r.x() * factor), qRound(r.y() * factor), qRound(r.width() * factor),
                 qRound(r.height() * factor));
}

} // namespace

class TestScaling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void buttonCoversItsLogicalRectangle();
    void buttonAreaThresholdInLogicalPixels_data();
    void buttonAreaThresholdInLogicalPixels();
    void dragSelectsInLogicalPixels_data();
    void dragSelectsInLogicalPixels();

private:
    double ratio = 1.0;
};

void TestScaling::initTestCase()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    ratio = factor.isEmpty() ? 1.0 : factor.toDouble();
    QCOMPARE(screen->devicePixelRatio(), ratio);
    QCOMPARE(screen->logicalDotsPerInchX(), 96.0);
}

void TestScaling::buttonCoversItsLogicalRectangle()
{
    LayerFixture f;
    QVERIFY(f.exposed);
    const QSize size(300, 200);
    QVERIFY(f.attach(uniformPicture(size), layertest::tsvForParagraphs({QRect(200, 120, 60, 40)}, size)));
    OcrTextLayerWidget& w = *f.layer;
    QCOMPARE(Access::ocrBtnRect(w), QRect(0, 0, 32, 32));

    const QImage withButton = f.shot();
    QCOMPARE(withButton.size(), scaled(QRect(QPoint(), size), ratio).size());
    Access::resultReady(w) = false; // no result, no button
    const QImage without = f.shot();
    // The disc reaches within a thirty-second of the picture's edges.
    const QRect button = changedBox(withButton, without);
    const QRect device = scaled(Access::ocrBtnRect(w), ratio);
    QVERIFY2(device.contains(button), qPrintable(QStringLiteral("button drawn over %1,%2 %3x%4")
                                                     .arg(button.x())
                                                     .arg(button.y())
                                                     .arg(button.width())
                                                     .arg(button.height())));
    QVERIFY(button.width() >= device.width() * 0.9);
    QVERIFY(button.height() >= device.height() * 0.9);
}

void TestScaling::buttonAreaThresholdInLogicalPixels_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<bool>("active");
    // 100 x 200 is exactly the threshold area at 96 DPI: drawn, but a press
    // on it goes to what lies below. In device pixels every row is larger.
    QTest::newRow("100 x 199") << QSize(100, 199) << false << false;
    QTest::newRow("100 x 200") << QSize(100, 200) << true << false;
    QTest::newRow("100 x 201") << QSize(100, 201) << true << true;
}

void TestScaling::buttonAreaThresholdInLogicalPixels()
{
    QFETCH(QSize, size);
    QFETCH(bool, drawn);
    QFETCH(bool, active);
    LayerFixture f;
    QVERIFY(f.exposed);
    QVERIFY(f.attach(uniformPicture(size), layertest::tsvForParagraphs({QRect(40, 120, 40, 20)}, size)));
    OcrTextLayerWidget& w = *f.layer;
    QCOMPARE(w.size(), size);
    QCOMPARE(Access::isButtonActive(w), active);
    const QImage shot = f.shot();
    Access::resultReady(w) = false;
    QCOMPARE(!changedBox(shot, f.shot()).isEmpty(), drawn);
}

void TestScaling::dragSelectsInLogicalPixels_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<QList<QRect>>("filled");
    QTest::addColumn<QString>("text");
    // Points and rectangles at zoom 1, in the three-line layout: lines
    // (20, 36, 200, 24), (20, 70, 140, 24), (20, 104, 120, 24). Every
    // coordinate is even, so that it is a whole device pixel at 1.5 too.
    const QList<QRect> twoLines{QRect(20, 36, 200, 24), QRect(20, 70, 30, 24)};
    QTest::newRow("over two lines") << 1.0 << QPoint(50, 40) << QPoint(10, 90) << QRectF(10, 40, 40, 50)
                                    << twoLines << QStringLiteral("Quick brown fox\njum");
    QTest::newRow("inside one word") << 1.0 << QPoint(110, 40) << QPoint(150, 50)
                                     << QRectF(110, 40, 40, 10) << QList<QRect>{QRect(110, 36, 40, 24)}
                                     << QStringLiteral("brow");
    QTest::newRow("over two lines at 200 %") << 2.0 << QPoint(50, 40) << QPoint(10, 90)
                                             << QRectF(10, 40, 40, 50) << twoLines
                                             << QStringLiteral("Quick brown fox\njum");
}

void TestScaling::dragSelectsInLogicalPixels()
{
    QFETCH(double, zoom);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QRectF, selection);
    QFETCH(QList<QRect>, filled);
    QFETCH(QString, text);
    LayerFixture f;
    QVERIFY(f.exposed);
    const QList<testsupport::DrawnWord> words = layertest::threeLineWords();
    const QSize size = layertest::threeLineSize();
    QVERIFY(f.attach(layertest::drawWords(words, size), testsupport::tsvForWords(words, size)));
    OcrTextLayerWidget& w = *f.layer;
    w.updateScaleRatio(zoom);
    QCOMPARE(w.size(), size * zoom);
    Access::pixmapShow(w) = true; // the selection goes over the words
    const QImage plain = f.shot();

    f.press(from * zoom);
    f.pointAt(to * zoom);
    f.release(to * zoom);
    QCOMPARE(Access::selectionRect(w), QTransform::fromScale(zoom, zoom).mapRect(selection));
    // The characters the cut takes; white space at the ends is not what
    // scaling could change.
    QCOMPARE(w.getSelectedText().trimmed(), text);

    // Exactly the selected lines' device pixels change.
    const QImage selected = f.shot();
    QRegion expected;
    for (const QRect& r : filled)
        expected += scaled(r, zoom * ratio);
    for (int y = 0; y < selected.height(); ++y) {
        for (int x = 0; x < selected.width(); ++x) {
            const bool changed = selected.pixel(x, y) != plain.pixel(x, y);
            if (changed != expected.contains(QPoint(x, y)))
                QFAIL(qPrintable(QStringLiteral("device pixel (%1, %2) %3")
                                     .arg(x)
                                     .arg(y)
                                     .arg(changed ? QStringLiteral("selected outside the lines")
                                                  : QStringLiteral("not selected"))));
        }
    }
}

QTEST_MAIN(TestScaling)
#include "tst_scaling.moc"
