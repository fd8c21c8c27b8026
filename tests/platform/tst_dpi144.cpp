// DPI scaling on a 144 DPI screen: one and a half times the 96 DPI sizes,
// scaled by the logical DPI rounded as Qt's own styles round it. It runs
// twice (see main): with QT_FONT_DPI=144, which gives exactly 144, and on an
// Xvfb server started with -dpi 144, which reports 143.86 (it goes through
// millimetres).
#include "common/layeraccess.h"
#include "common/xvfbserver.h"
#include "platform/dpiscaled.h"
#include "plugin/ocrtextlayerwidget.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QTest>

using namespace lumaread;

class TestDpi144 : public QObject
{
    Q_OBJECT
public:
    TestDpi144(bool onXvfb, const QString& noServer)
        : onXvfb(onXvfb)
        , noServer(noServer)
    {
    }

private slots:
    void initTestCase();
    void cleanup();
    void screenIs144();
    void dpiScaled_data();
    void dpiScaled();
    void scalesLikeTheStyle_data();
    void scalesLikeTheStyle();
    void ocrButtonStartsAt48();
    void buttonAreaThreshold_data();
    void buttonAreaThreshold();

private:
    // The DPI the sizes scale to: 144, except where Qt does not see the
    // X server's resolution.
    int roundedDpi() const;

    bool onXvfb = false;
    QString noServer;
};

int TestDpi144::roundedDpi() const
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 takes an X server's DPI from the Xft.dpi resource only, which a
    // bare Xvfb lacks: its screen is 96 DPI to Qt's styles and to the layer.
    if (onXvfb)
        return 96;
#endif
    return 144;
}

void TestDpi144::initTestCase()
{
    if (!noServer.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no X server: ") + noServer));
    QVERIFY(QGuiApplication::primaryScreen());
}

void TestDpi144::cleanup()
{
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, false);
}

void TestDpi144::screenIs144()
{
    const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    QCOMPARE(qRound(dpi), roundedDpi());
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
    // On Xvfb the DPI is not whole, so the rounding is what is tested.
    if (onXvfb && roundedDpi() == 144)
        QVERIFY2(qAbs(dpi - 143.86) < 0.01, qPrintable(QString::number(dpi)));
}

void TestDpi144::dpiScaled_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("scaled"); // at 144 DPI
    QTest::newRow("button side") << 32.0 << 48.0;
    QTest::newRow("button area threshold") << 20000.0 << 30000.0;
    QTest::newRow("odd") << 33.0 << 49.5;
}

void TestDpi144::dpiScaled()
{
    QFETCH(double, value);
    QFETCH(double, scaled);
    QCOMPARE(lumaread::dpiScaled(value), roundedDpi() == 144 ? scaled : value);
}

void TestDpi144::scalesLikeTheStyle_data()
{
    QTest::addColumn<bool>("use96Dpi");
    QTest::newRow("screen DPI") << false;
    QTest::newRow("Qt::AA_Use96Dpi") << true;
}

// The small icon is 16 at 96 DPI in every style Qt ships, scaled by the
// styles' own DPI.
void TestDpi144::scalesLikeTheStyle()
{
    QFETCH(bool, use96Dpi);
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, use96Dpi);
    const int icon = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    QCOMPARE(icon, use96Dpi ? 16 : 16 * roundedDpi() / 96);
    QCOMPARE(int(lumaread::dpiScaled(16.0)), icon);
    QCOMPARE(lumaread::dpiScaled(32.0), 2.0 * icon);
}

void TestDpi144::ocrButtonStartsAt48()
{
    OcrTextLayerWidget layer(nullptr);
    const int side = 32 * roundedDpi() / 96;
    QCOMPARE(OcrTextLayerWidgetTestAccess::ocrBtnRect(layer), QRect(0, 0, side, side));
}

void TestDpi144::buttonAreaThreshold_data()
{
    QTest::addColumn<int>("extraRows");
    QTest::addColumn<bool>("active");
    // 150 wide: at 144 DPI, 200 rows are exactly the threshold of 30000.
    QTest::newRow("at the threshold") << 0 << false;
    QTest::newRow("one row more") << 1 << true;
}

// The button reacts on layers larger than the scaled area only.
void TestDpi144::buttonAreaThreshold()
{
    QFETCH(int, extraRows);
    QFETCH(bool, active);
    OcrTextLayerWidget layer(nullptr);
    const int rows = 20000 * roundedDpi() / 96 / 150;
    layer.resize(150, rows + extraRows);
    QCOMPARE(OcrTextLayerWidgetTestAccess::isButtonActive(layer), active);
}

int main(int argc, char** argv)
{
    // The screen is fixed when the application is made.
    const bool onXvfb = qEnvironmentVariableIsSet("LUMAREAD_DPI144_XVFB");
    XvfbServer server;
    QString noServer;
    if (onXvfb) {
        qunsetenv("QT_FONT_DPI");
        // 2560 pixels at 144 DPI are 451.6 mm, which Xvfb rounds to 452:
        // 143.86 DPI, the resolution a user's 144 DPI X server reported.
        if (server.start("2560x1600x24", 144))
            server.useForTheApplication();
        else
            noServer = server.error();
    } else {
        qputenv("QT_FONT_DPI", "144");
        // Qt 6 would make 144 DPI a device pixel ratio of 1.5 at 96 logical
        // DPI (tst_scaling covers that); this test is about a logical DPI
        // of 144, which Qt 5 gives as it is and Qt 6 with its scaling off.
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    }
    QApplication app(argc, argv);
    TestDpi144 test(onXvfb, noServer);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dpi144.moc"
