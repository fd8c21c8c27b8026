// The two recognisers behind one interface: the warm helper reads a piece
// exactly as the tesseract program does; a warm helper that crashes, hangs
// or is cancelled mid-piece gives a failure (or a cancel) within the time
// limit, leaves no process behind, and the next job is read; the engine
// falls back to the program where the helper cannot run; and the count of
// recognisers follows the CPUs this process may use.

#include "common/screenshots.h"
#include "common/testsupport.h"
#include "engine/iocrengine.h"
#include "engine/ocrengine_tesseract.h"
#include "model/ocrlevel.h"
#include "engine/pictureprep.h"
#include "engine/programrecognizer.h"
#include "engine/recognizercount.h"
#include "engine/warmrecognizer.h"
#include "engine/workfolder.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <csignal>
#include <thread>

#include <sched.h>
#include <unistd.h>

using namespace lumaread;

namespace {

QString helperProgram()
{
    return testsupport::warmRecognizerProgram();
}

// A dense page of dark text on white, as Tesseract reads pieces.
QImage densePage(int variant, const QSize& size, int pixelSize)
{
    return testsupport::drawTextPage(variant, size, pixelSize, 1.5, 30);
}

RecognizerJob jobOf(const QList<QImage>& pieces, WorkFolder* folder, int parallel = 2)
{
    RecognizerJob job;
    job.pieces = pieces;
    job.languages = QStringList{QStringLiteral("eng")};
    job.parallel = parallel;
    job.folder = folder;
    return job;
}

// The words of an engine's result, in reading order.
QStringList wordsOf(const OcrOutcome& outcome)
{
    QStringList read;
    for (const OcrResultNode* word : itemsAtLevel(outcome.tree.get(), OcrLevel::Word))
        read.append(word->text);
    return read;
}

QStringList textOf(const QList<testsupport::DrawnWord>& drawn)
{
    QStringList words;
    for (const testsupport::DrawnWord& w : drawn)
        words.append(w.text);
    return words;
}

// Whether read are the drawn words, word for word, with at most one in 50
// misread (Tesseract takes an "l" for a "J" now and then on a large page):
// the words of another page would not stand in their places.
bool readAsDrawn(const QStringList& read, const QStringList& drawn)
{
    if (read.size() != drawn.size() || drawn.isEmpty()) {
        qWarning() << read.size() << "words read of" << drawn.size();
        return false;
    }
    int same = 0;
    for (int i = 0; i < read.size(); ++i)
        same += read.at(i) == drawn.at(i) ? 1 : 0;
    if (same * 50 < drawn.size() * 49) {
        qWarning() << same << "of" << drawn.size() << "words read as drawn";
        return false;
    }
    return true;
}

// The folder the installed Tesseract reads its languages from, as its
// program says it.
QString installedLanguageFolder()
{
    QProcess tesseract;
    tesseract.start(testsupport::realTesseract(), {QStringLiteral("--list-langs")});
    tesseract.waitForFinished(10000);
    const QString said = QString::fromLocal8Bit(tesseract.readAllStandardOutput() + tesseract.readAllStandardError());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\"([^\"]+)\"")).match(said);
    return m.hasMatch() ? m.captured(1) : QString();
}

// A stand-in for the helper that notes each start in starts, then is the
// helper (the same process, so that its group and answers are the helper's).
QString countingHelper(const QString& folder, const QString& starts)
{
    const QString path = folder + QStringLiteral("/counting-recognizer");
    const QByteArray body = "echo start >> '" + QFile::encodeName(starts) + "'\nexec '"
                            + QFile::encodeName(helperProgram()) + "' \"$@\"\n";
    return testsupport::writeScript(path, body) ? path : QString();
}

int linesIn(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

int wordRows(const QByteArray& tsv)
{
    int n = 0;
    for (const QByteArray& line : tsv.split('\n')) {
        if (line.startsWith("5\t") && !line.endsWith('\t'))
            ++n;
    }
    return n;
}

} // namespace

