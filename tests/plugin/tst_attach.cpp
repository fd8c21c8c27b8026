// The attach lifecycle: admission of pictures, joining and reusing
// recognitions, the bookkeeping of pending requests and where the layer
// ends up. The scripted Tesseract gives the timing; one run uses the real one.
#include "common/layeraccess.h"
#include "common/testsupport.h"
#include "layerfixture.h"
#include "model/ocrlevel.h"
#include "pipeline/ocrlogic.h"
#include "platform/moduledir.h"
#include "plugin/ocrtextlayerwidget.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace lumaread;

using A = OcrTextLayerWidgetTestAccess;
using namespace layerfixture;

// Qt Test calls init() and cleanup() around each test function and around each data row, so the
// rows share no layer, folder or log. The tests drive the layer through attach(), read what it
// reported from the recorded signals, and look at its private state through A. The private base
// brings in the members of LayerUnderTest unqualified; QObject has to stay the first base for moc.
class TestAttach : public QObject, private layerfixture::LayerUnderTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void admission_data();
    void admission();
    void sizeFromTheHeaderTurnsAwayWithoutDecoding();
    void firstAttachConfiguresTheEngineEvenWhenRejected();
    void rejectionKeepsPlaceAndResets_data();
    void rejectionKeepsPlaceAndResets();
    void samePictureAgainJoinsTheRunningRecognition();
    void anotherPictureBeforeTheFirstReports();
    void reattachAfterDetachReusesTheResult();
    void samePictureUnderAnotherPathIsActiveAtOnce();
    void noWordsThenReattachActivatesWithoutRecognition();
    void pendingRequestsOfADroppedRequest();
    void joiningPrefersTheLatestRequest();
    void unusableTemporaryFolderIsPassedOver();
    void realRecognition();

private:
    void useWords(const QStringList& lines, QSize* size = nullptr);
    QString wordsPicture(const QString& name, const QStringList& lines);
    // Forwards to the layer with the fixture's host. A test that doesn't care about the place gets
    // (10, 20), so a move to another point can be told from the first attach.
    void attach(const QString& file, const QPoint& topLeft = QPoint(10, 20), int* timeSpend = nullptr)
    {
        layer->attach(host.get(), file, topLeft, timeSpend);
    }
    // Shown (the host itself stays off screen) with a result.
    bool active() const { return !layer->isHidden() && A::resultReady(*layer); }
    QVariantMap resultMap(bool noWords) const;

    // Path of the fake's log in the scratch folder, set anew by init(). Its run count is how the
    // tests tell a reused or refused picture from one that was recognised.
    QString log;
};

void TestAttach::init()
{
    // When this fails, Qt Test skips the test function, so the tests may take the layer, host and
    // spy for granted.
    QVERIFY(setUpLayer(QSize(2400, 1600)));
    log = path(QStringLiteral("fake.log"));
    // The fake runs as a child process and gets this through the environment it inherits, so it
    // must be set before the first attach. tearDownLayer() unsets it again.
    qputenv("FAKE_TESSERACT_LOG", log.toLocal8Bit());
}

void TestAttach::cleanup()
{
    // Fails the test when the layer survives. After a rejected first attach it has no parent and
    // is deleted directly; otherwise it must go with the host.
    QVERIFY(tearDownLayer());
}

// Makes the fake answer with the words of lines as drawn by
// wordsPicture, whatever the picture.
void TestAttach::useWords(const QStringList& lines, QSize* size)
{
    QList<testsupport::DrawnWord> words;
    // Drawn only to learn the word boxes and the picture size for the TSV; the image itself is not
    // saved.
    const QImage image = testsupport::drawTextPicture(
        lines, testsupport::testFont(QStringLiteral("Liberation Sans"), 32), &words);
    const QString tsv = path(QStringLiteral("words.tsv"));
    QVERIFY(writeFile(tsv, testsupport::tsvForWords(words, image.size())));
    // A process inherits the environment as it is when it starts, so this must come before the
    // attach whose recognition should find the words.
    qputenv("FAKE_TESSERACT_TSV", tsv.toLocal8Bit());
    if (size)
        *size = image.size();
}

QString TestAttach::wordsPicture(const QString& name, const QStringList& lines)
{
    const QString file = path(name);
    const QImage image = testsupport::drawTextPicture(
        lines, testsupport::testFont(QStringLiteral("Liberation Sans"), 32));
    return image.save(file) ? file : QString();
}

