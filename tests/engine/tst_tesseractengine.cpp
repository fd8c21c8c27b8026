// OcrEngine_Tesseract::recognize: the command line, the child's environment
// and standard output, the private folder, every way a run can fail (each
// one an outcome with a reason, never "no words"), the time limit,
// cancelling, processes left behind, results that are not what Tesseract
// wrote; and recognition of drawn pictures by the real Tesseract.

#include "common/testsupport.h"
#include "engine/iocrengine.h"
#include "engine/ocrengine_tesseract.h"
#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"
#include "engine/regionplan.h"
#include "engine/workfolder.h"
#include "platform/moduledir.h"
#include "common/screenshots.h"

#include <QPainter>
#include <QtTest>

#include <memory>

using namespace lumaread;

using testsupport::DrawnWord;

Q_DECLARE_METATYPE(OcrOutcome::Kind)

namespace {

// Reaches the engine's protected configuration and keeps the result of its
// latest recognition, as its caller does.
class TesseractEngine : public OcrEngine_Tesseract
{
public:
    OcrOutcome recognize(const OcrJob& job) override
    {
        OcrOutcome outcome = OcrEngine_Tesseract::recognize(job);
        latest = outcome.tree;
        return outcome;
    }
    const OcrResultNode* tree() const { return latest.get(); }
    const QMap<QString, QString>& configuration() const { return config; }

private:
    OcrTree latest;
};

QMap<QString, QString> programConfig(const QString& program)
{
    return {{QStringLiteral("tesseract_path"), program}};
}

bool noItemsAtAnyLevel(const OcrResultNode* tree)
{
    for (int level = -1; level <= 7; ++level) {
        if (!itemsAtLevel(tree, OcrLevel(level)).isEmpty())
            return false;
    }
    return true;
}

QStringList wordTexts(const OcrResultNode* tree)
{
    QStringList texts;
    for (const OcrResultNode* word : itemsAtLevel(tree, OcrLevel::Word))
        texts.append(word->text);
    return texts;
}

// A recognised word with the numbers of the block and paragraph above it.
struct FoundWord
{
    QString text;
    QRect rect;
    double conf = 0.0;
    int block = 0;
    int paragraph = 0;
};

// The words of the tree in document order, and the text of every line.
QList<FoundWord> foundWords(const OcrResultNode* tree, QStringList* lines)
{
    QList<FoundWord> words;
    for (const OcrResultNode* page : itemsAtLevel(tree, OcrLevel::Page)) {
        for (auto block = page->children.cbegin(); block != page->children.cend(); ++block) {
            for (auto par = (*block)->children.cbegin(); par != (*block)->children.cend(); ++par) {
                for (const OcrResultNode* line : (*par)->children) {
                    QStringList lineWords;
                    for (const OcrResultNode* word : line->children) {
                        words.append({word->text, word->rect, word->conf, block.key(), par.key()});
                        lineWords.append(word->text);
                    }
                    lines->append(lineWords.join(QLatin1Char(' ')));
                }
            }
        }
    }
    return words;
}

} // namespace

class TestTesseractEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startsWithoutTreeOrConfiguration();
    void setConfigReplacesTheWholeMap();
    void runsTesseractOnACopyInTheJobsFolder_data();
    void runsTesseractOnACopyInTheJobsFolder();
    void childGetsOneOpenMpThreadAndNoStandardOutputOfOurs_data();
    void childGetsOneOpenMpThreadAndNoStandardOutputOfOurs();
    void failuresAreFailuresWithTheirReason_data();
    void failuresAreFailuresWithTheirReason();
    void resultThroughALinkIsNeverRead();
    void timeLimitEndsTheRunAndEverythingItStarted_data() { childThatStaysBehind_data(); }
    void timeLimitEndsTheRunAndEverythingItStarted();
    void cancelEndsTheRunAndEverythingItStarted_data() { childThatStaysBehind_data(); }
    void cancelEndsTheRunAndEverythingItStarted();
    void nothingStartedByAFinishedRunStaysBehind_data() { childThatStaysBehind_data(); }
    void nothingStartedByAFinishedRunStaysBehind();
    void resultsHaveOneBudgetForAllPieces_data();
    void resultsHaveOneBudgetForAllPieces();
    void cancelledBeforeTheStartRunsNothing();
    void headerOnlyResultFindsNoWords();
    void resultIsParsedAndPruned();

    void realTesseractReadsDrawnWords_data();
    void realTesseractReadsDrawnWords();
    void realTesseractSeparatesParagraphs();
    void realTesseractWithAMissingLanguageFails();
    void realTesseractReadsScreenshotsWordForWordInPlace_data();
    void realTesseractReadsScreenshotsWordForWordInPlace();
    void realTesseractReadsATwoColumnPageColumnByColumn();