class TestRecognizers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void warmHelperGivesTheProgramsTsv_data();
    void warmHelperGivesTheProgramsTsv();
    void warmHelperStaysWarmBetweenJobs();
    void expectedPiecesFindTheirWorkersForked();
    void greyPiecesGoAsEightBitsAndReadTheSame_data();
    void greyPiecesGoAsEightBitsAndReadTheSame();
    void troubleMidPieceEndsEverythingAndTheNextJobIsRead_data();
    void troubleMidPieceEndsEverythingAndTheNextJobIsRead();
    void engineReadsWithTheProgramWhereTheHelperCannotRun_data();
    void engineReadsWithTheProgramWhereTheHelperCannotRun();
    void languagesTheHelperCannotLoadCostOneStart_data();
    void languagesTheHelperCannotLoadCostOneStart();
    void twoEnginesShareOneHelper_data();
    void twoEnginesShareOneHelper();

    void countFollowsTheCpusWeMayUse_data();
    void countFollowsTheCpusWeMayUse();
    void largePanelsGetMorePiecesThanRecognisers_data();
    void largePanelsGetMorePiecesThanRecognisers();
    void quotaIsReadFromCpuMax_data();
    void quotaIsReadFromCpuMax();
    void twoCpusRunAtMostTwoRecognisers_data();
    void twoCpusRunAtMostTwoRecognisers();

private:
    std::unique_ptr<WorkFolder> folder;
};

void TestRecognizers::initTestCase()
{
    if (helperProgram().isEmpty())
        QSKIP("the warm recogniser is not built (no libtesseract-dev)");
}

void TestRecognizers::init()
{
    QString error;
    folder = WorkFolder::create(&error);
    QVERIFY2(folder, qPrintable(error));
}

void TestRecognizers::cleanup()
{
    folder.reset();
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::warmRecognizers().isEmpty(), 3000);
}

void TestRecognizers::warmHelperGivesTheProgramsTsv_data()
{
    QTest::addColumn<QList<QImage>>("pieces");
    QTest::addColumn<int>("parallel");
    QTest::newRow("a label") << QList<QImage>{testsupport::drawTextPicture(
        {QStringLiteral("Save changes before closing?")},
        testsupport::testFont(QStringLiteral("Liberation Sans"), 16))} << 1;
    QTest::newRow("small text") << QList<QImage>{densePage(3, QSize(700, 260), 11)} << 1;
    // Several pieces on fewer workers: each worker reads piece after piece,
    // and nothing of one carries over to the next.
    QTest::newRow("five pieces on two workers")
        << QList<QImage>{densePage(1, QSize(900, 300), 18), densePage(2, QSize(600, 200), 14),
                         densePage(1, QSize(900, 300), 18), densePage(4, QSize(300, 120), 20),
                         densePage(5, QSize(1200, 500), 16)}
        << 2;
    QTest::newRow("a piece without text") << QList<QImage>{QImage(400, 200, QImage::Format_RGB32)} << 1;
}

void TestRecognizers::warmHelperGivesTheProgramsTsv()
{
    QFETCH(QList<QImage>, pieces);
    QFETCH(int, parallel);
    for (QImage& piece : pieces) {
        if (piece.pixel(0, 0) == 0u || piece.pixelColor(0, 0).alpha() == 0)
            piece.fill(Qt::white);
    }
    const RecognizerJob job = jobOf(pieces, folder.get(), parallel);
    ProgramRecognizer program(testsupport::realTesseract(), QString());
    const RecognizerResult byProgram = program.read(job);
    QCOMPARE(byProgram.kind, RecognizerResult::Read);
    WarmRecognizer warm(helperProgram());
    const RecognizerResult byHelper = warm.read(job);
    QVERIFY2(byHelper.kind == RecognizerResult::Read, qPrintable(byHelper.error));
    QCOMPARE(byHelper.tsv.size(), pieces.size());
    for (int i = 0; i < pieces.size(); ++i) {
        // Every byte: same words, boxes, confidences, blocks and lines.
        QCOMPARE(byHelper.tsv.at(i), byProgram.tsv.at(i));
    }
}

