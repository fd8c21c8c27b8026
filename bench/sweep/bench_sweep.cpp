// Bad input through the module as a host loads it: broken, truncated and
// mislabelled picture files, pictures at the size limit and beyond, and
// hostile Tesseract output fed through the fake Tesseract. Nothing may crash,
// and every attach gets exactly the report it should: a rejection at once
// with its reason, or one result report with the picture's keys.
#include "benchsupport.h"
#include "bombs.h"
#include "modulefolder.h"
#include "reportrecorder.h"
#include "samples.h"
#include "session.h"

#include "common/testsupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <memory>

#include <sys/stat.h>

namespace {

constexpr qint64 kMaxPixels = 2073600;

// The name of the children the fake leaves running: this run's alone, so
// that neither a sweep of another build or user nor one still being cleaned
// up counts as this run's orphan.
QString orphanMarker()
{
    static const QString marker = testsupport::runMarker(QStringLiteral("sweep-orphan"));
    return marker;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage plain(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

QImage words()
{
    return bench::smallTextPicture(7, 400, 100);
}

QByteArray int32(quint32 v, bool bigEndian)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[bigEndian ? 3 - i : i] = char((v >> (8 * i)) & 0xff);
    return bytes;
}

// A PNG whose header claims w x h and that ends right after it.
QByteArray pngHeaderOnly(quint32 w, quint32 h)
{
    QByteArray png = encoded(plain(8, 8), "PNG");
    // Signature (8), IHDR length and type (8), then width and height.
    png.replace(16, 4, int32(w, true));
    png.replace(20, 4, int32(h, true));
    return png.left(33); // the IHDR chunk with its (now wrong) checksum
}

// A BMP whose header claims w x h (height negative: top-down rows).
QByteArray bmpClaiming(qint32 w, qint32 h, int keep)
{
    QByteArray bmp = encoded(plain(16, 16), "BMP");
    bmp.replace(18, 4, int32(quint32(w), false));
    bmp.replace(22, 4, int32(quint32(h), false));
    return keep < 0 ? bmp : bmp.left(keep);
}

QByteArray flipped(QByteArray bytes, int from)
{
    for (int i = from; i < bytes.size(); i += 7)
        bytes[i] = char(bytes.at(i) ^ 0x5a);
    return bytes;
}

QByteArray tsvRows(const QList<QByteArray>& rows)
{
    QByteArray tsv = testsupport::tsvHeader();
    for (const QByteArray& r : rows)
        tsv += r + '\n';
    return tsv;
}

// A page, block, paragraph and line above one word row with these fields.
QByteArray oneWord(const QByteArray& left, const QByteArray& top, const QByteArray& width,
                   const QByteArray& height, const QByteArray& conf, const QByteArray& text)
{
    return tsvRows({"1\t1\t0\t0\t0\t0\t0\t0\t400\t100\t-1\t",
                    "2\t1\t1\t0\t0\t0\t10\t10\t300\t40\t-1\t",
                    "3\t1\t1\t1\t0\t0\t10\t10\t300\t40\t-1\t",
                    "4\t1\t1\t1\t1\t0\t10\t10\t300\t40\t-1\t",
                    "5\t1\t1\t1\t1\t1\t" + left + '\t' + top + '\t' + width + '\t' + height + '\t'
                        + conf + '\t' + text,
                    "5\t1\t1\t1\t1\t2\t200\t10\t100\t40\t91.5\tsecond"});
}

} // namespace

class SweepTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void badPictureFile_data();
    void badPictureFile();
    void hostileResult_data();
    void hostileResult();
    void failingTesseract_data();
    void failingTesseract();
    void notARegularFile_data();
    void notARegularFile();

private:
    QString write(const QString& name, const QByteArray& bytes);
    // Attaches path; returns the reports that came during the call.
    QList<QVariantMap> attach(const QString& path);
    // Waits for the one result report of the recognition just started.
    QVariantMap resultReport();
    void exerciseLayer();

    QString tmp;
    std::unique_ptr<ModuleFolder> folder;
    QWidget* layer = nullptr;
    std::unique_ptr<ReportRecorder> recorder;
    QWidget host;
    int fileNumber = 0;
};