QVariantMap TestAttach::resultMap(bool noWords) const
{
    // The part of a report that comes from the recognition; merged() adds the keys of imageInfo().
    // The time differs from run to run, so "*" accepts any decimal number.
    QVariantMap map{{QStringLiteral("action"), QStringLiteral("result")},
                    {QStringLiteral("status"), noWords ? QStringLiteral("fail") : QStringLiteral("success")},
                    {QStringLiteral("costtime"), QStringLiteral("*")}};
    // The key is there only for a run without words. reportMismatch() compares the key lists
    // exactly, so a success that carried a reason would fail.
    if (noWords)
        map.insert(QStringLiteral("reason"), QStringLiteral("nowords"));
    return map;
}

void TestAttach::admission_data()
{
    QTest::addColumn<QString>("name");
    // Chooses how admission() makes the file, independently of its name. That is what lets a row
    // put PNG data under a GIF suffix.
    QTest::addColumn<QString>("content");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("reason"); // empty: admitted
    // Whether Qt can decode the file. It decides if a rejection's report must carry depth, width
    // and height or must leave them out.
    QTest::addColumn<bool>("loads");

    const QSize small(320, 200);
    QTest::newRow("png") << "photo.png" << "picture" << small << "" << true;
    QTest::newRow("jpeg") << "photo.jpg" << "picture" << small << "" << true;
    QTest::newRow("bmp") << "photo.bmp" << "picture" << small << "" << true;
    // Qt decodes this file, yet it is refused. The report therefore still gives its 1 x 1 size,
    // and its type in lower case, "gif".
    QTest::newRow("gif, upper-case suffix") << "scan.GIF" << "gif" << QSize(1, 1) << "notsupport" << true;
    // The data is a valid PNG that would be admitted under another name, so this row shows that
    // the suffix alone turns a picture away, in any mix of cases.
    QTest::newRow("png named .GiF") << "chart.GiF" << "png" << small << "notsupport" << true;
    // The size is only what the picture is drawn at before it is cut. As the file does not load,
    // the expected report has no width or height.
    QTest::newRow("truncated png") << "broken.png" << "truncated" << small << "notsupport" << false;
    QTest::newRow("zero bytes") << "empty.png" << "empty" << QSize() << "notsupport" << false;
    QTest::newRow("text named .png") << "notes.png" << "text" << QSize() << "notsupport" << false;
    // The report still has a "size" key here, with the value 0.
    QTest::newRow("missing file") << "missing.png" << "missing" << QSize() << "notsupport" << false;
    QTest::newRow("spaces and non-ASCII")
        << QStringLiteral("my pictures/Bild äöü 图片.png") << "picture" << small << "" << true;
    // With no suffix to go by, the format must be given when saving. The expected "type" in the
    // report is then an empty string.
    QTest::newRow("no suffix") << "picture" << "png" << small << "" << true;
    // The limit from both sides: 1920 x 1080 passes in either orientation, and a single pixel more
    // on the long side, 1921 x 1080, is too large.
    QTest::newRow("1920x1080") << "hd.png" << "picture" << QSize(1920, 1080) << "" << true;
    QTest::newRow("1080x1920") << "tall.png" << "picture" << QSize(1080, 1920) << "" << true;
    QTest::newRow("1921x1080") << "wide.png" << "picture" << QSize(1921, 1080) << "toolarge" << true;
    QTest::newRow("2000x1200") << "photo2.png" << "picture" << QSize(2000, 1200) << "toolarge" << true;
}