void TestRecognizers::warmHelperStaysWarmBetweenJobs()
{
    WarmRecognizer warm(helperProgram());
    const RecognizerJob job = jobOf({densePage(1, QSize(500, 150), 16)}, folder.get(), 1);
    QCOMPARE(warm.read(job).kind, RecognizerResult::Read);
    const qint64 helper = warm.helperProcessId();
    QVERIFY(helper > 0);
    QCOMPARE(warm.read(job).kind, RecognizerResult::Read);
    QCOMPARE(warm.helperProcessId(), helper);
    // Other languages need another helper; the first one goes.
    RecognizerJob german = job;
    german.languages = QStringList{QStringLiteral("deu"), QStringLiteral("eng")};
    QCOMPARE(warm.read(german).kind, RecognizerResult::Read);
    QVERIFY(warm.helperProcessId() != helper);
    QVERIFY(testsupport::waitUntilGroupIsGone(helper));
}

void TestRecognizers::expectedPiecesFindTheirWorkersForked()
{
    WarmRecognizer warm(helperProgram());
    const QList<QImage> pieces{densePage(1, QSize(500, 150), 16), densePage(2, QSize(400, 150), 16),
                               densePage(3, QSize(300, 150), 16)};
    const RecognizerJob job = jobOf(pieces, folder.get(), 3);
    // Nothing runs yet: a helper is not started for an expectation.
    warm.expect(job, 3);
    QCOMPARE(warm.helperProcessId(), 0);
    const RecognizerResult first = warm.read(job);
    QVERIFY2(first.kind == RecognizerResult::Read, qPrintable(first.error));
    qint64 helper = warm.helperProcessId();
    QVERIFY(helper > 0);
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::warmRecognizerWorkers(helper).isEmpty(), 5000);

    // Announced, the workers are forked before any piece comes, and the job
    // that follows reads over that connection exactly as without.
    warm.expect(job, 3);
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::warmRecognizerWorkers(helper).size(), 3, 3000);
    const RecognizerResult second = warm.read(job);
    QVERIFY2(second.kind == RecognizerResult::Read, qPrintable(second.error));
    QCOMPARE(second.tsv, first.tsv);
    QCOMPARE(warm.helperProcessId(), helper);

    // A helper that dies between the expectation and the job: the job
    // starts another one and is read.
    warm.expect(job, 3);
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::warmRecognizerWorkers(helper).size(), 3, 3000);
    ::kill(pid_t(helper), SIGKILL);
    QVERIFY(testsupport::waitUntilGroupIsGone(helper));
    const RecognizerResult afterDeath = warm.read(job);
    QVERIFY2(afterDeath.kind == RecognizerResult::Read, qPrintable(afterDeath.error));
    QCOMPARE(afterDeath.tsv, first.tsv);
    helper = warm.helperProcessId();
    QVERIFY(helper > 0);

    // An expectation that is taken back, or met by a job of other
    // languages, leaves the helper serving: its idle workers go.
    warm.expect(job, 2);
    warm.expect(job, 0);
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::warmRecognizerWorkers(helper).isEmpty(), 5000);
    QCOMPARE(warm.read(job).tsv, first.tsv);
    warm.expect(job, 3);
    RecognizerJob german = job;
    german.languages = QStringList{QStringLiteral("deu"), QStringLiteral("eng")};
    const RecognizerResult other = warm.read(german);
    QVERIFY2(other.kind == RecognizerResult::Read, qPrintable(other.error));
    QVERIFY(testsupport::waitUntilGroupIsGone(helper));
}

void TestRecognizers::greyPiecesGoAsEightBitsAndReadTheSame_data()
{
    QTest::addColumn<QImage>("piece");
    QTest::addColumn<int>("bitsPerPixel");
    QTest::newRow("grey text on white") << densePage(2, QSize(900, 300), 14) << 8;
    QImage grey = testsupport::drawTextPicture({QStringLiteral("Mid grey text on light grey")},
                                               testsupport::testFont(QStringLiteral("Liberation Sans"), 18), nullptr,
                                               QColor(200, 200, 200), QColor(90, 90, 90));
    QTest::newRow("grey on grey") << grey << 8;
    QImage coloured = testsupport::drawTextPicture({QStringLiteral("Dark blue text on pale yellow")},
                                                   testsupport::testFont(QStringLiteral("Liberation Sans"), 18),
                                                   nullptr, QColor(250, 245, 200), QColor(20, 30, 120));
    QTest::newRow("colour stays colour") << coloured << 24;
}