private:
    // Sets a variable the stand-in reads; cleanup() removes it again.
    void setEnv(const char* name, const QByteArray& value);
    // How the stand-in's background child tries to outlive its run: in the
    // run's process group, or in a session of its own (setsid).
    static void childThatStaysBehind_data();
    // The stand-in's variable for the current row's kind of child.
    static const char* stayingChildVariable();
    QList<QStringList> invocations() const;
    QByteArray logFile(const char* suffix) const;
    // Writes a prepared result for the stand-in to hand back and points it
    // there.
    void prepareResult(const QByteArray& tsv);
    // Runs engine on image in a fresh private folder (kept in `folder`
    // until the next call or cleanup, so that the test can look into it).
    OcrOutcome recognize(IOcrEngine& engine, const QImage& image,
                         const QStringList& languages = {QStringLiteral("eng")},
                         const QAtomicInt* cancelled = nullptr);

    std::unique_ptr<QTemporaryDir> temp;
    std::unique_ptr<WorkFolder> folder;
    QByteArray savedTmpDir;
    QString logPath;
    QImage picture;
    QList<QByteArray> setVariables;
    QString marker;
};

void TestTesseractEngine::initTestCase()
{
    // A temporary folder of our own: the checks that nothing is left behind
    // must not see the files of tests running in parallel.
    temp = std::make_unique<QTemporaryDir>();
    QVERIFY(temp->isValid());
    savedTmpDir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp->path()));
    QCOMPARE(QDir::tempPath(), QDir(temp->path()).canonicalPath());
    logPath = temp->filePath(QStringLiteral("fake.log"));

    picture = QImage(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(3, 4, qRgb(10, 20, 30));

    // The built module folder, with the keeper program that builds without
    // an in-process keeper (Qt 6) run Tesseract through.
    lumaread::overrideModuleDir(testsupport::moduleDir());
}

void TestTesseractEngine::cleanupTestCase()
{
    lumaread::overrideModuleDir(QString());
    if (savedTmpDir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmpDir);
}

void TestTesseractEngine::init()
{
    marker = testsupport::runMarker(
        QStringLiteral("test-child-%1")
            .arg(QTest::currentDataTag() ? QTest::currentDataTag() : QTest::currentTestFunction())
            .replace(QLatin1Char(' '), QLatin1Char('_')));
}

void TestTesseractEngine::cleanup()
{
    for (const QByteArray& name : qAsConst(setVariables))
        qunsetenv(name.constData());
    setVariables.clear();
    for (const char* suffix : {"", ".env", ".stdout"})
        QFile::remove(logPath + QLatin1String(suffix));
    folder.reset();
    // No folder, copy or result outlives its job.
    QCOMPARE(testsupport::lumareadTempFiles(), QStringList());
    QVERIFY(testsupport::waitUntilNoProcessWithMarker(marker));
}

void TestTesseractEngine::childThatStaysBehind_data()
{
    QTest::addColumn<QByteArray>("spawnVariable");
    QTest::newRow("child in the run's group") << QByteArray("FAKE_TESSERACT_SPAWN");
    QTest::newRow("child in a session of its own") << QByteArray("FAKE_TESSERACT_SETSID");
}

const char* TestTesseractEngine::stayingChildVariable()
{
    QFETCH(QByteArray, spawnVariable);
    return spawnVariable == "FAKE_TESSERACT_SETSID" ? "FAKE_TESSERACT_SETSID" : "FAKE_TESSERACT_SPAWN";
}

void TestTesseractEngine::setEnv(const char* name, const QByteArray& value)
{
    qputenv(name, value);
    setVariables.append(name);
}

QList<QStringList> TestTesseractEngine::invocations() const
{
    return testsupport::fakeTesseractRuns(logPath);
}

