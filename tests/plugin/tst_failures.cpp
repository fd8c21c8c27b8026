// What a host is told when recognition fails: every broken, hung or lying
// Tesseract gives one result report "fail" / "ocrfail" with its reason,
// within the time limit, and leaves no process of its own behind; no
// failure is ever reported as a picture without text. Also the calls a
// host can make that cannot be carried out.

#include "common/layeraccess.h"
#include "common/screenshots.h"
#include "common/testsupport.h"
#include "layerfixture.h"
#include "pipeline/ocrlogic.h"
#include "plugin/ocrtextlayerwidget.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <csignal>
#include <limits>
#include <thread>

using namespace lumaread;

using A = OcrTextLayerWidgetTestAccess;
using namespace layerfixture;

class TestFailures : public QObject, private layerfixture::LayerUnderTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void failedRecognitionIsReportedAsSuch_data();
    void failedRecognitionIsReportedAsSuch();
    void failedPictureIsRecognisedAgainOnTheNextAttach();
    void warmRecogniserInTroubleIsReportedAndTheNextPictureIsRead_data();
    void warmRecogniserInTroubleIsReportedAndTheNextPictureIsRead();
    void nullHostIsIgnored();
    void scaleRatiosThatCannotBeHeldAreIgnored_data();
    void scaleRatiosThatCannotBeHeldAreIgnored();

private:
    // The short time limit the tests run with instead of the real one.
    static constexpr int kTimeLimitMs = 1500;
    // Makes the layer's engine run program with the test's time limit.
    void configure(const QString& program);
    // Draws text as page.png and makes the fake answer with its words.
    // Returns the picture's path ("" when it could not be written).
    QString pageWithResult(const QString& text, QImage* image = nullptr);
    QString marker;
};

void TestFailures::init()
{
    QVERIFY(setUpLayer(QSize(800, 600)));
    marker = testsupport::runMarker(
        QStringLiteral("test-failures-")
        + QString::fromLatin1(QTest::currentDataTag() ? QTest::currentDataTag() : "x")
              .replace(QLatin1Char(' '), QLatin1Char('_')));
}

void TestFailures::cleanup()
{
    QVERIFY(tearDownLayer());
    QVERIFY(testsupport::waitUntilNoProcessWithMarker(marker));
    QCOMPARE(testsupport::lumareadTempFiles(), QStringList());
}

void TestFailures::configure(const QString& program)
{
    // The first attach makes the engine, even for a picture it turns away.
    layer->attach(host.get(), path(QStringLiteral("none.png")), QPoint(0, 0));
    reports->clear();
    A::ocrLogic(*layer)->setConfig({{QStringLiteral("tesseract_path"), program},
                                    {QStringLiteral("time_limit_ms"), QString::number(kTimeLimitMs)}});
}

QString TestFailures::pageWithResult(const QString& text, QImage* image)
{
    QList<testsupport::DrawnWord> words;
    const QImage drawn =
        testsupport::drawTextPicture({text}, testsupport::testFont(QStringLiteral("Liberation Sans"), 32), &words);
    const QString picture = path(QStringLiteral("page.png"));
    const QString tsv = path(QStringLiteral("page.tsv"));
    if (!drawn.save(picture) || !writeFile(tsv, testsupport::tsvForWords(words, drawn.size())))
        return QString();
    qputenv("FAKE_TESSERACT_TSV", QFile::encodeName(tsv));
    if (image)
        *image = drawn;
    return picture;
}

void TestFailures::failedRecognitionIsReportedAsSuch_data()
{
    // program: "fake" or a path; settings: NAME=value pairs for the fake,
    // ';'-separated ("MARKER" stands for the test's process marker).
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("error"); // what the report's "error" holds

    QTest::newRow("exits 1") << "fake" << "FAKE_TESSERACT_EXIT=1;FAKE_TESSERACT_STDERR=Error, cannot read input file"
                             << "Error, cannot read input file";
    QTest::newRow("SIGSEGV") << "fake" << "FAKE_TESSERACT_CRASH=1" << "Tesseract crashed";
    QTest::newRow("writes nothing") << "fake" << "FAKE_TESSERACT_NO_RESULT=1" << "Tesseract wrote no result";
    QTest::newRow("missing") << "/nonexistent/tesseract" << ""
                             << "cannot start /nonexistent/tesseract: execve: No such file or directory";
    QTest::newRow("never ends") << "fake" << "FAKE_TESSERACT_FOREVER=1;FAKE_TESSERACT_SPAWN=MARKER"
                                << "Tesseract did not finish within 1.5 s";
    QTest::newRow("forks a child that sleeps, then fails")
        << "fake" << "FAKE_TESSERACT_SPAWN=MARKER;FAKE_TESSERACT_EXIT=2" << "Tesseract exited with code 2";
    QTest::newRow("language missing, exits 0")
        << "fake" << "FAKE_TESSERACT_STDERR=Failed loading language 'xyz'" << "Failed loading language 'xyz'";
}