void TestRecognizers::greyPiecesGoAsEightBitsAndReadTheSame()
{
    QFETCH(QImage, piece);
    QFETCH(int, bitsPerPixel);
    piece = piece.convertToFormat(QImage::Format_RGB32);
    const QByteArray encoded = encodePiece(piece);
    QVERIFY(encoded.startsWith("BM") && encoded.size() > 30);
    quint16 bits = 0;
    std::memcpy(&bits, encoded.constData() + 28, sizeof bits);
    QCOMPARE(int(bits), bitsPerPixel);
    // Tesseract reads the 8-bit copy exactly as the 24-bit one.
    QByteArray full;
    QBuffer buffer(&full);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(QImageWriter(&buffer, "BMP").write(piece));
    QTemporaryDir dir;
    QByteArray tsv[2];
    const QByteArray copies[2] = {encoded, full};
    for (int i = 0; i < 2; ++i) {
        const QString path = dir.filePath(QStringLiteral("piece-%1.bmp").arg(i));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(copies[i]) == copies[i].size());
        file.close();
        const testsupport::ProgramRun run = testsupport::runProgram(
            testsupport::realTesseract(), {path, QStringLiteral("-"), QStringLiteral("--psm"), QStringLiteral("3"),
                                           QStringLiteral("tsv")});
        QCOMPARE(run.exitCode, 0);
        tsv[i] = run.out.toUtf8();
    }
    QVERIFY(wordRows(tsv[1]) >= 4);
    QCOMPARE(tsv[0], tsv[1]);
}

void TestRecognizers::troubleMidPieceEndsEverythingAndTheNextJobIsRead_data()
{
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<int>("timeLimitMs");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("error");
    // Whether the helper serves on: a worker's crash or hang and a cancel
    // end the pieces of their own job only; the helper's death or hang
    // ends the helper.
    QTest::addColumn<bool>("helperStays");
    QTest::newRow("a worker is killed") << "kill worker" << 60000 << int(RecognizerResult::Failed)
                                        << "^Tesseract crashed: killed by signal 9$" << true;
    QTest::newRow("the helper is killed") << "kill helper" << 60000 << int(RecognizerResult::Failed)
                                          << "^Tesseract crashed" << false;
    QTest::newRow("a worker hangs") << "stop worker" << 3000 << int(RecognizerResult::Failed)
                                    << "^Tesseract did not finish within 3 s$" << true;
    QTest::newRow("the helper hangs") << "stop helper" << 3000 << int(RecognizerResult::Failed)
                                      << "^Tesseract did not finish within 3 s$" << false;
    QTest::newRow("the job is cancelled") << "cancel" << 60000 << int(RecognizerResult::Cancelled) << "^$" << true;
}