QByteArray TestTesseractEngine::logFile(const char* suffix) const
{
    QFile file(logPath + QLatin1String(suffix));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void TestTesseractEngine::prepareResult(const QByteArray& tsv)
{
    const QString path = temp->filePath(QStringLiteral("prepared.tsv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(tsv) != tsv.size())
        qFatal("cannot write %s", qPrintable(path));
    setEnv("FAKE_TESSERACT_TSV", QFile::encodeName(path));
}

OcrOutcome TestTesseractEngine::recognize(IOcrEngine& engine, const QImage& image,
                                          const QStringList& languages, const QAtomicInt* cancelled)
{
    folder.reset();
    QString error;
    folder = WorkFolder::create(&error);
    if (!folder)
        qFatal("no work folder: %s", qPrintable(error));
    OcrJob job;
    job.picture = image;
    job.languages = languages;
    job.folder = folder.get();
    job.cancelled = cancelled;
    return engine.recognize(job);
}

void TestTesseractEngine::startsWithoutTreeOrConfiguration()
{
    const TesseractEngine engine;
    QCOMPARE(engine.tree(), nullptr);
    QVERIFY(engine.configuration().isEmpty());
    QVERIFY(noItemsAtAnyLevel(engine.tree()));
}

void TestTesseractEngine::setConfigReplacesTheWholeMap()
{
    TesseractEngine engine;
    const QMap<QString, QString> first{{"tesseract_path", testsupport::fakeTesseract()},
                                       {"extra", "1"}};
    engine.setConfig(first);
    QCOMPARE(engine.configuration(), first);

    const QMap<QString, QString> second{{"other", "2"}};
    engine.setConfig(second);
    QCOMPARE(engine.configuration(), second);

    // The program path went with the old map: nothing is run any more, and
    // that is a failure, not a picture without text.
    setEnv("FAKE_TESSERACT_LOG", QFile::encodeName(logPath));
    QCOMPARE(recognize(engine, picture).kind, OcrOutcome::Failed);
    QVERIFY(!QFile::exists(logPath));
    QCOMPARE(engine.tree(), nullptr);
}

void TestTesseractEngine::runsTesseractOnACopyInTheJobsFolder_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("joined");
    QTest::newRow("one language") << QStringList{"eng"} << "eng";
    QTest::newRow("two languages") << QStringList{"eng", "deu"} << "eng+deu";
    QTest::newRow("three languages") << QStringList{"eng", "deu", "fra"} << "eng+deu+fra";
}

void TestTesseractEngine::runsTesseractOnACopyInTheJobsFolder()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, joined);

    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::fakeTesseract()));
    setEnv("FAKE_TESSERACT_LOG", QFile::encodeName(logPath));
    QCOMPARE(recognize(engine, picture, languages).kind, OcrOutcome::NoWords);

    const QList<QStringList> calls = invocations();
    QCOMPARE(calls.size(), 1);
    const QStringList args = calls.first();
    // The copy is named inside the folder, Tesseract's working folder (it is
    // never reached by a path someone could swap), and the result comes on
    // Tesseract's standard output.
    QCOMPARE(args, (QStringList{"piece-1.bmp", "stdout", "-l", joined, "--psm", "3", "-c",
                                "preserve_interword_spaces=1", "tsv"}));
    QVERIFY2(('\n' + logFile(".env")).contains("\nPWD=" + QFile::encodeName(folder->path()) + '\n'),
             logFile(".env").constData());
    const QString image = folder->path() + QStringLiteral("/piece-1.bmp");
    // The copy holds the job's pixels, and only we can read it.
    QCOMPARE(QImage(image).convertToFormat(QImage::Format_RGB32), picture);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                            | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                            | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(image) & others, QFileDevice::Permissions());
    // The folder is private and lies in the temporary folder.
    QCOMPARE(QFileInfo(folder->path()).absolutePath(), QDir::tempPath());
    QCOMPARE(QFile::permissions(folder->path()) & others, QFileDevice::Permissions());
}

void TestTesseractEngine::childGetsOneOpenMpThreadAndNoStandardOutputOfOurs_data()
{
    QTest::addColumn<QByteArray>("parentLimit"); // null: not set in the parent
    QTest::newRow("parent without a limit") << QByteArray();
    QTest::newRow("parent with another limit") << QByteArray("8");
}

void TestTesseractEngine::childGetsOneOpenMpThreadAndNoStandardOutputOfOurs()
{
    QFETCH(QByteArray, parentLimit);

    const QByteArray savedLimit = qgetenv("OMP_THREAD_LIMIT");
    if (parentLimit.isNull())
        qunsetenv("OMP_THREAD_LIMIT");
    else
        qputenv("OMP_THREAD_LIMIT", parentLimit);
    setEnv("LUMAREAD_TEST_MARKER", "a marker = with spaces");
    setEnv("FAKE_TESSERACT_LOG", QFile::encodeName(logPath));
    const QProcessEnvironment parent = QProcessEnvironment::systemEnvironment();

    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::fakeTesseract()));
    const OcrOutcome outcome = recognize(engine, picture);
    if (savedLimit.isNull())
        qunsetenv("OMP_THREAD_LIMIT");
    else
        qputenv("OMP_THREAD_LIMIT", savedLimit);
    QCOMPARE(outcome.kind, OcrOutcome::NoWords);

    const QByteArray child = '\n' + logFile(".env");
    QVERIFY(child.size() > 1);
    QVERIFY(child.contains("\nOMP_THREAD_LIMIT=1\n"));
    QCOMPARE(child.count("\nOMP_THREAD_LIMIT="), 1);
    QVERIFY(child.contains("\nLUMAREAD_TEST_MARKER=a marker = with spaces\n"));
    // Every other variable of ours reaches the child unchanged, except those
    // the shell of the stand-in sets for itself.
    const QStringList shellOwned{"_", "SHLVL", "PWD", "OLDPWD"};
    QStringList differing;
    for (const QString& name : parent.keys()) {
        if (name == QLatin1String("OMP_THREAD_LIMIT") || shellOwned.contains(name))
            continue;
        const QString line = name + QLatin1Char('=') + parent.value(name);
        const QByteArray entry = '\n' + line.toLocal8Bit() + '\n';
        if (!child.contains(entry))
            differing.append(name);
    }
    QCOMPARE(differing, QStringList());
    // Tesseract's standard output is its result, read by us: it never
    // reaches the host's.
    const QByteArray childOut = logFile(".stdout").trimmed();
    QVERIFY2(childOut.startsWith("pipe:"), childOut.constData());
    QVERIFY(childOut != QFile::symLinkTarget(QStringLiteral("/proc/self/fd/1")).toLocal8Bit());
}