void SweepTest::initTestCase()
{
    tmp = QDir::tempPath() + QStringLiteral("/sweep");
    QDir().mkpath(tmp);
    folder = std::make_unique<ModuleFolder>(bench::moduleDir(), bench::fakeTesseract());
    QVERIFY(folder->isValid());
    QString error;
    layer = bench::loadLayer(folder->path(), &error);
    QVERIFY2(layer, qPrintable(error));
    recorder = std::make_unique<ReportRecorder>(layer);
    QVERIFY(recorder->isConnected());
    host.resize(800, 600);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    // The module in the folder must be running the fake.
    const QString log = tmp + QStringLiteral("/fake.log");
    qputenv("FAKE_TESSERACT_LOG", QFile::encodeName(log));
    attach(write(QStringLiteral("probe.png"), encoded(words(), "PNG")));
    resultReport();
    QVERIFY2(QFile::exists(log), "the module did not run the fake Tesseract");
    qunsetenv("FAKE_TESSERACT_LOG");
}

void SweepTest::cleanupTestCase()
{
    // The layer takes its worker and its picture copy with it.
    delete layer;
    layer = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(testsupport::lumareadTempFiles(), QStringList());
    QDir(tmp).removeRecursively();
}

void SweepTest::notARegularFile_data()
{
    // kind: "fifo" (nobody writes to it: opening it to read would wait for
    // ever), "folder", or a path that is there already.
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo named png") << "fifo";
    QTest::newRow("folder named png") << "folder";
    QTest::newRow("device /dev/zero") << "/dev/zero";
    QTest::newRow("link to /dev/zero named png") << "link";
}

void SweepTest::notARegularFile()
{
    QFETCH(QString, kind);
    QString path = kind.startsWith(QLatin1Char('/')) ? kind : write(QStringLiteral("picture.png"), QByteArray());
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    QElapsedTimer timer;
    timer.start();
    const QList<QVariantMap> during = attach(path);
    qInfo("%s: refused in %lld ms", qPrintable(kind), timer.elapsed());
    QCOMPARE(during.size(), 1);
    QCOMPARE(during.first().value("reason").toString(), QStringLiteral("notsupport"));
    QTest::qWait(50);
    QCOMPARE(recorder->count(), 0);
    exerciseLayer();
}

QString SweepTest::write(const QString& name, const QByteArray& bytes)
{
    // A folder per file: the file keeps the name the case is about, and
    // every attach sees a new picture.
    const QString dir = tmp + QStringLiteral("/%1").arg(++fileNumber);
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    if (!bytes.isNull()) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    return path;
}

QList<QVariantMap> SweepTest::attach(const QString& path)
{
    QCoreApplication::processEvents();
    recorder->clear();
    QMetaObject::invokeMethod(layer, "attach", Qt::DirectConnection, Q_ARG(QWidget*, &host),
                              Q_ARG(QString, path), Q_ARG(QPoint, QPoint(10, 10)));
    QList<QVariantMap> maps;
    for (const ReportRecorder::Report& r : recorder->reports())
        maps.append(r.map);
    recorder->clear();
    return maps;
}

QVariantMap SweepTest::resultReport()
{
    if (!recorder->waitForCount(1, 30000))
        return QVariantMap();
    // Any second report would come right behind the first.
    QTest::qWait(50);
    if (recorder->count() != 1)
        return QVariantMap();
    return recorder->reports().first().map;
}

