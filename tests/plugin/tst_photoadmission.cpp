// What a host asks of the layer for photos: the pixel limit it sets
// (maxPixels), and the frame it shows pictures in (autoTransform: a phone's
// JPEG upright by its EXIF orientation, or its pixels as stored). The
// picture the layer takes, its size, the sizes its reports give, and that an
// unchanged photo attached again is still the same picture.
#include "common/layeraccess.h"
#include "common/photos.h"
#include "common/testsupport.h"
#include "layerfixture.h"
#include "plugin/ocrtextlayerwidget.h"

#include <lumaread/textlayer.h>

#include <QImageReader>
#include <QPixmapCache>
#include <QTest>

using namespace lumaread;

using A = OcrTextLayerWidgetTestAccess;
using namespace layerfixture;

class TestPhotoAdmission : public QObject, private layerfixture::LayerUnderTest
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(setUpLayer(QSize(800, 600))); }
    void cleanup() { QVERIFY(tearDownLayer()); }
    void theHostSetsThePixelLimit_data();
    void theHostSetsThePixelLimit();
    void theHostsFrameDecidesTheWayUp_data();
    void theHostsFrameDecidesTheWayUp();
    void anUnchangedPhotoIsTheSamePictureAgain();
    void aPhotoTheHostDecodedUprightIsNotDecodedAgain();

private:
    // Attaches file and returns its first report; fails the test when none
    // comes.
    QVariantMap attachAndReport(const QString& file);
};

QVariantMap TestPhotoAdmission::attachAndReport(const QString& file)
{
    const int before = reports->count();
    layer->attach(host.get(), file, QPoint(0, 0));
    if (!testsupport::waitForSignals(*reports, before + 1))
        return QVariantMap();
    return reports->at(before).at(1).toMap();
}

void TestPhotoAdmission::theHostSetsThePixelLimit_data()
{
    QTest::addColumn<qlonglong>("maxPixels"); // -2: left as it is
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("admitted");
    QTest::addColumn<qlonglong>("reads");     // what the property reads after

    QTest::newRow("default, 1920x1080") << qlonglong(-2) << QSize(1920, 1080) << true << qlonglong(2073600);
    QTest::newRow("default, 1921x1080") << qlonglong(-2) << QSize(1921, 1080) << false << qlonglong(2073600);
    QTest::newRow("3 MP, 2000x1500") << qlonglong(3000000) << QSize(2000, 1500) << true << qlonglong(3000000);
    QTest::newRow("3 MP, 2001x1500") << qlonglong(3000000) << QSize(2001, 1500) << false << qlonglong(3000000);
    QTest::newRow("smaller than the default") << qlonglong(10000) << QSize(101, 100) << false << qlonglong(10000);
    QTest::newRow("0 restores the default") << qlonglong(0) << QSize(1921, 1080) << false << qlonglong(2073600);
    QTest::newRow("negative restores the default")
        << qlonglong(-1) << QSize(1920, 1080) << true << qlonglong(2073600);
}

void TestPhotoAdmission::theHostSetsThePixelLimit()
{
    QFETCH(qlonglong, maxPixels);
    QFETCH(QSize, size);
    QFETCH(bool, admitted);
    QFETCH(qlonglong, reads);
    if (maxPixels != -2)
        QVERIFY(layer->setProperty("maxPixels", maxPixels));
    QCOMPARE(layer->property("maxPixels").toLongLong(), reads);

    const QString file = savePicture(path(QStringLiteral("picture.png")), size);
    QVERIFY(!file.isEmpty());
    const QVariantMap report = attachAndReport(file);
    QCOMPARE(report.value(QStringLiteral("reason")).toString() == QLatin1String("toolarge"), !admitted);
    QCOMPARE(report.value(QStringLiteral("width")).toInt(), size.width());
    QCOMPARE(report.value(QStringLiteral("height")).toInt(), size.height());
    if (admitted)
        QCOMPARE(layer->size(), size);
}