void TestTesseractEngine::failuresAreFailuresWithTheirReason_data()
{
    // program: "fake", "none" (no key), a path, or "then: COMMAND": a
    // wrapper that runs the stand-in (which writes its result) and then
    // COMMAND. variables: NAME=value pairs for the stand-in, ';'-separated.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("variables");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QString>("reason"); // a pattern the error must match

    QTest::newRow("no tesseract_path") << "none" << "" << false << "^cannot start";
    QTest::newRow("empty tesseract_path") << "" << "" << false << "^cannot start";
    QTest::newRow("no such program") << "/nonexistent/Tesseract-OCR/tesseract" << "" << false
                                     << "^cannot start /nonexistent/Tesseract-OCR/tesseract";
    QTest::newRow("not executable") << "prepared.tsv" << "" << false << "^cannot start";
    QTest::newRow("a folder") << "folder" << "" << false << "^cannot start";
    QTest::newRow("exit code 1 with a message")
        << "fake" << "FAKE_TESSERACT_EXIT=1;FAKE_TESSERACT_STDERR=Error opening data file x"
        << true << "^Error opening data file x$";
    QTest::newRow("exit code 255 silently")
        << "fake" << "FAKE_TESSERACT_EXIT=255" << true << "^Tesseract exited with code 255$";
    QTest::newRow("crash") << "fake" << "FAKE_TESSERACT_CRASH=1" << true << "^Tesseract crashed";
    QTest::newRow("no result")
        << "fake" << "FAKE_TESSERACT_NO_RESULT=1" << true << "^Tesseract wrote no result$";
    // Tesseract 5.3 exits 0 when it cannot create its result file.
    QTest::newRow("result not created, exit 0")
        << "fake"
        << "FAKE_TESSERACT_NO_RESULT=1;FAKE_TESSERACT_STDERR=could not create TSV output file: "
           "Permission denied"
        << true << "^could not create TSV output file: Permission denied$";
    // And it goes on without a language it could not load.
    QTest::newRow("missing language, exit 0")
        << "fake" << "FAKE_TESSERACT_STDERR=Failed loading language 'zzz'" << true
        << "^Failed loading language 'zzz'$";
    QTest::newRow("result without a usable header")
        << "fake" << "FAKE_TESSERACT_TSV=garbage.tsv" << true << "could not be read";
    // A result written before the program failed is not read either.
    QTest::newRow("crash after writing the result")
        << "then: kill -SEGV $$" << "" << true << "^Tesseract crashed";
    QTest::newRow("exit code 3 after writing the result")
        << "then: exit 3" << "" << true << "^Tesseract exited with code 3$";
}

void TestTesseractEngine::failuresAreFailuresWithTheirReason()
{
    QFETCH(QString, program);
    QFETCH(QString, variables);
    QFETCH(bool, starts);
    QFETCH(QString, reason);

    prepareResult(testsupport::tsvForWords({{"Previous", QRect(5, 5, 40, 20), 0}}, QSize(64, 32)));
    setEnv("FAKE_TESSERACT_LOG", QFile::encodeName(logPath));
    QDir(temp->path()).mkpath(QStringLiteral("folder"));
    QFile garbage(temp->filePath(QStringLiteral("garbage.tsv")));
    QVERIFY(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    garbage.write("lvl\tpage\n5\t1\n");
    garbage.close();

    QMap<QString, QString> failing;
    if (program == QLatin1String("fake")) {
        failing = programConfig(testsupport::fakeTesseract());
    } else if (program.startsWith(QLatin1String("then: "))) {
        const QString wrapper = temp->filePath(QStringLiteral("wrapper.sh"));
        QFile file(wrapper);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n\"" + QFile::encodeName(testsupport::fakeTesseract())
                   + "\" \"$@\" || exit 99\n" + program.mid(6).toUtf8() + "\n");
        file.close();
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
        failing = programConfig(wrapper);
    } else if (program != QLatin1String("none")) {
        failing = programConfig(program.startsWith(QLatin1Char('/')) || program.isEmpty()
                                    ? program
                                    : temp->filePath(program));
    }
    auto failingRun = [&](TesseractEngine& engine) {
        engine.setConfig(failing);
        OcrOutcome outcome;
        {
            const testsupport::ScopedSettings settings(
                QString(variables).replace(QLatin1String("=garbage.tsv"), QLatin1Char('=') + garbage.fileName()));
            outcome = recognize(engine, picture);
        }
        // The stand-in's own result again for the good runs.
        setEnv("FAKE_TESSERACT_TSV", QFile::encodeName(temp->filePath(QStringLiteral("prepared.tsv"))));
        return outcome;
    };

    TesseractEngine engine;
    OcrOutcome outcome = failingRun(engine);
    QCOMPARE(outcome.kind, OcrOutcome::Failed);
    QVERIFY2(QRegularExpression(reason).match(outcome.error).hasMatch(), qPrintable(outcome.error));
    QCOMPARE(engine.tree(), nullptr);
    QVERIFY(noItemsAtAnyLevel(engine.tree()));
    QCOMPARE(invocations().size(), starts ? 1 : 0);

    // After a picture with text, a failed run must not leave that picture's
    // text to be taken for this one's.
    engine.setConfig(programConfig(testsupport::fakeTesseract()));
    QCOMPARE(recognize(engine, picture).kind, OcrOutcome::Words);
    QCOMPARE(wordTexts(engine.tree()), QStringList{"Previous"});

    outcome = failingRun(engine);
    QCOMPARE(outcome.kind, OcrOutcome::Failed);
    QCOMPARE(engine.tree(), nullptr);
    QVERIFY(noItemsAtAnyLevel(engine.tree()));
    QCOMPARE(invocations().size(), starts ? 3 : 1);
}