void SweepTest::exerciseLayer()
{
    // What a user and a host do with a recognised layer: select, copy, ask
    // for the text, switch text mode with the button, zoom and repaint.
    QString text;
    QMetaObject::invokeMethod(layer, "getFullText", Qt::DirectConnection, Q_RETURN_ARG(QString, text));
    const QSize size = layer->size();
    bench::drag(layer, QPoint(size.width() / 5, size.height() / 4),
                QPoint(size.width() * 4 / 5, size.height() * 3 / 4));
    QMetaObject::invokeMethod(layer, "getSelectedText", Qt::DirectConnection,
                              Q_RETURN_ARG(QString, text));
    bench::doubleClick(layer, QPoint(size.width() / 2, size.height() / 3));
    bench::click(layer, QPoint(8, 8)); // the OCR button: text mode on
    QCoreApplication::processEvents();
    // Ratios that cannot be carried out are ignored: the size stays.
    for (double scale : {1e300, 1e10, -1.0, 0.0, qQNaN(), qInf()}) {
        QMetaObject::invokeMethod(layer, "updateScaleRatio", Qt::DirectConnection, Q_ARG(double, scale));
        QCOMPARE(layer->size(), size);
    }
    for (double scale : {2.0, 0.5, 1.0}) {
        QMetaObject::invokeMethod(layer, "updateScaleRatio", Qt::DirectConnection, Q_ARG(double, scale));
        QImage frame(layer->size(), QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        layer->render(&frame);
    }
    // Attached to no host: ignored, without a report, and the layer stays
    // where it is instead of becoming a window of its own.
    const int reportsBefore = recorder->count();
    QWidget* parentBefore = layer->parentWidget();
    QMetaObject::invokeMethod(layer, "attach", Qt::DirectConnection, Q_ARG(QWidget*, nullptr),
                              Q_ARG(QString, QStringLiteral("/nonexistent.png")), Q_ARG(QPoint, QPoint(0, 0)));
    QCOMPARE(recorder->count(), reportsBefore);
    QCOMPARE(layer->parentWidget(), parentBefore);
    QVERIFY(!layer->isWindow());
    QMetaObject::invokeMethod(layer, "getSelectedText", Qt::DirectConnection,
                              Q_RETURN_ARG(QString, text));
    QMetaObject::invokeMethod(layer, "detach", Qt::DirectConnection);
    QCoreApplication::processEvents();
    recorder->clear();
}

void SweepTest::badPictureFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // "notsupport" or "toolarge": rejected at once; "" admitted; "decode":
    // what its header and the decoder make of it (too large when the header
    // says so, without decoding; else rejected when it gives no picture).
    QTest::addColumn<QString>("expected");

    const QByteArray png = encoded(words(), "PNG");
    const QByteArray jpeg = encoded(words(), "JPEG");
    const QByteArray bmp = encoded(words(), "BMP");
    const QByteArray gif = QByteArray::fromHex(
        "47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");

    QTest::newRow("zero-byte png") << "empty.png" << QByteArray("") << "notsupport";
    QTest::newRow("zero-byte jpg") << "empty.jpg" << QByteArray("") << "notsupport";
    QTest::newRow("zero-byte bmp") << "empty.bmp" << QByteArray("") << "notsupport";
    QTest::newRow("missing file") << "missing.png" << QByteArray() << "notsupport";
    QTest::newRow("text as png") << "notes.png" << QByteArray("just some words\n") << "notsupport";
    QTest::newRow("text as jpg") << "notes.jpg" << QByteArray("just some words\n") << "notsupport";
    QTest::newRow("text, no suffix") << "notes" << QByteArray("just some words\n") << "notsupport";
    QTest::newRow("random bytes") << "noise.png" << flipped(QByteArray(4096, 'x'), 0) << "notsupport";
    QTest::newRow("png signature only") << "sig.png" << png.left(8) << "notsupport";
    QTest::newRow("png header only") << "head.png" << png.left(33) << "notsupport";
    QTest::newRow("png cut at a third") << "third.png" << png.left(png.size() / 3) << "decode";
    QTest::newRow("png cut before the end") << "almost.png" << png.left(png.size() - 12) << "decode";
    QTest::newRow("png damaged data") << "damaged.png" << flipped(png, 60) << "decode";
    QTest::newRow("png claims 65535x65535") << "bomb.png" << pngHeaderOnly(65535, 65535) << "decode";
    QTest::newRow("png claims 20000x20000") << "big.png" << pngHeaderOnly(20000, 20000) << "decode";
    QTest::newRow("png claims 0x0") << "zero.png" << pngHeaderOnly(0, 0) << "notsupport";
    QTest::newRow("jpeg cut in half") << "half.jpg" << jpeg.left(jpeg.size() / 2) << "decode";
    QTest::newRow("jpeg start marker only") << "soi.jpg" << jpeg.left(2) << "notsupport";
    QTest::newRow("jpeg damaged data") << "damaged.jpg" << flipped(jpeg, 700) << "decode";
    QTest::newRow("bmp cut in the header") << "head.bmp" << bmp.left(10) << "notsupport";
    QTest::newRow("bmp cut in the pixels") << "half.bmp" << bmp.left(bmp.size() / 2) << "decode";
    QTest::newRow("bmp top-down rows") << "topdown.bmp" << bmpClaiming(16, -16, -1) << "";
    // Qt's reader gives no size for it; the header does.
    QTest::newRow("bmp claims 100000x100000") << "bomb.bmp" << bmpClaiming(100000, 100000, -1) << "toolarge";
    QTest::newRow("bmp claims negative width") << "neg.bmp" << bmpClaiming(-16, 16, -1) << "decode";
    QTest::newRow("bmp claims 1921x1080") << "wide.bmp" << bmpClaiming(1921, 1080, -1) << "decode";
    // Top-down rows: Qt 5's reader tells no size, the header does. 118
    // bytes that decode to 1 GB, and the same with RLE.
    QTest::newRow("top-down bmp claims 16000x16000") << "topdown-bomb.bmp" << bench::topDownBmpBomb(16000, 16000, false)
                                                     << "toolarge";
    QTest::newRow("top-down rle8 bmp claims 16000x16000") << "rle-bomb.bmp" << bench::topDownBmpBomb(16000, 16000, true)
                                                          << "toolarge";
    QTest::newRow("top-down bmp claims 1920x1080") << "topdown-limit.bmp" << bench::topDownBmpBomb(1920, 1080, false)
                                                   << "";
    // Vector pictures are not taken: their rendering has no bound.
    QTest::newRow("heavy svg") << "heavy.svg" << bench::heavySvg(3000, 200) << "notsupport";
    QTest::newRow("svg named png") << "vector.png" << bench::heavySvg(2, 10) << "notsupport";
    QTest::newRow("real gif") << "anim.gif" << gif << "notsupport";
    QTest::newRow("png named GIF") << "shot.GIF" << png << "notsupport";
    QTest::newRow("png named Gif") << "shot.Gif" << png << "notsupport";
    // The format is judged by the content.
    QTest::newRow("gif named png") << "anim.png" << gif << "notsupport";
    QTest::newRow("jpeg named png") << "photo.png" << jpeg << "";
    QTest::newRow("name with spaces and accents") << "scan é ü 1.png" << png << "";
    QTest::newRow("no suffix") << "scan" << png << "";
    QTest::newRow("1920x1080") << "limit.png" << encoded(plain(1920, 1080), "PNG") << "";
    QTest::newRow("1080x1920") << "tall.png" << encoded(plain(1080, 1920), "PNG") << "";
    QTest::newRow("1440x1440") << "square.png" << encoded(plain(1440, 1440), "PNG") << "";
    // Within the pixel limit, but Tesseract reads no side over 32767 pixels.
    QTest::newRow("2073600x1 bmp") << "line.bmp" << encoded(plain(2073600, 1), "BMP") << "toolarge";
    QTest::newRow("1x100000 png") << "column.png" << encoded(plain(1, 100000), "PNG") << "toolarge";
    QTest::newRow("32767x2 png") << "widest.png" << encoded(plain(32767, 2), "PNG") << "";
    QTest::newRow("32768x2 png") << "toowide.png" << encoded(plain(32768, 2), "PNG") << "toolarge";
    // Small files that decode to gigabytes: turned away by their header.
    QTest::newRow("1-bit png of 40000x40000") << "bomb40k.png" << bench::pngBomb(40000, 40000, 1, 0) << "toolarge";
    QTest::newRow("16-bit png of 12000x12000") << "bomb12k.png" << bench::pngBomb(12000, 12000, 16, 2) << "toolarge";
    QTest::newRow("1000000x2") << "line.png" << encoded(plain(1000000, 2), "PNG") << "toolarge";
    QTest::newRow("1000001x2") << "line2.png" << encoded(plain(1000001, 2), "PNG") << "decode";
    QTest::newRow("1921x1080") << "over.png" << encoded(plain(1921, 1080), "PNG") << "toolarge";
    QTest::newRow("1920x1081") << "over2.png" << encoded(plain(1920, 1081), "PNG") << "toolarge";
    QTest::newRow("1441x1440") << "square2.png" << encoded(plain(1441, 1440), "PNG") << "toolarge";
    QTest::newRow("2073601x1 bmp") << "line2.bmp" << encoded(plain(2073601, 1), "BMP") << "toolarge";
    QTest::newRow("2000x1200 jpeg") << "over.jpg" << encoded(plain(2000, 1200), "JPEG") << "toolarge";
    QTest::newRow("1921x1080 bmp") << "over.bmp" << encoded(plain(1921, 1080), "BMP") << "toolarge";
}