void TestFailures::failedRecognitionIsReportedAsSuch()
{
    QFETCH(QString, program);
    QFETCH(QString, settings);
    QFETCH(QString, error);

    configure(program == QLatin1String("fake") ? testsupport::fakeTesseract() : program);
    // A result with words, which a failed run must not hand out.
    QImage image;
    const QString picture = pageWithResult(QStringLiteral("Never shown"), &image);
    QVERIFY(!picture.isEmpty());
    const testsupport::ScopedSettings fake(QString(settings).replace(QLatin1String("MARKER"), marker));

    layer->attach(host.get(), picture, QPoint(0, 0));
    // By the time limit at the latest (with room for a loaded machine):
    // nothing waits for a child that hangs.
    QVERIFY(testsupport::waitForSignals(*reports, 1, 4 * kTimeLimitMs));

    const QVariantMap expected = merged({{QStringLiteral("action"), QStringLiteral("result")},
                                         {QStringLiteral("status"), QStringLiteral("fail")},
                                         {QStringLiteral("reason"), QStringLiteral("ocrfail")},
                                         {QStringLiteral("costtime"), QStringLiteral("*")},
                                         {QStringLiteral("error"), error}},
                                        imageInfo(picture, image.width(), image.height()));
    const QString mismatch = reportMismatch(reports->first(), expected);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // Nothing of ours runs any more, and the layer has nothing to select.
    QVERIFY(testsupport::waitUntilNoProcessWithMarker(marker));
    QVERIFY(!A::resultReady(*layer));
    QCOMPARE(layer->getFullText(), QString());
    QTest::qWait(100);
    QCOMPARE(reports->count(), 1);
}

void TestFailures::failedPictureIsRecognisedAgainOnTheNextAttach()
{
    configure(testsupport::fakeTesseract());
    const QString picture = pageWithResult(QStringLiteral("Second try"));
    QVERIFY(!picture.isEmpty());
    {
        const testsupport::ScopedSettings failing(QStringLiteral("FAKE_TESSERACT_EXIT=1"));
        layer->attach(host.get(), picture, QPoint(0, 0));
        QVERIFY(testsupport::waitForSignals(*reports, 1));
    }
    QCOMPARE(reports->first().at(1).toMap().value(QStringLiteral("reason")).toString(), QStringLiteral("ocrfail"));

    // A failure is not the picture's result: the same picture again is
    // recognised again (a blank picture's "no words" would be kept).
    layer->attach(host.get(), picture, QPoint(0, 0));
    QVERIFY(testsupport::waitForSignals(*reports, 2));
    QCOMPARE(reports->at(1).at(1).toMap().value(QStringLiteral("status")).toString(), QStringLiteral("success"));
    QCOMPARE(layer->getFullText(), QStringLiteral("Second try"));
}

void TestFailures::warmRecogniserInTroubleIsReportedAndTheNextPictureIsRead_data()
{
    QTest::addColumn<int>("signal"); // sent to a worker while it reads
    QTest::addColumn<int>("timeLimitMs");
    QTest::addColumn<QString>("error");
    // A crash or a hang ends the workers of its own recognition, and the
    // helper serves on.
    // A crash or a hang ends the workers of its own recognition, and the
    // helper serves on.
    // An illegal instruction: a crash the sanitizers leave to the kernel,
    // so that an instrumented build dies of the same signal. The usual
    // limit, so that the crash ends the reading, however slowly a loaded
    // machine reads.
    QTest::newRow("a worker crashes") << int(SIGILL) << 60000 << "Tesseract crashed: killed by signal 4";
    QTest::newRow("a worker hangs") << int(SIGSTOP) << 3000 << "Tesseract did not finish within 3 s";
}