void TestTesseractEngine::resultThroughALinkIsNeverRead()
{
    // A result file elsewhere, with text that is not the picture's: a link
    // where a result file would be must not bring it in (the result is
    // read from Tesseract's standard output alone).
    const QString planted = temp->filePath(QStringLiteral("planted.tsv"));
    const QByteArray plantedText =
        testsupport::tsvForWords({{"Planted", QRect(5, 5, 40, 20), 0}}, QSize(64, 32));
    QFile file(planted);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(plantedText);
    file.close();
    setEnv("FAKE_TESSERACT_RESULT_LINK", QFile::encodeName(planted));

    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::fakeTesseract()));
    const OcrOutcome outcome = recognize(engine, picture);
    QCOMPARE(outcome.kind, OcrOutcome::Failed);
    QCOMPARE(outcome.error, QStringLiteral("Tesseract wrote no result"));
    QCOMPARE(engine.tree(), nullptr);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), plantedText);
}

void TestTesseractEngine::timeLimitEndsTheRunAndEverythingItStarted()
{
    setEnv("FAKE_TESSERACT_FOREVER", "1");
    setEnv(stayingChildVariable(), marker.toLocal8Bit());
    TesseractEngine engine;
    engine.setConfig({{"tesseract_path", testsupport::fakeTesseract()}, {"time_limit_ms", "400"}});
    QElapsedTimer timer;
    timer.start();
    const OcrOutcome outcome = recognize(engine, picture);
    QCOMPARE(outcome.kind, OcrOutcome::Failed);
    QVERIFY2(outcome.error.contains(QLatin1String("did not finish within 0.4 s")), qPrintable(outcome.error));
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(testsupport::waitUntilNoProcessWithMarker(marker));
}

void TestTesseractEngine::cancelEndsTheRunAndEverythingItStarted()
{
    setEnv("FAKE_TESSERACT_FOREVER", "1");
    setEnv(stayingChildVariable(), marker.toLocal8Bit());
    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::fakeTesseract()));
    QAtomicInt cancelled;
    std::unique_ptr<QThread> canceller(QThread::create([&] {
        // Cancel once the child and its own child run.
        QDeadlineTimer deadline(10000);
        while (testsupport::processesWithMarker(marker).isEmpty() && !deadline.hasExpired())
            QThread::msleep(10);
        cancelled.storeRelease(1);
    }));
    canceller->start();
    QElapsedTimer timer;
    timer.start();
    const OcrOutcome outcome = recognize(engine, picture, {QStringLiteral("eng")}, &cancelled);
    QVERIFY(canceller->wait(10000));
    QCOMPARE(outcome.kind, OcrOutcome::Cancelled);
    QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(engine.tree(), nullptr);
    QVERIFY(testsupport::waitUntilNoProcessWithMarker(marker));
}

void TestTesseractEngine::nothingStartedByAFinishedRunStaysBehind()
{
    setEnv(stayingChildVariable(), marker.toLocal8Bit());
    prepareResult(testsupport::tsvForWords({{"Done", QRect(5, 5, 40, 20), 0}}, QSize(64, 32)));
    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::fakeTesseract()));
    QCOMPARE(recognize(engine, picture).kind, OcrOutcome::Words);
    QVERIFY(testsupport::waitUntilNoProcessWithMarker(marker));
}

void TestTesseractEngine::resultsHaveOneBudgetForAllPieces_data()
{
    // The stand-in writes floodMiB of word rows for each piece (about 33,800
    // rows a MiB); a dense full-HD page gives Tesseract 0.1 MB.
    QTest::addColumn<bool>("page"); // a full-HD page read in pieces, else one small picture
    QTest::addColumn<int>("floodMiB");
    QTest::addColumn<QString>("reason"); // empty: words are read

    QTest::newRow("one piece within every limit") << false << 1 << "";
    QTest::newRow("one piece, too many words") << false << 2 << "more than 50000 words together";
    QTest::newRow("one piece, too many rows") << false << 4 << "more than 100000 rows together";
    QTest::newRow("one piece, too many bytes") << false << 9 << "larger than 8 MB together";
    // Each piece within every limit, all together not.
    QTest::newRow("pieces, too many words together") << true << 1 << "more than 50000 words together";
    QTest::newRow("pieces, too many bytes together") << true << 3 << "larger than 8 MB together";
}