void SweepTest::badPictureFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const QString path = write(name, bytes);
    if (expected == QLatin1String("decode")) {
        // Too large when the header says so, however the rest looks;
        // otherwise admitted exactly when the decoder makes a picture of it.
        const QSize claimed = QImageReader(path).size();
        const QImage image = claimed.isValid() && qint64(claimed.width()) * claimed.height() > kMaxPixels
                                 ? QImage()
                                 : QImage(path);
        expected = claimed.isValid() && qint64(claimed.width()) * claimed.height() > kMaxPixels
                       ? QStringLiteral("toolarge")
                   : image.isNull() ? QStringLiteral("notsupport")
                   : qint64(image.width()) * image.height() > kMaxPixels ? QStringLiteral("toolarge")
                                                                         : QString();
        qInfo("%s: decodes %s", qPrintable(name), qPrintable(expected.isEmpty() ? "admitted" : expected));
    }

    const QList<QVariantMap> during = attach(path);
    QVariantMap report;
    if (expected.isEmpty()) {
        QCOMPARE(during.size(), 0);
        report = resultReport();
        QVERIFY2(!report.isEmpty(), "no single result report");
        // The fake found nothing: its default output is a header alone.
        QCOMPARE(report.value("status").toString(), QStringLiteral("fail"));
        QCOMPARE(report.value("reason").toString(), QStringLiteral("nowords"));
        QVERIFY(report.contains("width") && report.contains("height") && report.contains("depth"));
    } else {
        QCOMPARE(during.size(), 1);
        report = during.first();
        QCOMPARE(report.value("action").toString(), QStringLiteral("result"));
        QCOMPARE(report.value("status").toString(), QStringLiteral("fail"));
        QCOMPARE(report.value("reason").toString(), expected);
        QCOMPARE(report.value("costtime").toString(), QStringLiteral("0"));
        // The picture keys come with a picture turned away for its size or
        // as a GIF (by suffix or by content), not with one no reader knows,
        // nor with an SVG (its size would mean parsing all of it).
        QImageReader probe(path);
        probe.setDecideFormatFromContent(true);
        const bool formatRefused = name.endsWith(QLatin1String("gif"), Qt::CaseInsensitive) || probe.format() == "gif";
        QCOMPARE(report.contains("width"), expected == QLatin1String("toolarge") || formatRefused);
        // Nothing else follows a rejection.
        QTest::qWait(50);
        QCOMPARE(recorder->count(), 0);
    }
    QCOMPARE(report.value("type").toString(), QFileInfo(path).suffix().toLower());
    QCOMPARE(report.value("size").toLongLong(), QFileInfo(path).size());
    QVERIFY(testsupport::lumareadTempFiles().size() <= 1);
}