void TestAttach::admission()
{
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(QSize, size);
    QFETCH(QString, reason);
    QFETCH(bool, loads);

    const QString file = path(name);
    if (content == QLatin1String("picture")) {
        QVERIFY(!savePicture(file, size).isEmpty());
    } else if (content == QLatin1String("png")) {
        // The format is named because the suffix can't supply it: ".GiF" would ask for a format Qt
        // doesn't write, and the other row has no suffix.
        QVERIFY(!savePicture(file, size, "PNG").isEmpty());
    } else if (content == QLatin1String("gif")) {
        QVERIFY(writeFile(file, tinyGif()));
    } else if (content == QLatin1String("truncated")) {
        QVERIFY(!savePicture(file, size, "PNG").isEmpty());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The first half still holds the PNG signature and the header with its permitted 320 x
        // 200. The file is thus refused because its pixels don't decode, not for its type or size.
        QVERIFY(f.resize(f.size() / 2));
    } else if (content == QLatin1String("empty")) {
        QVERIFY(writeFile(file, QByteArray()));
    } else if (content == QLatin1String("text")) {
        QVERIFY(writeFile(file, "not a picture at all\n"));
    }
    // Checks the preparation itself. A content name that matches no branch above creates no file
    // and is caught here, unless it is "missing".
    QCOMPARE(QFile::exists(file), content != QLatin1String("missing"));

    // An arbitrary marker: finding it unchanged after the call shows that attach() does not write
    // through the pointer, whether the picture is refused or admitted.
    int timeSpend = -77;
    attach(file, QPoint(12, 34), &timeSpend);
    QCOMPARE(timeSpend, -77);
    QVERIFY(A::ocrLogic(*layer));

    if (!reason.isEmpty()) {
        // No event loop has run since attach(), so a rejection must be reported from within the
        // call itself.
        QCOMPARE(reports->count(), 1);
        // The time is compared exactly here, unlike in resultMap(): nothing was recognised, so it
        // must be "0".
        const QVariantMap expected = merged(
            {{QStringLiteral("action"), QStringLiteral("result")},
             {QStringLiteral("status"), QStringLiteral("fail")},
             {QStringLiteral("reason"), reason},
             {QStringLiteral("costtime"), QStringLiteral("0")}},
            imageInfo(file, loads ? size.width() : -1, loads ? size.height() : -1));
        const QString mismatch = reportMismatch(reports->first(), expected);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        // The first attach was rejected: nothing was laid over the host.
        QVERIFY(layer->isHidden());
        QVERIFY(!layer->parent());
        QVERIFY(!A::resultReady(*layer));
        QVERIFY(A::requestKey(*layer).isEmpty());
        QVERIFY(A::attachedPath(*layer).isEmpty());
        QVERIFY(A::pixmap(*layer).isNull());
        QVERIFY(A::pendingRequests(*layer).isEmpty());
        QVERIFY(!layer->property("raw_size").isValid());
        // Leaves time for a second report or a late start of the fake to show up before both
        // counts are checked.
        QTest::qWait(100);
        QCOMPARE(reports->count(), 1);
        QCOMPARE(fakeRuns(log), 0);
        return;
    }

    // Admitted: laid over the host, waiting, and nothing reported yet.
    QCOMPARE(reports->count(), 0);
    QCOMPARE(layer->parentWidget(), host.get());
    // The host is never shown, so isVisible() would be false. isVisibleTo() asks whether the layer
    // would appear if the host did.
    QVERIFY(layer->isVisibleTo(host.get()));
    QVERIFY(!layer->isHidden());
    QCOMPARE(layer->pos(), QPoint(12, 34));
    QCOMPARE(layer->size(), size);
    const QVariant rawSize = layer->property("raw_size");
    QCOMPARE(rawSize.userType(), int(QMetaType::QSize));
    QCOMPARE(rawSize.toSize(), size);
    QCOMPARE(A::pixmap(*layer).size(), size);
    QCOMPARE(A::attachedPath(*layer), file);
    QVERIFY(!A::resultReady(*layer));
    const QString key = A::requestKey(*layer);
    QVERIFY(!key.isEmpty());
    // The bookkeeping maps a request's key to the path as it was passed to attach(). The entry
    // stays until a report for that path arrives.
    QCOMPARE(A::pendingRequests(*layer), (QMap<QString, QString>{{key, file}}));

    // The fake found nothing: one result report for this file.
    QVERIFY(testsupport::waitForSignals(*reports, 1));
    const QString mismatch =
        reportMismatch(reports->first(), merged(resultMap(true), imageInfo(file, size.width(), size.height())));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(A::pendingRequests(*layer).isEmpty());
    // A run that finds no words leaves the layer in place but not ready; the tests' active() would
    // be false here.
    QVERIFY(!A::resultReady(*layer));
    QVERIFY(!layer->isHidden());
    QCOMPARE(fakeRuns(log), 1);
}

