// DPI scaling on a 144 DPI screen: one and a half times the 96 DPI sizes.
#include "common/layeraccess.h"
#include "platform/dpiscaled.h"
#include "plugin/ocrtextlayerwidget.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

class TestDpi144 : public QObject
{
    Q_OBJECT

private slots:
    void screenIs144();
    void dpiScaled_data();
    void dpiScaled();
    void ocrButtonStartsAt48();
};

void TestDpi144::screenIs144()
{
    QVERIFY(QGuiApplication::primaryScreen());
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), 144.0);
}

void TestDpi144::dpiScaled_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("scaled");
    QTest::newRow("button side") << 32.0 << 48.0;
    QTest::newRow("button area threshold") << 20000.0 << 30000.0;
    QTest::newRow("odd") << 33.0 << 49.5;
}

void TestDpi144::dpiScaled()
{
    QFETCH(double, value);
    QFETCH(double, scaled);
    QCOMPARE(lumaread::dpiScaled(value), scaled);
}

void TestDpi144::ocrButtonStartsAt48()
{
    OcrTextLayerWidget layer(nullptr);
    QCOMPARE(OcrTextLayerWidgetTestAccess::ocrBtnRect(layer), QRect(0, 0, 48, 48));
}

int main(int argc, char** argv)
{
    // The logical DPI is read when the application starts.
    qputenv("QT_FONT_DPI", "144");
    QApplication app(argc, argv);
    TestDpi144 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dpi144.moc"