void SweepTest::hostileResult_data()
{
    QTest::addColumn<QByteArray>("tsv");
    // "success", "nowords" (read, nothing found), "ocrfail" (not a result
    // at all), or "" for any.
    QTest::addColumn<QString>("expected");

    QList<testsupport::DrawnWord> drawn;
    testsupport::drawTextPicture({QStringLiteral("hello there world"), QStringLiteral("second line here")},
                                 testsupport::testFont(QStringLiteral("DejaVu Sans"), 24), &drawn);
    const QByteArray good = testsupport::tsvForWords(drawn, QSize(400, 100));

    QTest::newRow("well formed") << good << "success";
    QTest::newRow("empty file") << QByteArray("") << "ocrfail";
    QTest::newRow("header only") << testsupport::tsvHeader() << "nowords";
    QTest::newRow("rows without header") << good.mid(good.indexOf('\n') + 1) << "ocrfail";
    QTest::newRow("largest int boxes")
        << oneWord("2147483647", "2147483647", "2147483647", "2147483647", "95", "huge") << "success";
    QTest::newRow("smallest int boxes")
        << oneWord("-2147483648", "-2147483648", "-2147483648", "-2147483648", "95", "tiny") << "success";
    QTest::newRow("numbers beyond int") << oneWord("99999999999999", "1e30", "123456789012", "-99999999999",
                                                   "95", "beyond")
                                        << "success";
    QTest::newRow("negative sizes") << oneWord("300", "80", "-250", "-60", "95", "backwards") << "success";
    QTest::newRow("zero sizes") << oneWord("50", "20", "0", "0", "95", "flat") << "success";
    QTest::newRow("not a number conf") << oneWord("20", "10", "80", "40", "nan", "nan") << "success";
    QTest::newRow("infinite conf") << oneWord("20", "10", "80", "40", "inf", "inf") << "success";
    QTest::newRow("NUL in text") << oneWord("20", "10", "80", "40", "95", QByteArray("wo\0rd", 5)) << "success";
    QTest::newRow("NUL only text") << oneWord("20", "10", "80", "40", "95", QByteArray("\0\0", 2)) << "success";
    QTest::newRow("invalid UTF-8") << oneWord("20", "10", "80", "40", "95", "\xff\xfe\xc3(\xa0") << "success";
    QTest::newRow("long word") << oneWord("20", "10", "150", "40", "95", QByteArray(100000, 'w')) << "success";
    QTest::newRow("tab and CR in text") << oneWord("20", "10", "80", "40", "95", "a\tb\r") << "success";
    {
        QByteArray header = testsupport::tsvHeader().trimmed();
        QByteArray extra;
        for (int i = 0; i < 100000; ++i)
            extra += "\tx";
        QByteArray rows = oneWord("20", "10", "80", "40", "95", "wide");
        rows = rows.mid(rows.indexOf('\n') + 1);
        QByteArray wideRows;
        for (const QByteArray& r : rows.split('\n')) {
            if (!r.isEmpty())
                wideRows += r + extra + '\n';
        }
        QTest::newRow("100k columns") << (header + extra + '\n' + wideRows) << "success";
        // Only the named columns are read: rows of twelve fields still count.
        QTest::newRow("100k columns, rows short") << (header + extra + '\n' + rows) << "success";
        QTest::newRow("100k columns in rows only") << (header + '\n' + wideRows) << "success";
    }
    {
        QByteArray many = testsupport::tsvHeader();
        many += "1\t1\t0\t0\t0\t0\t0\t0\t400\t100\t-1\t\n2\t1\t1\t0\t0\t0\t0\t0\t400\t100\t-1\t\n"
                "3\t1\t1\t1\t0\t0\t0\t0\t400\t100\t-1\t\n";
        for (int line = 1; line <= 200; ++line) {
            many += "4\t1\t1\t1\t" + QByteArray::number(line) + "\t0\t0\t" + QByteArray::number(line / 2)
                    + "\t400\t1\t-1\t\n";
            for (int w = 1; w <= 250; ++w)
                many += "5\t1\t1\t1\t" + QByteArray::number(line) + '\t' + QByteArray::number(w) + '\t'
                        + QByteArray::number(w) + '\t' + QByteArray::number(line / 2) + "\t2\t1\t90\tx\n";
        }
        QTest::newRow("50k overlapping words") << many << "success";
    }
    QTest::newRow("levels out of range")
        << tsvRows({"0\t1\t1\t1\t1\t1\t1\t1\t10\t10\t95\tzero", "-1\t1\t1\t1\t1\t1\t1\t1\t10\t10\t95\tneg",
                    "6\t1\t1\t1\t1\t1\t1\t1\t10\t10\t95\tsix", "2147483647\t1\t1\t1\t1\t1\t1\t1\t10\t10\t95\tmax"})
        << "nowords";
    QTest::newRow("words without lines")
        << tsvRows({"5\t1\t1\t1\t1\t1\t20\t10\t80\t40\t95\talone", "5\t1\t1\t1\t1\t2\t120\t10\t80\t40\t95\ttoo"})
        << "success";
    QTest::newRow("words of many pages and blocks")
        << tsvRows({"5\t-7\t99999\t-1\t2147483647\t1\t20\t10\t80\t40\t95\tfar",
                    "5\t3\t-2147483648\t0\t0\t0\t120\t10\t80\t40\t95\taway"})
        << "success";
    QTest::newRow("same word numbers twice")
        << tsvRows({"5\t1\t1\t1\t1\t1\t20\t10\t80\t40\t95\tfirst", "5\t1\t1\t1\t1\t1\t120\t10\t80\t40\t95\tagain"})
        << "success";
    QTest::newRow("only tabs") << QByteArray(2000, '\t') + "\n" + QByteArray(2000, '\t') << "ocrfail";
    QTest::newRow("columns reordered")
        << QByteArray("text\tconf\theight\twidth\ttop\tleft\tword_num\tline_num\tpar_num\tblock_num\tpage_num\tlevel\n"
                      "moved\t95\t40\t80\t10\t20\t1\t1\t1\t1\t1\t5\n")
        << "success";
    QTest::newRow("text column missing")
        << QByteArray("level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\tnote\n"
                      "5\t1\t1\t1\t1\t1\t20\t10\t80\t40\t95\tignored\n")
        << "ocrfail";
    QTest::newRow("CRLF lines") << QByteArray(good).replace("\n", "\r\n") << "success";
    QTest::newRow("trailing empty field")
        << QByteArray(good).replace("\n", "\t\n") << "success";
    QTest::newRow("binary noise") << flipped(QByteArray(good).repeated(3), 5) << "";

    // Seeds and found regressions of the TSV reader's fuzzing, where the
    // tree has them.
    for (const QString& folder : {QStringLiteral("corpus"), QStringLiteral("regressions")}) {
        const QDir dir(bench::sourceDir() + QStringLiteral("/tests/engine/fuzz/") + folder);
        for (const QString& seed : dir.entryList(QDir::Files, QDir::Name)) {
            if (seed.endsWith(QLatin1String(".md")))
                continue;
            QFile file(dir.filePath(seed));
            if (file.open(QIODevice::ReadOnly))
                QTest::newRow(qPrintable(folder + QLatin1Char(' ') + seed)) << file.readAll() << "";
        }
    }
}