void TestRecognizers::troubleMidPieceEndsEverythingAndTheNextJobIsRead()
{
    QFETCH(QString, trouble);
    QFETCH(int, timeLimitMs);
    QFETCH(int, expected);
    QFETCH(QString, error);
    QFETCH(bool, helperStays);

    WarmRecognizer warm(helperProgram());
    // Warm first, so that the trouble strikes a helper that has served.
    QCOMPARE(warm.read(jobOf({densePage(2, QSize(400, 120), 16)}, folder.get(), 2)).kind,
             RecognizerResult::Read);
    const qint64 helper = warm.helperProcessId();

    QAtomicInt cancelled;
    RecognizerJob job = jobOf({densePage(1, QSize(1400, 800), 14), densePage(2, QSize(1400, 800), 14)},
                              folder.get(), 2);
    job.timeLimitMs = timeLimitMs;
    job.cancelled = &cancelled;
    // Once the workers read (a dense page takes them a second or more),
    // the trouble strikes.
    std::atomic<bool> struck{false};
    std::thread striker([&] {
        QElapsedTimer waited;
        waited.start();
        QList<qint64> workers;
        while ((workers = testsupport::warmRecognizerWorkers(helper)).size() < 2 && waited.elapsed() < 20000)
            QThread::msleep(5);
        if (workers.isEmpty())
            return;
        QThread::msleep(100);
        if (trouble == QLatin1String("kill worker"))
            ::kill(pid_t(workers.first()), SIGKILL);
        else if (trouble == QLatin1String("kill helper"))
            ::kill(pid_t(helper), SIGKILL);
        else if (trouble == QLatin1String("stop worker"))
            ::kill(pid_t(workers.first()), SIGSTOP);
        else if (trouble == QLatin1String("stop helper"))
            ::kill(pid_t(helper), SIGSTOP);
        else
            cancelled.storeRelease(1);
        struck = true;
    });
    QElapsedTimer timer;
    timer.start();
    const RecognizerResult result = warm.read(job);
    const qint64 tookMs = timer.elapsed();
    striker.join();
    QVERIFY(struck);
    QCOMPARE(int(result.kind), expected);
    QVERIFY2(QRegularExpression(error).match(result.error).hasMatch(), qPrintable(result.error));
    // A hang is ended at the time limit, with a moment to end the processes.
    QVERIFY2(tookMs < timeLimitMs + 1000, qPrintable(QString::number(tookMs)));
    if (helperStays) {
        // Every worker that read a piece of the job went with it; the
        // helper waits for the next job.
        QCOMPARE(warm.helperProcessId(), helper);
        QTRY_VERIFY_WITH_TIMEOUT(testsupport::warmRecognizerWorkers(helper).isEmpty(), 3000);
    } else {
        // The helper and every worker went with the job.
        QCOMPARE(warm.helperProcessId(), 0);
        QVERIFY(testsupport::waitUntilGroupIsGone(helper));
    }

    // The next picture is read (by a new helper where the old one went).
    const RecognizerResult next = warm.read(jobOf({densePage(3, QSize(500, 150), 16)}, folder.get(), 2));
    QVERIFY2(next.kind == RecognizerResult::Read, qPrintable(next.error));
    QVERIFY(wordRows(next.tsv.first()) > 5);
    QCOMPARE(warm.helperProcessId() == helper, helperStays);
}

void TestRecognizers::engineReadsWithTheProgramWhereTheHelperCannotRun_data()
{
    QTest::addColumn<QString>("helper");
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("error");
    QTest::newRow("warm") << helperProgram() << QStringList{"eng"} << "";
    QTest::newRow("no helper") << "/nonexistent/lumaread-recognizer" << QStringList{"eng"} << "";
    QTest::newRow("a helper that is not a program") << testsupport::rccFile() << QStringList{"eng"} << "";
    // The helper cannot load it; the program says so in its own words.
    QTest::newRow("a language that is not installed")
        << helperProgram() << QStringList{"eng", "xyz"} << "Failed loading language 'xyz'";
}

void TestRecognizers::engineReadsWithTheProgramWhereTheHelperCannotRun()
{
    QFETCH(QString, helper);
    QFETCH(QStringList, languages);
    QFETCH(QString, error);
    QList<testsupport::DrawnWord> drawn;
    const QImage page = testsupport::drawTextPage(6, QSize(640, 200), 16, 1.6, 30, &drawn);
    OcrEngine_Tesseract engine;
    engine.setConfig({{QStringLiteral("tesseract_path"), testsupport::realTesseract()},
                      {QStringLiteral("recognizer_path"), helper}});
    OcrJob job;
    job.picture = page;
    job.languages = languages;
    job.folder = folder.get();
    const OcrOutcome outcome = engine.recognize(job);
    if (!error.isEmpty()) {
        QCOMPARE(outcome.kind, OcrOutcome::Failed);
        QCOMPARE(outcome.error, error);
        return;
    }
    QVERIFY2(outcome.kind == OcrOutcome::Words, qPrintable(outcome.error));
    QStringList read;
    for (const OcrResultNode* word : itemsAtLevel(outcome.tree.get(), OcrLevel::Word))
        read.append(word->text);
    QStringList expected;
    for (const testsupport::DrawnWord& w : drawn)
        expected.append(w.text);
    QCOMPARE(read, expected);
}

void TestRecognizers::languagesTheHelperCannotLoadCostOneStart_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<bool>("installedBetween"); // the missing language comes between the recognitions
    QTest::addColumn<int>("starts");
    QTest::newRow("installed languages") << QStringList{"eng"} << false << 1;
    // The helper is not started again for the second: it cannot load them.
    QTest::newRow("a language not installed") << QStringList{"eng", "deu"} << false << 1;
    // The language folder changed: the helper may load them now.
    QTest::newRow("installed between the two") << QStringList{"eng", "deu"} << true << 2;
}