void TestTesseractEngine::resultsHaveOneBudgetForAllPieces()
{
    QFETCH(bool, page);
    QFETCH(int, floodMiB);
    QFETCH(QString, reason);

    setEnv("FAKE_TESSERACT_FLOOD_MB", QByteArray::number(floodMiB));
    const QImage image = page ? testsupport::drawTextPage(3, QSize(1920, 1080), 16, 1.5, 40) : picture;
    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::fakeTesseract()));
    const OcrOutcome outcome = recognize(engine, image);
    if (page) {
        // Enough pieces for the budget to be exceeded only together.
        const int pieces = QDir(folder->path()).entryList({QStringLiteral("piece-*.bmp")}).size();
        QVERIFY2(pieces >= 3, qPrintable(QString::number(pieces)));
    }
    if (reason.isEmpty()) {
        QCOMPARE(outcome.kind, OcrOutcome::Words);
        QCOMPARE(wordTexts(engine.tree()), QStringList{"flood"});
    } else {
        QCOMPARE(outcome.kind, OcrOutcome::Failed);
        QVERIFY2(outcome.error.contains(reason), qPrintable(outcome.error));
        QCOMPARE(engine.tree(), nullptr);
    }
}

void TestTesseractEngine::cancelledBeforeTheStartRunsNothing()
{
    setEnv("FAKE_TESSERACT_LOG", QFile::encodeName(logPath));
    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::fakeTesseract()));
    const QAtomicInt cancelled(1);
    QCOMPARE(recognize(engine, picture, {QStringLiteral("eng")}, &cancelled).kind, OcrOutcome::Cancelled);
    QVERIFY(!QFile::exists(logPath));
}

void TestTesseractEngine::headerOnlyResultFindsNoWords()
{
    prepareResult(testsupport::tsvForWords({{"Earlier", QRect(5, 5, 40, 20), 0}}, QSize(64, 32)));
    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::fakeTesseract()));
    QCOMPARE(recognize(engine, picture).kind, OcrOutcome::Words);
    QCOMPARE(wordTexts(engine.tree()), QStringList{"Earlier"});

    qunsetenv("FAKE_TESSERACT_TSV"); // the stand-in then writes the header alone
    QCOMPARE(recognize(engine, picture).kind, OcrOutcome::NoWords);
    QVERIFY(engine.tree() != nullptr);
    QCOMPARE(engine.tree()->level, OcrLevel::Root);
    QVERIFY(engine.tree()->children.isEmpty());
    QVERIFY(noItemsAtAnyLevel(engine.tree()));
}

void TestTesseractEngine::resultIsParsedAndPruned()
{
    const QList<DrawnWord> drawn{{"Alpha", QRect(10, 10, 50, 20), 0},
                                 {"beta", QRect(70, 10, 40, 20), 0},
                                 {"Gamma", QRect(10, 40, 60, 20), 1}};
    // A second block whose only word Tesseract marks as no word.
    const QRect noise(10, 70, 30, 20);
    const QByteArray tsv = testsupport::tsvForWords(drawn, QSize(200, 100))
                           + testsupport::tsvRow(2, 1, 2, 0, 0, 0, noise, -1, "")
                           + testsupport::tsvRow(3, 1, 2, 1, 0, 0, noise, -1, "")
                           + testsupport::tsvRow(4, 1, 2, 1, 1, 0, noise, -1, "")
                           + testsupport::tsvRow(5, 1, 2, 1, 1, 1, noise, -1, "~");
    prepareResult(tsv);

    // Made by name and destroyed through the interface, tree and all.
    const std::unique_ptr<IOcrEngine> engine = createOcrEngine(QStringLiteral("tesseract"));
    QVERIFY(engine);
    engine->setConfig(programConfig(testsupport::fakeTesseract()));
    QImage page(200, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    const OcrOutcome outcome = recognize(*engine, page);
    QCOMPARE(outcome.kind, OcrOutcome::Words);
    const OcrResultNode* tree = outcome.tree.get();

    QCOMPARE(wordTexts(tree), (QStringList{"Alpha", "beta", "Gamma"}));
    const QList<const OcrResultNode*> words = itemsAtLevel(tree, OcrLevel::Word);
    for (int i = 0; i < words.size(); ++i) {
        QCOMPARE(words.at(i)->rect, drawn.at(i).box);
        QCOMPARE(words.at(i)->conf, 95.5);
    }
    QCOMPARE(itemsAtLevel(tree, OcrLevel::Line).size(), 2);
    QCOMPARE(itemsAtLevel(tree, OcrLevel::Block).size(), 1);
    QCOMPARE(itemsAtLevel(tree, OcrLevel::Page).first()->rect, QRect(0, 0, 200, 100));
}

void TestTesseractEngine::realTesseractReadsDrawnWords_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("ink");

    QTest::newRow("Liberation Sans 32")
        << "Liberation Sans" << 32 << QStringList{"Quick brown foxes", "jump over lazy dogs"}
        << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("Liberation Serif 28")
        << "Liberation Serif" << 28 << QStringList{"Reading printed words", "from clean pictures"}
        << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("DejaVu Sans 24 on yellow")
        << "DejaVu Sans" << 24 << QStringList{"Seven green apples", "under the table"}
        << QColor("#fff3b0") << QColor("#102060");
    QTest::newRow("Carlito 40 on light blue")
        << "Carlito" << 40 << QStringList{"Morning light", "across the valley"}
        << QColor("#cfe8ff") << QColor(Qt::black);
    QTest::newRow("Liberation Sans 16")
        << "Liberation Sans" << 16 << QStringList{"small letters read well", "when drawn with care"}
        << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("DejaVu Sans 20 on orange")
        << "DejaVu Sans" << 20 << QStringList{"Bright orange paper", "holds dark text"}
        << QColor("#ffd8a8") << QColor("#202020");
}