void SweepTest::hostileResult()
{
    QFETCH(QByteArray, tsv);
    QFETCH(QString, expected);
    const QString tsvPath = write(QStringLiteral("result.tsv"), tsv);
    qputenv("FAKE_TESSERACT_TSV", QFile::encodeName(tsvPath));
    const QString path = write(QStringLiteral("words.png"), encoded(words(), "PNG"));
    QCOMPARE(attach(path).size(), 0);
    const QVariantMap report = resultReport();
    qunsetenv("FAKE_TESSERACT_TSV");
    QVERIFY2(!report.isEmpty(), "no single result report");
    const QString status = report.value("status").toString();
    if (expected == QLatin1String("success")) {
        QCOMPARE(status, expected);
    } else if (!expected.isEmpty()) {
        QCOMPARE(status, QStringLiteral("fail"));
        QCOMPARE(report.value("reason").toString(), expected);
    }
    QCOMPARE(report.contains("reason"), status == QLatin1String("fail"));
    QCOMPARE(report.contains("error"), report.value("reason") == QLatin1String("ocrfail"));
    QCOMPARE(report.value("width").toInt(), 400);
    // A success has text to hand out.
    QString full;
    QMetaObject::invokeMethod(layer, "getFullText", Qt::DirectConnection, Q_RETURN_ARG(QString, full));
    QCOMPARE(full.isEmpty(), status != QLatin1String("success"));
    exerciseLayer();
    QVERIFY(testsupport::lumareadTempFiles().size() <= 1);
}