void TestRecognizers::languagesTheHelperCannotLoadCostOneStart()
{
    QFETCH(QStringList, languages);
    QFETCH(bool, installedBetween);
    QFETCH(int, starts);
    const QString installed = installedLanguageFolder();
    QVERIFY2(QFileInfo::exists(installed + QStringLiteral("/eng.traineddata")), qPrintable(installed));
    // A language folder of our own that holds English (and Tesseract's
    // configs) alone; the helper and the program both read it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString languageFolder = dir.filePath(QStringLiteral("tessdata"));
    QVERIFY(QDir().mkpath(languageFolder));
    QVERIFY(QFile::link(installed + QStringLiteral("/eng.traineddata"), languageFolder + QStringLiteral("/eng.traineddata")));
    QVERIFY(QFile::link(installed + QStringLiteral("/configs"), languageFolder + QStringLiteral("/configs")));
    const QByteArray oldPrefix = qgetenv("TESSDATA_PREFIX");
    const bool hadPrefix = qEnvironmentVariableIsSet("TESSDATA_PREFIX");
    qputenv("TESSDATA_PREFIX", QFile::encodeName(languageFolder));
    auto restore = qScopeGuard([&] {
        if (hadPrefix)
            qputenv("TESSDATA_PREFIX", oldPrefix);
        else
            qunsetenv("TESSDATA_PREFIX");
    });
    const QString startLog = dir.filePath(QStringLiteral("starts"));
    const QString helper = countingHelper(dir.path(), startLog);
    QVERIFY(!helper.isEmpty());

    QList<testsupport::DrawnWord> drawn;
    const QImage page = testsupport::drawTextPage(6, QSize(640, 200), 16, 1.6, 30, &drawn);
    OcrEngine_Tesseract engine;
    engine.setConfig({{QStringLiteral("tesseract_path"), testsupport::realTesseract()},
                      {QStringLiteral("recognizer_path"), helper}});
    const bool missing = languages.contains(QStringLiteral("deu"));
    for (int i = 0; i < 2; ++i) {
        if (i == 1 && installedBetween)
            QVERIFY(QFile::link(installed + QStringLiteral("/deu.traineddata"),
                                languageFolder + QStringLiteral("/deu.traineddata")));
        // Each recognition has a private folder of its own.
        QString error;
        const std::unique_ptr<WorkFolder> own = WorkFolder::create(&error);
        QVERIFY2(own, qPrintable(error));
        OcrJob job;
        job.picture = page;
        job.languages = languages;
        job.folder = own.get();
        const OcrOutcome outcome = engine.recognize(job);
        if (missing && !(i == 1 && installedBetween)) {
            // The program reads in the helper's place, and says why not.
            QCOMPARE(outcome.kind, OcrOutcome::Failed);
            QCOMPARE(outcome.error, QStringLiteral("Failed loading language 'deu'"));
        } else {
            QVERIFY2(outcome.kind == OcrOutcome::Words, qPrintable(outcome.error));
            QCOMPARE(wordsOf(outcome), textOf(drawn));
        }
    }
    QCOMPARE(linesIn(startLog), starts);
}

void TestRecognizers::twoEnginesShareOneHelper_data()
{
    QTest::addColumn<bool>("cancelFirst");
    QTest::newRow("both read") << false;
    QTest::newRow("the first is cancelled") << true;
}