void TestTesseractEngine::realTesseractReadsDrawnWords()
{
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(QStringList, lines);
    QFETCH(QColor, background);
    QFETCH(QColor, ink);

    QList<DrawnWord> drawn;
    const QImage image = testsupport::drawTextPicture(
        lines, testsupport::testFont(family, pixelSize), &drawn, background, ink);

    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::realTesseract()));
    QCOMPARE(recognize(engine, image).kind, OcrOutcome::Words);

    const QList<const OcrResultNode*> pages = itemsAtLevel(engine.tree(), OcrLevel::Page);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.first()->rect, image.rect());

    QStringList foundLines;
    const QList<FoundWord> found = foundWords(engine.tree(), &foundLines);
    QCOMPARE(foundLines, lines);
    QCOMPARE(found.size(), drawn.size());
    // Tesseract boxes the ink; the drawn box spans the font's full height, so
    // the found box matches its sides and lies within its top and bottom.
    constexpr int tolerance = 4;
    for (int i = 0; i < found.size(); ++i) {
        const QRect got = found.at(i).rect;
        const QRect want = drawn.at(i).box;
        const QString where = QStringLiteral("%1: found (%2,%3 %4x%5), drawn (%6,%7 %8x%9)")
                                  .arg(drawn.at(i).text)
                                  .arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())
                                  .arg(want.x()).arg(want.y()).arg(want.width()).arg(want.height());
        QVERIFY2(qAbs(got.left() - want.left()) <= tolerance, qPrintable(where));
        QVERIFY2(qAbs(got.right() - want.right()) <= tolerance, qPrintable(where));
        QVERIFY2(got.top() >= want.top() - tolerance, qPrintable(where));
        QVERIFY2(got.bottom() <= want.bottom() + tolerance, qPrintable(where));
        QVERIFY2(got.height() >= want.height() / 3, qPrintable(where));
        QVERIFY2(found.at(i).conf >= 0.0, qPrintable(where));
    }
}

void TestTesseractEngine::realTesseractSeparatesParagraphs()
{
    // Two paragraphs of two close lines each, four empty lines apart.
    const QStringList lines{"Rivers carry water", "down to the sea", "", "", "", "",
                            "Mountains stand tall", "above quiet towns"};
    QList<DrawnWord> drawn;
    const QImage image = testsupport::drawTextPicture(
        lines, testsupport::testFont(QStringLiteral("Liberation Sans"), 28), &drawn, Qt::white,
        Qt::black, 40, 1.2);

    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::realTesseract()));
    QCOMPARE(recognize(engine, image).kind, OcrOutcome::Words);

    QStringList foundLines;
    const QList<FoundWord> found = foundWords(engine.tree(), &foundLines);
    QCOMPARE(foundLines, (QStringList{"Rivers carry water", "down to the sea",
                                      "Mountains stand tall", "above quiet towns"}));
    QCOMPARE(found.size(), drawn.size());
    QSet<QPair<int, int>> first;
    QSet<QPair<int, int>> second;
    for (int i = 0; i < found.size(); ++i)
        (drawn.at(i).line < 2 ? first : second).insert({found.at(i).block, found.at(i).paragraph});
    QCOMPARE(first.size(), 1);
    QCOMPARE(second.size(), 1);
    QVERIFY(first != second);
}

void TestTesseractEngine::realTesseractWithAMissingLanguageFails()
{
    // Tesseract reads on in English when one of several languages is
    // missing, and exits 0: that is not the recognition that was asked for.
    const QImage image = testsupport::drawTextPicture(
        {"Plain words"}, testsupport::testFont(QStringLiteral("Liberation Sans"), 32));
    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::realTesseract()));
    const OcrOutcome outcome = recognize(engine, image, {"eng", "zzz"});
    QCOMPARE(outcome.kind, OcrOutcome::Failed);
    QCOMPARE(outcome.error, QStringLiteral("Failed loading language 'zzz'"));
    QCOMPARE(engine.tree(), nullptr);
}