void SweepTest::failingTesseract_data()
{
    // NAME=value settings of the fake, ';'-separated, and what the report's
    // "error" must hold.
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("error");
    QTest::newRow("exit code 1") << "FAKE_TESSERACT_EXIT=1;FAKE_TESSERACT_STDERR=Error opening data file"
                                 << "Error opening data file";
    QTest::newRow("exit code 255, nothing said") << "FAKE_TESSERACT_EXIT=255" << "exited with code 255";
    QTest::newRow("crash") << "FAKE_TESSERACT_CRASH=1" << "crashed";
    QTest::newRow("no result") << "FAKE_TESSERACT_NO_RESULT=1" << "wrote no result";
    QTest::newRow("result not created, exit 0")
        << "FAKE_TESSERACT_NO_RESULT=1;FAKE_TESSERACT_STDERR=could not create TSV output file: No space left on device"
        << "No space left on device";
    QTest::newRow("language missing, exit 0")
        << "FAKE_TESSERACT_STDERR=Failed loading language 'xyz'" << "Failed loading language 'xyz'";
    // The result comes on standard output: a link where a result file would
    // be is never looked at.
    QTest::newRow("result file is a link")
        << "FAKE_TESSERACT_RESULT_LINK=/etc/hostname" << "wrote no result";
    QTest::newRow("leaves a child running")
        << QStringLiteral("FAKE_TESSERACT_EXIT=1;FAKE_TESSERACT_SPAWN=") + orphanMarker() << "exited with code 1";
    QTest::newRow("leaves a child running in a session of its own")
        << QStringLiteral("FAKE_TESSERACT_EXIT=1;FAKE_TESSERACT_SETSID=") + orphanMarker() << "exited with code 1";
    QTest::newRow("result of 60 MB") << "FAKE_TESSERACT_FLOOD_MB=60" << "larger than 8 MB together";
    QTest::newRow("result of 120,000 rows") << "FAKE_TESSERACT_FLOOD_MB=4" << "more than 100000 rows together";
}