void TestRecognizers::twoEnginesShareOneHelper()
{
    QFETCH(bool, cancelFirst);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString startLog = dir.filePath(QStringLiteral("starts"));
    const QString helper = countingHelper(dir.path(), startLog);
    QVERIFY(!helper.isEmpty());
    // Two layers of one host: an engine each, reading at the same time on
    // threads of their own, different pages.
    struct Layer
    {
        OcrEngine_Tesseract engine;
        std::unique_ptr<WorkFolder> folder;
        QList<testsupport::DrawnWord> drawn;
        OcrJob job;
        QAtomicInt cancelled;
        OcrOutcome outcome;
        std::thread thread;
    };
    Layer layers[2];
    for (int i = 0; i < 2; ++i) {
        Layer& l = layers[i];
        l.engine.setConfig({{QStringLiteral("tesseract_path"), testsupport::realTesseract()},
                            {QStringLiteral("recognizer_path"), helper}});
        QString error;
        l.folder = WorkFolder::create(&error);
        QVERIFY2(l.folder, qPrintable(error));
        l.job.picture = testsupport::drawTextPage(10 + i, QSize(1280, 720), 16, 1.5, 30, &l.drawn);
        l.job.languages = QStringList{QStringLiteral("eng")};
        l.job.folder = l.folder.get();
        l.job.cancelled = &l.cancelled;
    }
    auto start = [](Layer& l) { l.thread = std::thread([&l] { l.outcome = l.engine.recognize(l.job); }); };
    // A check that fails on the way still ends both recognitions.
    auto joinAll = qScopeGuard([&layers] {
        for (Layer& l : layers) {
            if (l.thread.joinable()) {
                l.cancelled.storeRelease(1);
                l.thread.join();
            }
        }
    });
    start(layers[0]);
    // The second starts while the first reads.
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::warmRecognizers().size() == 1
                                 && !testsupport::warmRecognizerWorkers(testsupport::warmRecognizers().first()).isEmpty(),
                             20000);
    const qint64 shared = testsupport::warmRecognizers().first();
    start(layers[1]);
    QElapsedTimer cancelling;
    if (cancelFirst) {
        QThread::msleep(200);
        cancelling.start();
        layers[0].cancelled.storeRelease(1);
    }
    layers[0].thread.join();
    const qint64 cancelMs = cancelling.isValid() ? cancelling.elapsed() : 0;
    layers[1].thread.join();

    // One helper served both: one model load.
    QCOMPARE(linesIn(startLog), 1);
    QCOMPARE(testsupport::warmRecognizers(), QList<qint64>{shared});
    if (cancelFirst) {
        QCOMPARE(layers[0].outcome.kind, OcrOutcome::Cancelled);
        QVERIFY2(cancelMs < 1000, qPrintable(QString::number(cancelMs)));
    } else {
        QVERIFY2(layers[0].outcome.kind == OcrOutcome::Words, qPrintable(layers[0].outcome.error));
        QVERIFY(readAsDrawn(wordsOf(layers[0].outcome), textOf(layers[0].drawn)));
    }
    // The other layer's recognition, cancel or not, gave its own words.
    QVERIFY2(layers[1].outcome.kind == OcrOutcome::Words, qPrintable(layers[1].outcome.error));
    QVERIFY(readAsDrawn(wordsOf(layers[1].outcome), textOf(layers[1].drawn)));
}

void TestRecognizers::countFollowsTheCpusWeMayUse_data()
{
    QTest::addColumn<int>("affinity");
    QTest::addColumn<double>("quota");
    QTest::addColumn<int>("count");
    QTest::newRow("one CPU") << 1 << 0.0 << 1;
    QTest::newRow("two CPUs: both read") << 2 << 0.0 << 2;
    QTest::newRow("three CPUs: one for the host") << 3 << 0.0 << 2;
    QTest::newRow("fifteen CPUs") << 15 << 0.0 << 14;
    QTest::newRow("a quota below the mask") << 15 << 4.0 << 3;
    QTest::newRow("a fractional quota rounds up") << 15 << 1.5 << 2;
    QTest::newRow("a quota of a tenth") << 15 << 0.1 << 1;
    QTest::newRow("a quota above the mask") << 4 << 8.0 << 3;
    QTest::newRow("no CPU told") << 0 << 0.0 << 1;
}

void TestRecognizers::countFollowsTheCpusWeMayUse()
{
    QFETCH(int, affinity);
    QFETCH(double, quota);
    QFETCH(int, count);
    QCOMPARE(recognizercount::countFor(affinity, quota), count);
}

void TestRecognizers::largePanelsGetMorePiecesThanRecognisers_data()
{
    QTest::addColumn<int>("recognizers");
    QTest::addColumn<int>("pieces");
    QTest::newRow("one") << 1 << 3;
    QTest::newRow("two") << 2 << 6;
    QTest::newRow("three") << 3 << 9;
    QTest::newRow("seven: at most fourteen") << 7 << 14;
    QTest::newRow("fourteen, as on 15 CPUs") << 14 << 14;
    QTest::newRow("thirty: one each") << 30 << 30;
    QTest::newRow("none told") << 0 << 3;
}