void TestAttach::sizeFromTheHeaderTurnsAwayWithoutDecoding()
{
    // A PNG whose header claims 40000 x 40000 one-bit pixels and whose pixel
    // data is empty: decoding it would allocate 6 GB. The header alone turns
    // it away, and the report's size keys come from it.
    auto crc32 = [](const QByteArray& bytes) {
        // The CRC that PNG puts after each chunk, computed bit by bit: it starts with all ones,
        // and the result is inverted at the end. The inner expression 0 - (crc & 1) is all ones
        // when the lowest bit is set and zero otherwise, so the polynomial is applied only for a
        // set bit. For "IEND" this gives 0xae426082.
        quint32 crc = 0xffffffffu;
        for (const char c : bytes) {
            crc ^= quint8(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    auto bigEndian = [](quint32 v) {
        // PNG stores its numbers with the highest byte first: 40000 is 0x9c40 and becomes 00 00 9c
        // 40. The length is passed explicitly because a zero byte would otherwise end the string.
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    // Chunk type, width, height, then five bytes: one bit per sample, greyscale, and zeros for
    // compression, filter and interlacing. The type belongs in here because the CRC covers it,
    // while the chunk's length does not: 17 bytes here, 13 in the length field.
    const QByteArray ihdr = QByteArray("IHDR") + bigEndian(40000) + bigEndian(40000)
                            + QByteArray("\x01\x00\x00\x00\x00", 5);
    // Each chunk is length, type, data and CRC. The signature's 8 bytes, 25 for IHDR and 12 each
    // for the empty IDAT and IEND make a file of 57 bytes. The CRCs must be right, so that the
    // file is refused for its size and not as a damaged PNG.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + ihdr + bigEndian(crc32(ihdr))
                           + bigEndian(0) + "IDAT" + bigEndian(crc32("IDAT")) + bigEndian(0) + "IEND"
                           + bigEndian(crc32("IEND"));
    const QString file = path(QStringLiteral("bomb.png"));
    QVERIFY(writeFile(file, png));

    attach(file);
    QCOMPARE(reports->count(), 1);
    // Written out by hand because imageInfo() would load the file into a QPixmap, the very
    // decoding this test is about. The expected depth is that of any pixmap on this platform, not
    // the one bit from the header.
    const QVariantMap expected{{QStringLiteral("action"), QStringLiteral("result")},
                               {QStringLiteral("status"), QStringLiteral("fail")},
                               {QStringLiteral("reason"), QStringLiteral("toolarge")},
                               {QStringLiteral("costtime"), QStringLiteral("0")},
                               {QStringLiteral("type"), QStringLiteral("png")},
                               {QStringLiteral("size"), qint64(png.size())},
                               {QStringLiteral("depth"), QPixmap(1, 1).depth()},
                               {QStringLiteral("width"), 40000},
                               {QStringLiteral("height"), 40000}};
    const QString mismatch = reportMismatch(reports->first(), expected);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(layer->isHidden());
    QCOMPARE(fakeRuns(log), 0);
}

void TestAttach::firstAttachConfiguresTheEngineEvenWhenRejected()
{
    attach(path(QStringLiteral("missing.png")));
    OcrLogic* logic = A::ocrLogic(*layer);
    QVERIFY(logic);
    // The layer owns the engine as its QObject parent, so the pointer stays good for the rest of
    // the test.
    QCOMPARE(logic->parent(), layer.data());
    QVERIFY(layer->isHidden());
    QVERIFY(!layer->parent());
    QCOMPARE(reports->count(), 1);

    // From here on the module folder has no Tesseract at all: a later
    // attach still runs the program configured by the first one.
    QTemporaryDir elsewhere;
    lumaread::overrideModuleDir(elsewhere.path());
    const QString picture = savePicture(path(QStringLiteral("a.png")), QSize(200, 120));
    attach(picture);
    // Two in all: the rejection of the missing file was the first.
    QVERIFY(testsupport::waitForSignals(*reports, 2));
    // Put back only once the report is in, so that the whole run took place with the other folder
    // in force, and before that folder is deleted at the end of the test.
    lumaread::overrideModuleDir(moduleDir->path());

    QCOMPARE(A::ocrLogic(*layer), logic);
    const QList<QStringList> runs = testsupport::fakeTesseractRuns(log);
    QCOMPARE(runs.size(), 1);
    // The fake was handed the picture's copy in the request's private
    // folder, whose path is the request key.
    QVERIFY(!runs.first().isEmpty());
    QCOMPARE(testsupport::fakeTesseractPictures(log).first(), A::requestKey(*layer) + QStringLiteral("/piece-1.bmp"));
    QCOMPARE(reports->at(1).at(1).toMap().value(QStringLiteral("width")).toInt(), 200);
}

void TestAttach::rejectionKeepsPlaceAndResets_data()
{
    QTest::addColumn<QString>("state");
    // The states differ in what a rejection could spoil: a finished result on show, a recognition
    // still running, or a hidden layer that has kept its picture.
    QTest::newRow("active") << "active";
    QTest::newRow("waiting") << "waiting";
    QTest::newRow("detached") << "detached";
}

void TestAttach::rejectionKeepsPlaceAndResets()
{
    QFETCH(QString, state);
    useWords({QStringLiteral("Some words")});
    if (state == QLatin1String("waiting"))
        qputenv("FAKE_TESSERACT_DELAY", "1");
    const QString picture = savePicture(path(QStringLiteral("a.png")), QSize(400, 300));
    attach(picture, QPoint(7, 9));
    // Must be read now, since both detach() and a rejection clear it.
    const QString key = A::requestKey(*layer);
    if (state != QLatin1String("waiting")) {
        QVERIFY(testsupport::waitForSignals(*reports, 1));
        QVERIFY(active());
    }
    if (state == QLatin1String("detached"))
        layer->detach();
    const bool hidden = layer->isHidden();
    // Empty for the active and detached rows, whose report has already removed the entry; one
    // entry for the waiting row.
    const QMap<QString, QString> pending = A::pendingRequests(*layer);
    // The cache key changes when the pixmap is replaced or altered, so comparing it later shows
    // that the very same picture was kept, without comparing pixels.
    const qint64 pixmapKey = A::pixmap(*layer).cacheKey();
    const QRect geometry = layer->geometry();
    // The user's state is planted by hand, with values unlike the reset ones, so that each field
    // shows whether the rejection cleared it or left it alone.
    A::textModeOn(*layer) = true;
    A::selectionRect(*layer) = QRectF(10, 11, 50, 20);
    A::pressPos(*layer) = QPoint(3, 4);
    A::ocrBtnMoved(*layer) = true;
    A::ocrBtnRect(*layer) = QRect(50, 60, 32, 32);
    const int before = reports->count();

    // The place differs from (7, 9) on purpose: a rejection that moved the layer would show in its
    // geometry.
    attach(path(QStringLiteral("gone.png")), QPoint(500, 500));

    QCOMPARE(reports->count(), before + 1);
    QCOMPARE(reports->last().at(1).toMap().value(QStringLiteral("reason")).toString(),
             QStringLiteral("notsupport"));
    // Kept: place, visibility, picture and bookkeeping.
    QCOMPARE(layer->isHidden(), hidden);
    QCOMPARE(layer->parentWidget(), host.get());
    QCOMPARE(layer->geometry(), geometry);
    QCOMPARE(A::pixmap(*layer).cacheKey(), pixmapKey);
    QCOMPARE(A::attachedPath(*layer), picture);
    QCOMPARE(A::pendingRequests(*layer), pending);
    QCOMPARE(A::ocrBtnRect(*layer), QRect(50, 60, 32, 32));
    // Reset.
    QVERIFY(!A::resultReady(*layer));
    QVERIFY(A::requestKey(*layer).isEmpty());
    QVERIFY(!A::textModeOn(*layer));
    // Only the size is cleared: 50 x 20 becomes 0 x 0 while the corner stays at (10, 11).
    QCOMPARE(A::selectionRect(*layer), QRectF(10, 11, 0, 0));
    QCOMPARE(A::pressPos(*layer), QPoint(0, 0));
    QVERIFY(!A::ocrBtnMoved(*layer));

    if (state == QLatin1String("waiting")) {
        QCOMPARE(pending, (QMap<QString, QString>{{key, picture}}));
        // The recognition still reports, but no longer belongs to the layer.
        QVERIFY(testsupport::waitForSignals(*reports, before + 2));
        const QString mismatch =
            reportMismatch(reports->last(), merged(resultMap(false), imageInfo(picture, 400, 300)));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        // The rejection cleared the layer's request key, so this late success must not make the
        // layer active, though it does remove the pending entry.
        QVERIFY(!A::resultReady(*layer));
        QVERIFY(A::pendingRequests(*layer).isEmpty());
    }
}

void TestAttach::samePictureAgainJoinsTheRunningRecognition()
{
    useWords({QStringLiteral("Some words")});
    // Keeps the recognition running while the second attach comes in; without it the result could
    // already be there to reuse.
    qputenv("FAKE_TESSERACT_DELAY", "1");
    const QString picture = savePicture(path(QStringLiteral("a.png")), QSize(400, 300));
    attach(picture);
    const QString key = A::requestKey(*layer);
    QVERIFY(!key.isEmpty());
    // Joining takes over the new place but makes no new request: the key and the single pending
    // entry stay as they were.
    attach(picture, QPoint(40, 50));

    QCOMPARE(A::requestKey(*layer), key);
    QCOMPARE(A::pendingRequests(*layer), (QMap<QString, QString>{{key, picture}}));
    QVERIFY(!A::resultReady(*layer));
    QCOMPARE(layer->pos(), QPoint(40, 50));
    QCOMPARE(reports->count(), 0);

    QVERIFY(testsupport::waitForSignals(*reports, 1));
    QVERIFY(active());
    // A second recognition would report or log a run within this time.
    QTest::qWait(300);
    QCOMPARE(reports->count(), 1);
    QCOMPARE(fakeRuns(log), 1);
    const QString mismatch =
        reportMismatch(reports->first(), merged(resultMap(false), imageInfo(picture, 400, 300)));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(A::pendingRequests(*layer).isEmpty());
}

void TestAttach::anotherPictureBeforeTheFirstReports()
{
    useWords({QStringLiteral("Some words")});
    // Much longer than in the joining tests, so that A cannot end by itself before B arrives.
    qputenv("FAKE_TESSERACT_DELAY", "30");
    const QString a = savePicture(path(QStringLiteral("a.png")), QSize(400, 300));
    const QString b = savePicture(path(QStringLiteral("b.png")), QSize(500, 350));
    attach(a);
    const QString keyA = A::requestKey(*layer);
    // The fake logs its arguments before it sleeps, so one run in the log means A is under way. It
    // already has its own copy of the environment, and lifting the delay now affects only B.
    QTRY_VERIFY_WITH_TIMEOUT(fakeRuns(log) == 1, 10000);
    // B comes while A is being recognised: A's recognition is of no use any
    // more and ends at once, without a report.
    qunsetenv("FAKE_TESSERACT_DELAY");
    attach(b);
    const QString keyB = A::requestKey(*layer);
    QVERIFY(!keyB.isEmpty());
    QVERIFY(keyB != keyA);
    QCOMPARE(A::pendingRequests(*layer), (QMap<QString, QString>{{keyA, a}, {keyB, b}}));
    QCOMPARE(layer->size(), QSize(500, 350));

    QVERIFY(testsupport::waitForSignals(*reports, 1, 10000));
    const QString mismatch = reportMismatch(reports->at(0), merged(resultMap(false), imageInfo(b, 500, 350)));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(active());
    QTest::qWait(300);
    QCOMPARE(reports->count(), 1);
    // A's entry stays until a recognition of a.png reports.
    QCOMPARE(A::pendingRequests(*layer), (QMap<QString, QString>{{keyA, a}}));
    QCOMPARE(fakeRuns(log), 2);
    // A request's key is the path of its private folder, so this checks that the folder of the
    // abandoned recognition was removed.
    QVERIFY(!QFileInfo::exists(keyA));
}

void TestAttach::reattachAfterDetachReusesTheResult()
{
    useWords({QStringLiteral("Some words")});
    const QString picture = savePicture(path(QStringLiteral("a.png")), QSize(400, 300));
    attach(picture);
    QVERIFY(testsupport::waitForSignals(*reports, 1));
    QVERIFY(active());
    OcrLogic* logic = A::ocrLogic(*layer);

    layer->detach();
    QVERIFY(layer->isHidden());
    QCOMPARE(layer->parentWidget(), host.get());
    QVERIFY(!A::resultReady(*layer));
    QVERIFY(A::requestKey(*layer).isEmpty());
    // The picture outlives detach(), as does the parent; only the ready flag and the request key
    // are cleared.
    QVERIFY(!A::pixmap(*layer).isNull());

    attach(picture, QPoint(30, 40));
    // Checked straight after attach(), before any event is handled: the layer reuses the engine's
    // result instead of waiting for a report.
    QVERIFY(active());
    QCOMPARE(layer->pos(), QPoint(30, 40));
    QCOMPARE(A::ocrLogic(*layer), logic);
    QVERIFY(logic->isResultValid());
    QTest::qWait(300);
    QCOMPARE(reports->count(), 1);
    QCOMPARE(fakeRuns(log), 1);
    QVERIFY(A::pendingRequests(*layer).isEmpty());
}

void TestAttach::samePictureUnderAnotherPathIsActiveAtOnce()
{
    useWords({QStringLiteral("Some words")});
    qputenv("FAKE_TESSERACT_DELAY", "1");
    const QString picture = savePicture(path(QStringLiteral("a.png")), QSize(400, 300));
    // The extra "/./" makes a different string for the same file. Pending requests are matched by
    // string, the picture itself is not.
    const QString written = files->path() + QStringLiteral("/./a.png");
    attach(picture);
    const QString key = A::requestKey(*layer);

    attach(written);
    // Same file, same picture; but no pending request has this exact path.
    QVERIFY(active());
    QCOMPARE(A::requestKey(*layer), key);
    QCOMPARE(A::attachedPath(*layer), written);
    QCOMPARE(A::pendingRequests(*layer), (QMap<QString, QString>{{key, picture}}));
    // The layer already counts as active although the recognition is still running and has
    // reported nothing.
    QCOMPARE(reports->count(), 0);

    QVERIFY(testsupport::waitForSignals(*reports, 1));
    const QString mismatch =
        reportMismatch(reports->first(), merged(resultMap(false), imageInfo(picture, 400, 300)));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(active());
    // The report removes the entry under the path it was requested with, even though the layer now
    // holds the other spelling.
    QVERIFY(A::pendingRequests(*layer).isEmpty());
    QCOMPARE(fakeRuns(log), 1);
}

void TestAttach::noWordsThenReattachActivatesWithoutRecognition()
{
    // useWords() is left out on purpose: without a prepared answer the fake finds no words.
    const QString picture = savePicture(path(QStringLiteral("blank.png")), QSize(400, 300));
    attach(picture);
    QVERIFY(testsupport::waitForSignals(*reports, 1));
    QCOMPARE(reports->first().at(1).toMap().value(QStringLiteral("reason")).toString(),
             QStringLiteral("nowords"));
    QVERIFY(!layer->isHidden());
    QVERIFY(!A::resultReady(*layer));

    attach(picture);
    // The first attach ended without a ready result, but attaching the same picture again accepts
    // the empty one and activates the layer at once.
    QVERIFY(active());
    QTest::qWait(300);
    QCOMPARE(reports->count(), 1);
    QCOMPARE(fakeRuns(log), 1);
    // Active with nothing in it.
    QVERIFY(layer->getFullText().isEmpty());
}

void TestAttach::pendingRequestsOfADroppedRequest()
{
    useWords({QStringLiteral("Some words")});
    qputenv("FAKE_TESSERACT_DELAY", "30");
    const QString a = savePicture(path(QStringLiteral("a.png")), QSize(400, 300));
    const QString b = savePicture(path(QStringLiteral("b.png")), QSize(500, 350));
    attach(a);
    const QString keyA1 = A::requestKey(*layer);
    QTRY_VERIFY_WITH_TIMEOUT(fakeRuns(log) == 1, 10000);
    qunsetenv("FAKE_TESSERACT_DELAY");
    attach(b);
    const QString keyB = A::requestKey(*layer);
    // A again, a new picture after B: its request replaces B's.
    attach(a);
    const QString keyA2 = A::requestKey(*layer);
    // A repeated picture gets a new key once another has come between, so a.png is listed twice,
    // and no entry goes away just because its request was replaced.
    QCOMPARE(A::pendingRequests(*layer), (QMap<QString, QString>{{keyA1, a}, {keyB, b}, {keyA2, a}}));

    // Only the latest reports, and it takes both entries of a.png with it.
    QVERIFY(testsupport::waitForSignals(*reports, 1, 10000));
    QString mismatch = reportMismatch(reports->at(0), merged(resultMap(false), imageInfo(a, 400, 300)));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(active());
    QTest::qWait(300);
    QCOMPARE(reports->count(), 1);
    // Entries are removed by path, not by key: the one report for a.png clears both keyA1 and
    // keyA2 and leaves b.png alone.
    QCOMPARE(A::pendingRequests(*layer), (QMap<QString, QString>{{keyB, b}}));

    // B's stale entry goes when a recognition of b.png reports.
    attach(b);
    const QString keyB2 = A::requestKey(*layer);
    QCOMPARE(A::pendingRequests(*layer), (QMap<QString, QString>{{keyB, b}, {keyB2, b}}));
    QVERIFY(testsupport::waitForSignals(*reports, 2));
    mismatch = reportMismatch(reports->at(1), merged(resultMap(false), imageInfo(b, 500, 350)));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(A::pendingRequests(*layer).isEmpty());
    QVERIFY(active());
}

void TestAttach::joiningPrefersTheLatestRequest()
{
    useWords({QStringLiteral("Some words")});
    qputenv("FAKE_TESSERACT_DELAY", "1");
    const QString running = savePicture(path(QStringLiteral("r.png")), QSize(300, 200));
    const QString a = savePicture(path(QStringLiteral("a.png")), QSize(400, 300));
    const QString b = savePicture(path(QStringLiteral("b.png")), QSize(500, 350));
    attach(running);
    // With r.png certainly under way, the attaches that follow all arrive while the engine is
    // busy.
    QTRY_VERIFY_WITH_TIMEOUT(fakeRuns(log) == 1, 10000);
    attach(a); // replaced by B's request before or while it runs: it never reports
    const QString droppedA = A::requestKey(*layer);
    attach(b);
    attach(a); // a new picture after B: a second request for a.png
    const QString latestA = A::requestKey(*layer);
    // Confirms the situation the test needs: two keys for one path, of which only the later one
    // will report.
    QCOMPARE(A::pendingRequests(*layer).keys(a).size(), 2);

    // The same picture again joins the request that will report, whatever
    // order the two keys sort in.
    attach(a);
    QCOMPARE(A::requestKey(*layer), latestA);
    QVERIFY(A::requestKey(*layer) != droppedA);
    QVERIFY(testsupport::waitForSignals(*reports, 1));
    QTRY_VERIFY_WITH_TIMEOUT(active(), 10000);
    QTest::qWait(300);
    // Five attaches, one report: r.png and b.png were replaced, and the last attach joined a
    // request instead of adding one.
    QCOMPARE(reports->count(), 1);
    QCOMPARE(testsupport::fakeTesseractPictures(log).last(), latestA + QStringLiteral("/piece-1.bmp"));
}

void TestAttach::unusableTemporaryFolderIsPassedOver()
{
    useWords({QStringLiteral("Some words")});
    const QString picture = savePicture(path(QStringLiteral("a.png")), QSize(400, 300));
    // The temporary folder is a file: the recognition goes to the next
    // usable folder, and nothing is written where TMPDIR points.
    const QString notAFolder = path(QStringLiteral("not-a-folder"));
    QVERIFY(writeFile(notAFolder, "x"));
    const QByteArray tmpdir = qgetenv("TMPDIR");
    // Kept apart from the value because qgetenv() returns an empty array both for an unset
    // variable and for an empty one.
    const bool hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMPDIR", notAFolder.toLocal8Bit());
    // The request's folder is chosen during this call, as the key below shows, so TMPDIR can be
    // put back straight afterwards.
    attach(picture, QPoint(5, 5));
    if (hadTmpdir)
        qputenv("TMPDIR", tmpdir);
    else
        qunsetenv("TMPDIR");

    QVERIFY2(A::requestKey(*layer).startsWith(testsupport::fallbackTemporaryFolder() + QLatin1String("/lumaread-")),
             qPrintable(A::requestKey(*layer)));
    QVERIFY(testsupport::waitForSignals(*reports, 1));
    const QString mismatch = reportMismatch(reports->first(), merged(resultMap(false), imageInfo(picture, 400, 300)));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(active());
    // Still the one byte written above: the file in the folder's place was not touched.
    QCOMPARE(QFileInfo(notAFolder).size(), 1);
    // The private folder in the fallback place is removed as well once the result is in.
    QVERIFY(!QFileInfo::exists(A::requestKey(*layer)));
}

void TestAttach::realRecognition()
{
    // Has to come before the first attach, which fixes the program for the layer's whole life;
    // init() has set up the fake.
    useProgram(testsupport::realTesseract());
    QList<testsupport::DrawnWord> words;
    const QImage image = testsupport::drawTextPicture(
        {QStringLiteral("Recognised words"), QStringLiteral("become selectable")},
        testsupport::testFont(QStringLiteral("Liberation Sans"), 36), &words);
    const QString picture = path(QStringLiteral("page.png"));
    QVERIFY(image.save(picture));

    attach(picture, QPoint(0, 0));
    QVERIFY(testsupport::waitForSignals(*reports, 1));
    const QString mismatch = reportMismatch(
        reports->first(), merged(resultMap(false), imageInfo(picture, image.width(), image.height())));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(active());
    QCOMPARE(layer->size(), image.size());

    // Every drawn word lies under one recognised word.
    const QList<QRectF> found = A::ocrLogic(*layer)->rectsAtLevel(OcrLevel::Word, 0);
    // Equal counts alone could hide one word split in two and another missed, so each drawn box
    // must also meet exactly one recognised box. The layer is at its original size, which lets the
    // two be compared directly.
    QCOMPARE(found.size(), words.size());
    for (const testsupport::DrawnWord& w : qAsConst(words)) {
        int hits = 0;
        for (const QRectF& r : found)
            hits += r.intersects(QRectF(w.box));
        QVERIFY2(hits == 1, qPrintable(w.text));
    }
}

// Creates the QApplication that widgets need and runs the slots. The moc output is included after
// it because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestAttach)
#include "tst_attach.moc"