void SweepTest::failingTesseract()
{
    QFETCH(QString, settings);
    QFETCH(QString, error);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    if (settings.contains(QLatin1String("FAKE_TESSERACT_SETSID")))
        QSKIP("not on Qt 6: it runs a child's set-up with vfork semantics, where no keeper can stay");
#endif
    // A result that would have words, had the program succeeded.
    const QString tsvPath = write(QStringLiteral("result.tsv"),
                                  oneWord("20", "10", "80", "40", "95", "unseen"));
    qputenv("FAKE_TESSERACT_TSV", QFile::encodeName(tsvPath));
    QVariantMap report;
    {
        const testsupport::ScopedSettings fake(settings);
        QCOMPARE(attach(write(QStringLiteral("words.png"), encoded(words(), "PNG"))).size(), 0);
        report = resultReport();
    }
    qunsetenv("FAKE_TESSERACT_TSV");
    QVERIFY2(!report.isEmpty(), "no single result report");
    QCOMPARE(report.value("status").toString(), QStringLiteral("fail"));
    QCOMPARE(report.value("reason").toString(), QStringLiteral("ocrfail"));
    QVERIFY2(report.value("error").toString().contains(error), qPrintable(report.value("error").toString()));
    QVERIFY(testsupport::waitUntilNoProcessWithMarker(orphanMarker()));
    QString full;
    QMetaObject::invokeMethod(layer, "getFullText", Qt::DirectConnection, Q_RETURN_ARG(QString, full));
    QVERIFY(full.isEmpty());
    exerciseLayer();
    QVERIFY(testsupport::lumareadTempFiles().size() <= 1);
}

int main(int argc, char** argv)
{
    bench::Session session(argc, argv, QStringLiteral("sweep"));
    SweepTest test;
    const int failed = QTest::qExec(&test, argc, argv);
    printValue(QStringLiteral("sweep_bad_input_failed_cases"), failed, QStringLiteral("n"),
               failed == 0 ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
    return failed == 0 ? 0 : 1;
}

#include "bench_sweep.moc"