void TestPhotoAdmission::theHostsFrameDecidesTheWayUp_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("autoTransform");
    QTest::addColumn<bool>("sideways"); // the layer's frame is the stored pixels turned on their side

    for (int orientation : {1, 3, 6, 8}) {
        for (bool on : {false, true}) {
            QTest::addRow("orientation %d, autoTransform %s", orientation, on ? "on" : "off")
                << orientation << on << (on && (orientation == 6 || orientation == 8));
        }
    }
}

void TestPhotoAdmission::theHostsFrameDecidesTheWayUp()
{
    QFETCH(int, orientation);
    QFETCH(bool, autoTransform);
    QFETCH(bool, sideways);
    // The upright picture: white, with a dark mark at its top-left.
    QImage upright(300, 200, QImage::Format_RGB32);
    upright.fill(Qt::white);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            upright.setPixel(x, y, qRgb(0, 0, 0));
    const QString file = path(QStringLiteral("phone.jpg"));
    QVERIFY(testsupport::saveOrientedJpeg(upright, orientation, file));
    const QSize stored = QImageReader(file).size();

    QVERIFY(layer->setProperty("autoTransform", autoTransform));
    const QVariantMap report = attachAndReport(file);
    const QSize shown = sideways ? stored.transposed() : stored;
    QCOMPARE(report.value(QStringLiteral("width")).toInt(), shown.width());
    QCOMPARE(report.value(QStringLiteral("height")).toInt(), shown.height());
    QCOMPARE(layer->size(), shown);
    QCOMPARE(layer->property("raw_size").toSize(), shown);

    // With autoTransform the layer holds the upright picture: the mark at
    // its top-left; without, the stored pixels as QPixmap gives them.
    const QImage held = A::pixmap(*layer).toImage();
    const QImage expected = autoTransform ? upright : QImage(file);
    QCOMPARE(held.size(), expected.size());
    QVERIFY(testsupport::channelDistance(held.pixel(10, 10), expected.pixel(10, 10)) < 40);
    QVERIFY(testsupport::channelDistance(held.pixel(held.width() - 10, held.height() - 10),
                                         expected.pixel(held.width() - 10, held.height() - 10))
            < 40);
}

void TestPhotoAdmission::anUnchangedPhotoIsTheSamePictureAgain()
{
    const QString log = path(QStringLiteral("runs.log"));
    qputenv("FAKE_TESSERACT_LOG", log.toLocal8Bit());
    QImage upright(300, 200, QImage::Format_RGB32);
    upright.fill(Qt::white);
    const QString file = path(QStringLiteral("phone.jpg"));
    QVERIFY(testsupport::saveOrientedJpeg(upright, 6, file));
    QVERIFY(layer->setProperty("autoTransform", true));
    QVERIFY(!attachAndReport(file).isEmpty());
    QCOMPARE(fakeRuns(log), 1);
    layer->attach(host.get(), file, QPoint(0, 0));
    QCoreApplication::processEvents();
    QCOMPARE(fakeRuns(log), 1);
}

void TestPhotoAdmission::aPhotoTheHostDecodedUprightIsNotDecodedAgain()
{
    QImage upright(300, 200, QImage::Format_RGB32);
    upright.fill(Qt::white);
    const QString file = path(QStringLiteral("phone.jpg"));
    QVERIFY(testsupport::saveOrientedJpeg(upright, 6, file));
    // What the host put into the cache under the header's key is what the
    // layer takes: here a picture unlike the file's, so that a decode shows.
    QPixmap hosts(300, 200);
    hosts.fill(Qt::red);
    QVERIFY(QPixmapCache::insert(lumaread::uprightPixmapCacheKey(file), hosts));
    QVERIFY(layer->setProperty("autoTransform", true));
    QVERIFY(!attachAndReport(file).isEmpty());
    QCOMPARE(A::pixmap(*layer).cacheKey(), hosts.cacheKey());
    // Not for a host that shows the stored pixels.
    QVERIFY(layer->setProperty("autoTransform", false));
    QVERIFY(!attachAndReport(file).isEmpty());
    QCOMPARE(A::pixmap(*layer).size(), QSize(200, 300));
    QPixmapCache::clear();
}

QTEST_MAIN(TestPhotoAdmission)
#include "tst_photoadmission.moc"