namespace {

// The tight box of the ink inside around: pixels whose grey differs from
// the background's by more than a fifth of full contrast, as the engine's
// panel finder counts ink.
QRect inkBox(const QImage& picture, const QRect& around, QRgb background)
{
    QRect ink;
    const QRect area = around.intersected(picture.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (qAbs(qGray(p) - qGray(background)) > 48)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

} // namespace

void TestTesseractEngine::realTesseractReadsScreenshotsWordForWordInPlace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("scaled");
    // Panels of other backgrounds, each read on its own, and small text
    // read from a copy scaled up (and inverted when it is light on dark).
    QTest::newRow("window on a dark desktop") << "composite_window_on_dark" << true;
    QTest::newRow("dark sidebar beside a light page") << "composite_sidebar_page" << true;
    QTest::newRow("10 px, scaled") << "small_10px_black_on_white_dejavusans" << true;
    QTest::newRow("11 px grey, scaled") << "small_11px_grey_on_white_dejavusans" << true;
    QTest::newRow("10 px white on blue, scaled and inverted") << "small_10px_white_on_blue_dejavuserif" << true;
}

void TestTesseractEngine::realTesseractReadsScreenshotsWordForWordInPlace()
{
    QFETCH(QString, name);
    QFETCH(bool, scaled);
    const testsupport::Screenshot shot = testsupport::screenshotCase(name);
    QVERIFY(!shot.image.isNull());
    const PicturePlan plan = planPicture(shot.image, 1);
    bool someScaled = false;
    for (const Panel& panel : plan.panels)
        someScaled = someScaled || panel.factor > 1.0;
    QCOMPARE(someScaled, scaled);
    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::realTesseract()));
    QCOMPARE(recognize(engine, shot.image).kind, OcrOutcome::Words);

    QStringList found;
    const QList<const OcrResultNode*> words = itemsAtLevel(engine.tree(), OcrLevel::Word);
    for (const OcrResultNode* word : words)
        found.append(word->text);
    QStringList drawn;
    for (const DrawnWord& w : shot.words)
        drawn.append(w.text);
    // Every word, in reading order, panel by panel.
    QCOMPARE(found, drawn);
    // Each box is where the word's ink is in the picture, within a pixel,
    // whatever the piece was scaled by.
    for (const OcrResultNode* word : words) {
        const QRgb background = shot.image.pixel(word->rect.topLeft() - QPoint(2, 2));
        const QRect ink = inkBox(shot.image, word->rect.adjusted(-2, -2, 2, 2), background);
        const QString where = QStringLiteral("%1: box (%2,%3 %4x%5), ink (%6,%7 %8x%9)")
                                  .arg(word->text)
                                  .arg(word->rect.x()).arg(word->rect.y()).arg(word->rect.width()).arg(word->rect.height())
                                  .arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height());
        QVERIFY2(qAbs(word->rect.left() - ink.left()) <= 1 && qAbs(word->rect.right() - ink.right()) <= 1
                     && qAbs(word->rect.top() - ink.top()) <= 1 && qAbs(word->rect.bottom() - ink.bottom()) <= 1,
                 qPrintable(where));
    }
}

void TestTesseractEngine::realTesseractReadsATwoColumnPageColumnByColumn()
{
    // Two columns of a full-HD page, large enough to be read in slices side
    // by side: the words come back as one run reads them, the left column
    // first, and every line as it is.
    const QFont font = testsupport::testFont(QStringLiteral("Liberation Serif"), 20);
    const int columnWidth = 860;
    const int lines = 28;
    QImage page(1920, 1080, QImage::Format_RGB32);
    page.fill(Qt::white);
    QStringList drawnLines;
    {
        QPainter painter(&page);
        for (int column = 0; column < 2; ++column) {
            const QStringList text = testsupport::fittingLines(column + 7, font, columnWidth, lines);
            const QImage part = testsupport::drawTextPicture(text, font, nullptr, Qt::white, Qt::black, 0, 1.45);
            painter.drawImage(40 + column * (columnWidth + 120), 40, part);
            drawnLines += text;
        }
    }
    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::realTesseract()));
    QCOMPARE(recognize(engine, page).kind, OcrOutcome::Words);
    QStringList foundLines;
    for (const OcrResultNode* line : itemsAtLevel(engine.tree(), OcrLevel::Line)) {
        QStringList words;
        for (const OcrResultNode* word : line->children)
            words.append(word->text);
        foundLines.append(words.join(QLatin1Char(' ')));
    }
    QCOMPARE(foundLines, drawnLines);
    // It was read in pieces: more than one child ran.
    QVERIFY(QDir(folder->path()).entryList({QStringLiteral("piece-*.bmp")}).size() > 1);
}

QTEST_MAIN(TestTesseractEngine)
#include "tst_tesseractengine.moc"