// The helper is started and its languages loaded by a first picture, under
// the usual limit: the limit of the troubled reading then bounds the reading
// alone, not the helper's start, which takes seconds on a loaded machine
// under the sanitizers. The striker looks for a worker of the troubled
// reading until the report has come, and takes note of the helper as soon
// as it sees one.
void TestFailures::warmRecogniserInTroubleIsReportedAndTheNextPictureIsRead()
{
    QFETCH(int, signal);
    QFETCH(int, timeLimitMs);
    QFETCH(QString, error);
    const QString helper = testsupport::warmRecognizerProgram();
    if (helper.isEmpty())
        QSKIP("the warm recogniser is not built (no libtesseract-dev)");
    layer->attach(host.get(), path(QStringLiteral("none.png")), QPoint(0, 0));
    reports->clear();
    const QMap<QString, QString> config{{QStringLiteral("tesseract_path"), testsupport::realTesseract()},
                                        {QStringLiteral("recognizer_path"), helper}};
    A::ocrLogic(*layer)->setConfig(config);
    const QString warm = path(QStringLiteral("warm.png"));
    QVERIFY(testsupport::drawTextPicture({QStringLiteral("Warm and loaded")},
                                         testsupport::testFont(QStringLiteral("Liberation Sans"), 32))
                .save(warm));
    layer->attach(host.get(), warm, QPoint(0, 0));
    QVERIFY(testsupport::waitForSignals(*reports, 1, 120000));
    QCOMPARE(reports->first().at(1).toMap().value(QStringLiteral("status")).toString(), QStringLiteral("success"));
    // Its workers stay a moment for a next piece; the striker's worker must
    // be one of the troubled reading, not an idle one of the first picture.
    const QList<qint64> helpers = testsupport::warmRecognizers();
    QCOMPARE(helpers.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::warmRecognizerWorkers(helpers.first()).isEmpty(), 60000);
    QMap<QString, QString> limited = config;
    limited.insert(QStringLiteral("time_limit_ms"), QString::number(timeLimitMs));
    A::ocrLogic(*layer)->setConfig(limited);

    // A page that keeps a worker busy for a second or more.
    const QString dense = path(QStringLiteral("dense.png"));
    QVERIFY(testsupport::drawTextPage(4, QSize(1600, 900), 16, 1.5, 30).save(dense));
    std::atomic<qint64> recognizer{0};
    std::atomic<bool> reported{false};
    std::thread striker([&] {
        // A guard against a hang only: the report ends the search.
        QDeadlineTimer deadline(300000);
        while (!reported && !deadline.hasExpired()) {
            const QList<qint64> helpers = testsupport::warmRecognizers();
            const QList<qint64> workers =
                helpers.isEmpty() ? QList<qint64>() : testsupport::warmRecognizerWorkers(helpers.first());
            if (!workers.isEmpty()) {
                recognizer = helpers.first();
                QThread::msleep(100);
                ::kill(pid_t(workers.first()), signal);
                return;
            }
            QThread::msleep(5);
        }
    });
    layer->attach(host.get(), dense, QPoint(0, 0));
    const bool answered = testsupport::waitForSignals(*reports, 2, timeLimitMs + 120000);
    reported = true;
    striker.join();
    QVERIFY(recognizer != 0);
    QVERIFY(answered);
    const QVariantMap report = reports->at(1).at(1).toMap();
    QCOMPARE(report.value(QStringLiteral("reason")).toString(), QStringLiteral("ocrfail"));
    QCOMPARE(report.value(QStringLiteral("error")).toString(), error);
    // The workers of the troubled reading went (the helper serves on); the
    // next picture is read, under the usual limit again.
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::warmRecognizerWorkers(recognizer).isEmpty(), 60000);
    A::ocrLogic(*layer)->setConfig(config);
    layer->attach(host.get(), pageWithResult(QStringLiteral("Read again after the trouble")), QPoint(0, 0));
    QVERIFY(testsupport::waitForSignals(*reports, 3, 120000));
    QCOMPARE(reports->at(2).at(1).toMap().value(QStringLiteral("status")).toString(), QStringLiteral("success"));
    QCOMPARE(layer->getFullText(), QStringLiteral("Read again after the trouble"));
}

void TestFailures::nullHostIsIgnored()
{
    const QString picture = savePicture(path(QStringLiteral("a.png")), QSize(200, 100));
    layer->attach(nullptr, picture, QPoint(5, 5));
    QTest::qWait(100);
    QCOMPARE(reports->count(), 0);
    QVERIFY(!layer->isVisible());
    QVERIFY(!layer->isWindow() || !layer->isVisible());
    QCOMPARE(layer->parentWidget(), nullptr);
    QVERIFY(A::ocrLogic(*layer) == nullptr);

    // Attached to a host that then goes: the layer stays a hidden child
    // until it is destroyed with the host, and a null host changes nothing.
    layer->attach(host.get(), picture, QPoint(0, 0));
    QVERIFY(testsupport::waitForSignals(*reports, 1));
    layer->attach(nullptr, picture, QPoint(9, 9));
    QCOMPARE(layer->parentWidget(), host.get());
    QCOMPARE(layer->pos(), QPoint(0, 0));
    QCOMPARE(reports->count(), 1);
}

void TestFailures::scaleRatiosThatCannotBeHeldAreIgnored_data()
{
    QTest::addColumn<double>("ratio");
    QTest::newRow("1e300") << 1e300;
    QTest::newRow("just past INT_MAX for the width") << (double(std::numeric_limits<int>::max()) / 200.0) * 1.01;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -2.0;
}

void TestFailures::scaleRatiosThatCannotBeHeldAreIgnored()
{
    QFETCH(double, ratio);
    const QString picture = savePicture(path(QStringLiteral("a.png")), QSize(200, 100));
    layer->attach(host.get(), picture, QPoint(0, 0));
    QVERIFY(testsupport::waitForSignals(*reports, 1));
    layer->updateScaleRatio(2.0);
    const QSize size = layer->size();
    const QRect button = A::ocrBtnRect(*layer);
    layer->updateScaleRatio(ratio);
    QCOMPARE(layer->size(), size);
    QCOMPARE(A::ocrBtnRect(*layer), button);
    QCOMPARE(A::scaleRatio(*layer), 2.0);
    // A usable ratio afterwards works as ever.
    layer->updateScaleRatio(0.5);
    QCOMPARE(layer->size(), QSize(100, 50));
}

QTEST_MAIN(TestFailures)
#include "tst_failures.moc"