void TestRecognizers::largePanelsGetMorePiecesThanRecognisers()
{
    QFETCH(int, recognizers);
    QFETCH(int, pieces);
    QCOMPARE(recognizercount::pieceBudget(recognizers), pieces);
}

void TestRecognizers::quotaIsReadFromCpuMax_data()
{
    QTest::addColumn<QByteArray>("cpuMax");
    QTest::addColumn<double>("cpus");
    QTest::newRow("no quota") << QByteArray("max 100000\n") << 0.0;
    QTest::newRow("two CPUs") << QByteArray("200000 100000\n") << 2.0;
    QTest::newRow("half a CPU") << QByteArray("50000 100000") << 0.5;
    QTest::newRow("empty") << QByteArray() << 0.0;
    QTest::newRow("garbage") << QByteArray("lots 100000") << 0.0;
    QTest::newRow("zero period") << QByteArray("100000 0") << 0.0;
    QTest::newRow("three fields") << QByteArray("1 2 3") << 0.0;
}

void TestRecognizers::quotaIsReadFromCpuMax()
{
    QFETCH(QByteArray, cpuMax);
    QFETCH(double, cpus);
    QCOMPARE(recognizercount::quotaCpus(cpuMax), cpus);
}

void TestRecognizers::twoCpusRunAtMostTwoRecognisers_data()
{
    QTest::addColumn<bool>("warm");
    QTest::newRow("warm helper") << true;
    QTest::newRow("program") << false;
}

void TestRecognizers::twoCpusRunAtMostTwoRecognisers()
{
    QFETCH(bool, warm);
    cpu_set_t all;
    QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 3)
        QSKIP("needs a machine of three CPUs or more");
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    // This thread's mask is what the recognisers it starts inherit.
    QCOMPARE(sched_setaffinity(0, sizeof two, &two), 0);
    auto restore = qScopeGuard([&all] { sched_setaffinity(0, sizeof all, &all); });
    QCOMPARE(recognizercount::count(), 2);

    // A full-HD page of small text: read in many pieces.
    QList<testsupport::DrawnWord> drawn;
    const QImage page = testsupport::drawTextPage(8, QSize(1920, 1080), 12, 1.5, 40, &drawn);
    OcrEngine_Tesseract engine;
    QMap<QString, QString> config{{QStringLiteral("tesseract_path"), testsupport::realTesseract()}};
    if (warm)
        config.insert(QStringLiteral("recognizer_path"), helperProgram());
    engine.setConfig(config);
    std::atomic<bool> done{false};
    std::atomic<int> most{0};
    std::thread counter([&] {
        while (!done) {
            int reading = 0;
            const QList<qint64> helpers = testsupport::warmRecognizers();
            const QList<testsupport::RunningProcess> all = testsupport::runningProcesses();
            // Each tesseract program runs below a keeper, a child of ours
            // (a child of ours itself where the keeper is the program beside
            // the module, which this test's module folder does not hold).
            QSet<qint64> keepers;
            for (const testsupport::RunningProcess& p : all) {
                if (p.parent == ::getpid())
                    keepers.insert(p.pid);
            }
            for (const testsupport::RunningProcess& p : all) {
                if (warm ? (p.parent != ::getpid() && helpers.contains(p.group))
                         : ((keepers.contains(p.parent) || p.parent == ::getpid())
                            && p.name.startsWith(QLatin1String("tesseract"))))
                    ++reading;
            }
            most = qMax(most.load(), reading);
            QThread::msleep(10);
        }
    });
    OcrJob job;
    job.picture = page;
    job.languages = QStringList{QStringLiteral("eng")};
    job.folder = folder.get();
    const OcrOutcome outcome = engine.recognize(job);
    done = true;
    counter.join();
    QVERIFY2(outcome.kind == OcrOutcome::Words, qPrintable(outcome.error));
    QVERIFY(itemsAtLevel(outcome.tree.get(), OcrLevel::Word).size() > drawn.size() * 9 / 10);
    QVERIFY2(most >= 1 && most <= 2, qPrintable(QString::number(most)));
}

QTEST_MAIN(TestRecognizers)
#include "tst_recognizers.moc"
