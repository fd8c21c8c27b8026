// The request queue, the worker thread and the lifetime of OcrLogic: which
// requests are recognised and reported, when the result may be read, what a
// failed request leaves, and that destruction ends everything it started.

#include "common/testsupport.h"
#include "engine/iocrengine.h"
#include "model/ocrlevel.h"
#include "pipeline/ocrenginetask.h"
#include "pipeline/ocrlogic.h"
#include "pipeline/pipelinetestsupport.h"
#include "pipeline/tsanannotations.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

using namespace lumaread;

using namespace pipelinetest;
using testsupport::DrawnWord;

namespace {

// A prepared result with text: two lines, three words.
const QList<DrawnWord> kWords = {
    {QStringLiteral("Alpha"), QRect(10, 10, 50, 20), 0},
    {QStringLiteral("Bravo"), QRect(70, 10, 50, 20), 0},
    {QStringLiteral("Charlie"), QRect(10, 40, 70, 20), 1},
};
const QSize kPage(200, 100);

// What every query answers right now, in one line, for comparisons with a
// readable failure message.
QString answers(OcrLogic& logic)
{
    const QRectF all(0, 0, kPage.width(), kPage.height());
    const QString paragraphs = QString::number(logic.rectsAtLevel(OcrLevel::Paragraph, 0).size());
    const QString words = QString::number(logic.rectsAtLevel(OcrLevel::Word, 0).size());
    const bool hit = logic.hitTest(QPoint(30, 20), OcrLevel::Paragraph);
    const int lines = logic.itemsIntersecting(all, OcrLevel::Line, 0).size();
    const int selected = logic.selectionRects(all, 0).size();
    return QStringLiteral("paragraphs=%1 words=%2 hit=%3 lines=%4 selected=%5 text=\"%6\"")
        .arg(paragraphs, words)
        .arg(int(hit))
        .arg(lines)
        .arg(selected)
        .arg(logic.textInRect(all, 0));
}

// A picture as large as the prepared page, so that no box is cut to it.
QPixmap pagePicture(int seed = 0)
{
    return patternPicture(seed, kPage);
}

const QString kNoAnswers = QStringLiteral("paragraphs=0 words=0 hit=0 lines=0 selected=0 text=\"\"");
// What the queries answer from kWords.
const QString kWordsAnswers =
    QStringLiteral("paragraphs=1 words=3 hit=1 lines=2 selected=2 text=\"Alpha Bravo\nCharlie\"");

// The threads of this process but Qt's own pool's ("Thread (pooled)"):
// Qt converts and scales large images on its global pool, whose idle
// threads leave 30 s after their last task, whoever used them.
int threadCount()
{
    int count = 0;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "Thread (pooled)")
            ++count;
    }
    return count;
}

bool processExists(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Processes whose parent is this test process.
QList<pid_t> childProcesses()
{
    QList<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        // "pid (comm) state ppid ...": comm may hold spaces, so read after ')'.
        const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toInt() == ::getpid())
            children.append(pid);
    }
    return children;
}

// Processes below this test process: a run's Tesseract is a child of the
// keeper process that started it, not of this process.
QList<pid_t> descendantProcesses()
{
    const QList<testsupport::RunningProcess> all = testsupport::runningProcesses();
    QList<pid_t> below{::getpid()};
    for (int i = 0; i < below.size(); ++i) {
        for (const testsupport::RunningProcess& p : all) {
            if (p.parent == below.at(i))
                below.append(pid_t(p.pid));
        }
    }
    return below.mid(1);
}

QByteArray processName(pid_t pid)
{
    return readAll(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed();
}

// The fake Tesseract sleeps in a child of its shell, which outlives the shell
// when the shell is killed. Ends those sleeps of this test (found by the
// pid file named in their environment) so that they do not hold the test's
// output channels open.
void endOrphanedSleeps(const QString& pidFile)
{
    const QByteArray entry = "FAKE_TESSERACT_PIDFILE=" + QFile::encodeName(pidFile);
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& name : entries) {
        bool isPid = false;
        const pid_t pid = name.toInt(&isPid);
        if (!isPid || pid == ::getpid())
            continue;
        const QList<QByteArray> environment =
            readAll(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0');
        if (environment.contains(entry))
            ::kill(pid, SIGKILL);
    }
}

// A full-HD page of dense text: long enough for the real Tesseract to be
// caught while it runs.
QPixmap densePage()
{
    QStringList lines;
    for (int i = 0; i < 26; ++i) {
        lines.append(QStringLiteral("Line %1 of a dense page keeps the recognition busy for a while, "
                                    "quick brown foxes jump over lazy dogs")
                         .arg(i + 1));
    }
    const QImage page = testsupport::drawTextPicture(lines, testsupport::testFont(
                                                               QStringLiteral("Liberation Sans"), 26),
                                                     nullptr, Qt::white, Qt::black, 20, 1.4);
    return QPixmap::fromImage(page.copy(0, 0, qMin(page.width(), 1920), qMin(page.height(), 1080)));
}

} // namespace

class TestOcrLogic : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void requestKeyAndCopy();
    void reportAndValidity_data();
    void reportAndValidity();
    void failureIsReportedAsSuch_data();
    void failureIsReportedAsSuch();
    void threeRequestsWhileBusy();
    void reportAfterTheHostMovedOn_data();
    void reportAfterTheHostMovedOn();
    void queriesInsideTheReport();
    void newRequestInsideTheReport();
    void queriesEmptyUntilReport();
    void failedRequest_data();
    void failedRequest();
    void folderRemovedDuringTheRun();
    void unknownEngineFailsRequests();
    void quittingEndsEverything();
    void childEnvironmentAndArguments_data();
    void childEnvironmentAndArguments();
    void destruction_data();
    void destruction();
    void destructionDuringRealRecognition();
    void realRecognition_data();
    void realRecognition();

private:
    // OcrLogic with the fake Tesseract, as the widget configures it.
    std::unique_ptr<OcrLogic> fakeLogic(const QString& program = testsupport::fakeTesseract());
    QString workPath(const QString& name) const { return work.filePath(name); }

    // Every test gets a temporary folder of its own process, so that the
    // lumaread* files seen there are this test's and no other's.
    QTemporaryDir tmp;
    QTemporaryDir work;
};

void TestOcrLogic::initTestCase()
{
    QVERIFY(tmp.isValid());
    QVERIFY(work.isValid());
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    QCOMPARE(QDir::tempPath(), QDir::cleanPath(tmp.path()));
}

void TestOcrLogic::cleanup()
{
    // Every test has destroyed its OcrLogic by now: copies, output bases and
    // results are all gone. (Whatever is left goes, so that one failure does
    // not fail every test after it.)
    const QStringList left = testsupport::lumareadTempFiles();
    for (const QString& name : left)
        QFile::remove(QDir(QDir::tempPath()).filePath(name));
    QDir(work.path()).removeRecursively();
    QDir().mkpath(work.path());
    QCOMPARE(left, QStringList());
}

std::unique_ptr<OcrLogic> TestOcrLogic::fakeLogic(const QString& program)
{
    auto logic = std::make_unique<OcrLogic>(nullptr, QStringLiteral("tesseract"));
    logic->setConfig({{QStringLiteral("tesseract_path"), program}});
    return logic;
}

void TestOcrLogic::requestKeyAndCopy()
{
    const QString log = workPath(QStringLiteral("runs.log"));
    ScopedEnv logEnv("FAKE_TESSERACT_LOG", log);
    ScopedEnv delay("FAKE_TESSERACT_DELAY", QByteArray("0.3"));
    auto logic = fakeLogic();
    QSignalSpy reports(logic.get(), &OcrLogic::executeFinished);
    const QPixmap first = pagePicture(1);
    const QString key = logic->execute(first, first.width(), first.height(), {QStringLiteral("eng")});

    // The key is the request's private folder, made before execute returns.
    const QRegularExpression keyPattern(
        QStringLiteral("^%1/lumaread-[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(QDir::tempPath())));
    QVERIFY2(keyPattern.match(key).hasMatch(), qPrintable(key));
    QCOMPARE(logic->latestRequestKey(), key);
    QVERIFY(QFileInfo(key).isDir());
    QCOMPARE(QFile::permissions(key) & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                        | QFileDevice::ReadOther | QFileDevice::WriteOther
                                        | QFileDevice::ExeOther),
             QFileDevice::Permissions());

    // The worker writes the copy there, off the host's thread, with the
    // picture's own pixels.
    QVERIFY(waitForRunOf(log, key));
    const QString copy = testsupport::fakeTesseractPictures(log).at(0);
    QCOMPARE(copy, key + QStringLiteral("/piece-1.bmp"));
    QCOMPARE(QImage(copy).convertToFormat(QImage::Format_RGB32), first.toImage().convertToFormat(QImage::Format_RGB32));

    QVERIFY(testsupport::waitForSignals(reports, 1));
    QCOMPARE(reports.at(0).at(0).toString(), key);
    QVERIFY(reports.at(0).at(1).toInt() >= 0);
    // Nothing of the picture outlives its recognition.
    QVERIFY(!QFileInfo::exists(key));

    const QPixmap second = pagePicture(2);
    const QString secondKey = logic->execute(second, second.width(), second.height(), {QStringLiteral("eng")});
    QVERIFY(!secondKey.isEmpty());
    QVERIFY(secondKey != key);
    QVERIFY(testsupport::waitForSignals(reports, 2));
    QVERIFY(!QFileInfo::exists(secondKey));
}

void TestOcrLogic::reportAndValidity_data()
{
    QTest::addColumn<QByteArray>("tsv");       // null: the fake's header-only default
    QTest::addColumn<QByteArray>("envName");   // a failure mode of the fake, or empty
    QTest::addColumn<bool>("noWords");
    QTest::addColumn<QString>("expectedAnswers");

    QByteArray pageOnly = testsupport::tsvHeader()
        + testsupport::tsvRow(1, 1, 0, 0, 0, 0, QRect(QPoint(0, 0), kPage), -1, QString());
    // Tesseract's mark of "no word": a negative confidence.
    QByteArray noWordRows = testsupport::tsvForWords(kWords, kPage).replace("95.500000", "-1.000000");

    QTest::newRow("words") << testsupport::tsvForWords(kWords, kPage) << QByteArray() << false << kWordsAnswers;
    QTest::newRow("header only") << QByteArray() << QByteArray() << true << kNoAnswers;
    QTest::newRow("page without blocks") << pageOnly << QByteArray() << true << kNoAnswers;
    QTest::newRow("every word marked as none") << noWordRows << QByteArray() << true << kNoAnswers;
}

// Whatever the recognition found, the report for the latest copy makes the
// result valid after the report was emitted.
void TestOcrLogic::reportAndValidity()
{
    QFETCH(QByteArray, tsv);
    QFETCH(QByteArray, envName);
    QFETCH(bool, noWords);
    QFETCH(QString, expectedAnswers);

    std::unique_ptr<FakeResult> result;
    if (!tsv.isNull()) {
        result = std::make_unique<FakeResult>(workPath(QStringLiteral("result.tsv")), tsv);
        QVERIFY(result->ok());
    }
    std::unique_ptr<ScopedEnv> failure;
    if (!envName.isEmpty())
        failure = std::make_unique<ScopedEnv>(envName.constData(), QByteArray("1"));

    auto logic = fakeLogic();
    QSignalSpy reports(logic.get(), &OcrLogic::executeFinished);
    const QPixmap picture = pagePicture();
    const QString key = logic->execute(picture, picture.width(), picture.height(), {QStringLiteral("eng")});
    QVERIFY(!key.isEmpty());
    QVERIFY(!logic->isResultValid());
    QVERIFY(testsupport::waitForSignals(reports, 1));
    QCOMPARE(reports.at(0).at(0).toString(), key);
    QCOMPARE(reports.at(0).at(2).toBool(), noWords);
    QVERIFY(logic->isResultValid());
    QCOMPARE(answers(*logic), expectedAnswers);
}

// Whatever way Tesseract fails, the request reports a failure with the
// reason, never "no words", and the result stays invalid.
void TestOcrLogic::failureIsReportedAsSuch_data()
{
    QTest::addColumn<QByteArray>("envName");
    QTest::addColumn<QByteArray>("envValue");
    QTest::addColumn<QString>("reason");
    QTest::newRow("tesseract fails") << QByteArray("FAKE_TESSERACT_EXIT") << QByteArray("1")
                                     << "Tesseract exited with code 1";
    QTest::newRow("tesseract crashes") << QByteArray("FAKE_TESSERACT_CRASH") << QByteArray("1")
                                       << "Tesseract crashed";
    QTest::newRow("no result written") << QByteArray("FAKE_TESSERACT_NO_RESULT") << QByteArray("1")
                                       << "Tesseract wrote no result";
}

void TestOcrLogic::failureIsReportedAsSuch()
{
    QFETCH(QByteArray, envName);
    QFETCH(QByteArray, envValue);
    QFETCH(QString, reason);
    ScopedEnv failure(envName.constData(), envValue);

    auto logic = fakeLogic();
    QSignalSpy finished(logic.get(), &OcrLogic::executeFinished);
    QSignalSpy failed(logic.get(), &OcrLogic::executeFailed);
    const QString key = logic->execute(pagePicture(), kPage.width(), kPage.height(), {QStringLiteral("eng")});
    QVERIFY(!key.isEmpty());
    QVERIFY(testsupport::waitForSignals(failed, 1));
    QCOMPARE(failed.at(0).at(0).toString(), key);
    QVERIFY(failed.at(0).at(1).toInt() >= 0);
    QCOMPARE(failed.at(0).at(2).toString(), reason);
    QTest::qWait(50);
    QCOMPARE(finished.size(), 0);
    QVERIFY(!logic->isResultValid());
    QCOMPARE(answers(*logic), kNoAnswers);
    QVERIFY(!QFileInfo::exists(key));
}

// Three requests while the worker is busy: the first of them ends the
// running recognition at once, each replaces the waiting one, so only the
// last is recognised; the replaced ones report nothing and their folders go.
// The worker is free again as soon as the ended run is gone, so on a busy
// machine it may take a replaced request before the next one comes: that
// one starts and is ended in turn, never reported.
void TestOcrLogic::threeRequestsWhileBusy()
{
    const QString log = workPath(QStringLiteral("runs.log"));
    ScopedEnv logEnv("FAKE_TESSERACT_LOG", log);
    ScopedEnv delay("FAKE_TESSERACT_DELAY", QByteArray("30"));
    FakeResult result(workPath(QStringLiteral("result.tsv")), testsupport::tsvForWords(kWords, kPage));
    QVERIFY(result.ok());

    auto logic = fakeLogic();
    QSignalSpy reports(logic.get(), &OcrLogic::executeFinished);
    QSignalSpy failures(logic.get(), &OcrLogic::executeFailed);

    const QStringList eng{QStringLiteral("eng")};
    const QString running = logic->execute(pagePicture(0), kPage.width(), kPage.height(), eng);
    QVERIFY(waitForRunOf(log, running));

    QElapsedTimer timer;
    timer.start();
    QStringList waiting;
    {
        // The last one runs without delay.
        ScopedEnv noDelay("FAKE_TESSERACT_DELAY", QByteArray());
        const QList<QPixmap> pictures{pagePicture(1), pagePicture(2), pagePicture(3)};
        for (const QPixmap& picture : pictures) {
            waiting.append(logic->execute(picture, kPage.width(), kPage.height(), eng));
            QVERIFY(!waiting.last().isEmpty());
        }
        QVERIFY(testsupport::waitForSignals(reports, 1, 20000));
    }
    // Not the 30 s of the replaced recognition.
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QTest::qWait(300);
    // The runs come in the order of the requests, the first and the last of
    // them always, a replaced one at most once.
    const QStringList runs = loggedRequests(log);
    QVERIFY2(runs.size() >= 2 && runs.first() == running && runs.last() == waiting.at(2), qPrintable(runs.join(' ')));
    int lastIndex = 0;
    for (const QString& key : runs.mid(1, runs.size() - 2)) {
        const int index = waiting.indexOf(key);
        QVERIFY2(index >= 0 && index < 2 && index >= lastIndex, qPrintable(runs.join(' ')));
        lastIndex = index + 1;
    }
    QCOMPARE(reportedKeys(reports), QStringList({waiting.at(2)}));
    QCOMPARE(failures.size(), 0);
    QVERIFY(logic->isResultValid());
    for (const QString& key : qAsConst(waiting))
        QVERIFY(!QFileInfo::exists(key));
    QVERIFY(!QFileInfo::exists(running));

    // The surplus wake-ups were spent on an empty queue: the worker still
    // takes the next request, exactly once.
    const QString next = logic->execute(pagePicture(9), kPage.width(), kPage.height(), eng);
    QVERIFY(testsupport::waitForSignals(reports, 2));
    QTest::qWait(200);
    QCOMPARE(reportedKeys(reports), QStringList({waiting.at(2), next}));
    QCOMPARE(loggedRequests(log), runs + QStringList{next});
    QVERIFY(logic->isResultValid());
}

void TestOcrLogic::reportAfterTheHostMovedOn_data()
{
    QTest::addColumn<bool>("replaced"); // by a newer request; else the application quits
    QTest::newRow("a newer request") << true;
    QTest::newRow("the application quits") << false;
}

// A result is finished while the host's thread is busy, and before its
// report is delivered the host asks for another picture, or the application
// says it quits. The report comes all the same, first: a replaced request's
// result is not kept (the report of a request that is not the latest can
// only come from the worker before the replacement reached it), one the
// host still waits for is kept as ever. The next report brings the next
// request's own result, never the earlier one's.
void TestOcrLogic::reportAfterTheHostMovedOn()
{
    QFETCH(bool, replaced);
    const QList<DrawnWord> otherWords = {{QStringLiteral("Delta"), QRect(10, 10, 50, 20), 0}};
    const QString otherAnswers = QStringLiteral("paragraphs=1 words=1 hit=1 lines=1 selected=1 text=\"Delta\"");

    auto logic = fakeLogic();
    OcrEngineTask* task = logic->findChild<OcrEngineTask*>();
    QVERIFY(task);
    std::atomic<int> told{0};
    connect(task, &OcrEngineTask::taskFinished, task, [&] { ++told; }, Qt::DirectConnection);
    QStringList answered; // at each report, from inside it
    connect(logic.get(), &OcrLogic::executeFinished, logic.get(), [&] { answered.append(answers(*logic)); });
    QSignalSpy reports(logic.get(), &OcrLogic::executeFinished);

    QString older;
    {
        FakeResult first(workPath(QStringLiteral("first.tsv")), testsupport::tsvForWords(kWords, kPage));
        QVERIFY(first.ok());
        older = logic->execute(pagePicture(1), kPage.width(), kPage.height(), {QStringLiteral("eng")});
        QVERIFY(!older.isEmpty());
        // No event is taken here until the worker has told of the result.
        QDeadlineTimer deadline(60000);
        while (told.load() == 0 && !deadline.hasExpired())
            QThread::msleep(1);
        QCOMPARE(told.load(), 1);
    }
    FakeResult second(workPath(QStringLiteral("second.tsv")), testsupport::tsvForWords(otherWords, kPage));
    QVERIFY(second.ok());
    QString newer;
    if (replaced)
        newer = logic->execute(pagePicture(2), kPage.width(), kPage.height(), {QStringLiteral("eng")});
    else
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));

    QVERIFY(testsupport::waitForSignals(reports, 1));
    QCOMPARE(reportedKeys(reports).first(), older);
    QCOMPARE(answered.first(), replaced ? kNoAnswers : kWordsAnswers);
    if (!replaced) {
        // The worker still serves the next request.
        newer = logic->execute(pagePicture(2), kPage.width(), kPage.height(), {QStringLiteral("eng")});
    }
    QVERIFY(!newer.isEmpty());
    QVERIFY(testsupport::waitForSignals(reports, 2));
    QTest::qWait(50);
    QCOMPARE(reportedKeys(reports), QStringList({older, newer}));
    QCOMPARE(answered.at(1), otherAnswers);
    QCOMPARE(answers(*logic), otherAnswers);
}

void TestOcrLogic::queriesInsideTheReport()
{
    FakeResult result(workPath(QStringLiteral("result.tsv")), testsupport::tsvForWords(kWords, kPage));
    QVERIFY(result.ok());
    auto logic = fakeLogic();
    QString inside;
    QString fromEventLoop;
    bool validInside = true;
    connect(logic.get(), &OcrLogic::executeFinished, logic.get(), [&] {
        validInside = logic->isResultValid();
        inside = answers(*logic);
        QTimer::singleShot(0, logic.get(), [&] { fromEventLoop = answers(*logic); });
    });
    QSignalSpy reports(logic.get(), &OcrLogic::executeFinished);
    QVERIFY(!logic->execute(pagePicture(), kPage.width(), kPage.height(), {QStringLiteral("eng")}).isEmpty());
    QVERIFY(testsupport::waitForSignals(reports, 1));
    QTRY_VERIFY(!fromEventLoop.isEmpty());

    // The result is kept before the report goes out: the receiver queries
    // the text from inside its slot, and it is still there a turn later.
    const QString expected =
        QStringLiteral("paragraphs=1 words=3 hit=1 lines=2 selected=2 text=\"Alpha Bravo\nCharlie\"");
    QVERIFY(validInside);
    QCOMPARE(inside, expected);
    QCOMPARE(fromEventLoop, expected);
}

// A receiver that asks for the next picture from inside the report retires
// the result it was just given: from the new request on, nothing answers.
void TestOcrLogic::newRequestInsideTheReport()
{
    FakeResult result(workPath(QStringLiteral("result.tsv")), testsupport::tsvForWords(kWords, kPage));
    QVERIFY(result.ok());
    auto logic = fakeLogic();
    QString inside;
    QString afterNext;
    QString next;
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(logic.get(), &OcrLogic::executeFinished, logic.get(), [&, once] {
        disconnect(*once);
        inside = answers(*logic);
        next = logic->execute(pagePicture(1), kPage.width(), kPage.height(), {QStringLiteral("eng")});
        afterNext = answers(*logic);
    });
    QSignalSpy reports(logic.get(), &OcrLogic::executeFinished);
    QVERIFY(!logic->execute(pagePicture(), kPage.width(), kPage.height(), {QStringLiteral("eng")}).isEmpty());
    QVERIFY(testsupport::waitForSignals(reports, 1));
    QVERIFY(inside != kNoAnswers);
    QVERIFY(!next.isEmpty());
    QCOMPARE(afterNext, kNoAnswers);
    QVERIFY(!logic->isResultValid());
    // The next request's result comes and is kept as any other.
    QVERIFY(testsupport::waitForSignals(reports, 2));
    QCOMPARE(reportedKeys(reports).last(), next);
    QCOMPARE(answers(*logic), inside);
}

// Between a request and its report the worker may be rebuilding the tree:
// every query answers empty all that time, even with an earlier result.
void TestOcrLogic::queriesEmptyUntilReport()
{
    const QString log = workPath(QStringLiteral("runs.log"));
    ScopedEnv logEnv("FAKE_TESSERACT_LOG", log);
    FakeResult result(workPath(QStringLiteral("result.tsv")), testsupport::tsvForWords(kWords, kPage));
    QVERIFY(result.ok());
    auto logic = fakeLogic();
    QVERIFY(!recognise(*logic, pagePicture(0)).isEmpty());
    const QString earlier = answers(*logic);
    QVERIFY(earlier != kNoAnswers);

    ScopedEnv delay("FAKE_TESSERACT_DELAY", QByteArray("0.5"));
    QSignalSpy reports(logic.get(), &OcrLogic::executeFinished);
    const QString key = logic->execute(pagePicture(1), kPage.width(), kPage.height(), {QStringLiteral("eng")});
    QVERIFY(!key.isEmpty());
    QVERIFY(!logic->isResultValid());
    QCOMPARE(answers(*logic), kNoAnswers);
    // Keep asking while the worker runs and rebuilds.
    int asked = 0;
    while (reports.isEmpty()) {
        QCOMPARE(answers(*logic), kNoAnswers);
        ++asked;
        QTest::qWait(1);
    }
    QVERIFY(asked > 10);
    QCOMPARE(loggedRequests(log).size(), 2);
    QCOMPARE(answers(*logic), earlier);
}

void TestOcrLogic::failedRequest_data()
{
    QTest::addColumn<QString>("temporaryFolder"); // null: the test's own
    QTest::addColumn<bool>("nullPicture");
    QTest::addColumn<bool>("earlierResult");

    // A temporary folder that cannot be used (missing, or refusing new files
    // from everyone, root too) is passed over for the next usable one; only
    // a picture that is not there gives no request.
    for (const bool earlier : {false, true}) {
        const char* when = earlier ? "after a result" : "first request";
        QTest::addRow("null picture, %s", when) << QString() << true << earlier;
        QTest::addRow("temporary folder in procfs, %s", when) << QStringLiteral("/proc") << false << earlier;
        QTest::addRow("temporary folder in sysfs, %s", when) << QStringLiteral("/sys") << false << earlier;
        QTest::addRow("temporary folder missing, %s", when) << QStringLiteral("/nonexistent") << false << earlier;
    }
}

void TestOcrLogic::failedRequest()
{
    QFETCH(QString, temporaryFolder);
    QFETCH(bool, nullPicture);
    QFETCH(bool, earlierResult);

    const QString log = workPath(QStringLiteral("runs.log"));
    ScopedEnv logEnv("FAKE_TESSERACT_LOG", log);
    FakeResult result(workPath(QStringLiteral("result.tsv")), testsupport::tsvForWords(kWords, kPage));
    QVERIFY(result.ok());
    auto logic = fakeLogic();
    OcrEngineTask* task = logic->findChild<OcrEngineTask*>();
    QVERIFY(task);
    if (earlierResult)
        QVERIFY(!recognise(*logic, pagePicture(0)).isEmpty());
    const QString before = answers(*logic);
    const int runsBefore = testsupport::fakeTesseractRuns(log).size();
    QSignalSpy reports(logic.get(), &OcrLogic::executeFinished);

    const QPixmap picture = nullPicture ? QPixmap() : pagePicture(1);
    std::unique_ptr<ScopedEnv> tmpdir;
    if (!temporaryFolder.isNull())
        tmpdir = std::make_unique<ScopedEnv>("TMPDIR", temporaryFolder);
    QString error;
    const QString key = logic->execute(picture, picture.width(), picture.height(), {QStringLiteral("eng")}, &error);
    tmpdir.reset();

    if (nullPicture) {
        QCOMPARE(key, QString());
        QCOMPARE(error, QStringLiteral("no picture"));
        QCOMPARE(logic->isResultValid(), earlierResult);
        QCOMPARE(answers(*logic), before);
        // Nothing was queued: no run, no report, and a first request does
        // not even start the worker.
        QCOMPARE(task->isRunning(), earlierResult);
        QTest::qWait(300);
        QCOMPARE(reports.size(), 0);
        QCOMPARE(testsupport::fakeTesseractRuns(log).size(), runsBefore);
    } else {
        QVERIFY2(key.startsWith(testsupport::fallbackTemporaryFolder() + QLatin1String("/lumaread-")), qPrintable(key));
        QVERIFY(testsupport::waitForSignals(reports, 1));
        QCOMPARE(reportedKeys(reports), QStringList{key});
        QVERIFY(!QFileInfo::exists(key));
    }

    // The next request is recognised as usual.
    QVERIFY(!recognise(*logic, pagePicture(2)).isEmpty());
    QVERIFY(logic->isResultValid());
    QCOMPARE(testsupport::fakeTesseractRuns(log).size(), runsBefore + (nullPicture ? 1 : 2));
}

// The request's folder vanishes while Tesseract reads it: that is a failure,
// never a picture without text.
void TestOcrLogic::folderRemovedDuringTheRun()
{
    const QString log = workPath(QStringLiteral("runs.log"));
    ScopedEnv logEnv("FAKE_TESSERACT_LOG", log);
    ScopedEnv delay("FAKE_TESSERACT_DELAY", QByteArray("0.5"));
    auto logic = fakeLogic();
    QSignalSpy reports(logic.get(), &OcrLogic::executeFinished);
    QSignalSpy failures(logic.get(), &OcrLogic::executeFailed);
    const QString key = logic->execute(pagePicture(0), kPage.width(), kPage.height(), {QStringLiteral("eng")});
    QVERIFY(waitForRunOf(log, key));
    QVERIFY(QDir(key).removeRecursively());

    QVERIFY(testsupport::waitForSignals(failures, 1, 30000));
    QCOMPARE(failures.at(0).at(0).toString(), key);
    QCOMPARE(reports.size(), 0);
    QVERIFY(!logic->isResultValid());
    QCOMPARE(answers(*logic), kNoAnswers);
}

// Without an engine nothing can be recognised: each request fails.
void TestOcrLogic::unknownEngineFailsRequests()
{
    OcrLogic logic(nullptr, QStringLiteral("Tesseract"));
    logic.setConfig({{QStringLiteral("tesseract_path"), testsupport::fakeTesseract()}});
    QSignalSpy reports(&logic, &OcrLogic::executeFinished);
    QSignalSpy failures(&logic, &OcrLogic::executeFailed);
    const QString key = logic.execute(pagePicture(), kPage.width(), kPage.height(), {QStringLiteral("eng")});
    QVERIFY(!key.isEmpty());
    QVERIFY(testsupport::waitForSignals(failures, 1));
    QCOMPARE(failures.at(0).at(2).toString(), QStringLiteral("no engine"));
    QCOMPARE(reports.size(), 0);
    QVERIFY(!logic.isResultValid());
    QCOMPARE(answers(logic), kNoAnswers);
    QVERIFY(!QFileInfo::exists(key));
}

void TestOcrLogic::childEnvironmentAndArguments_data()
{
    QTest::addColumn<QByteArray>("parentLimit"); // null: not set in the parent
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("languageArgument");

    QTest::newRow("no limit in the parent") << QByteArray() << QStringList{"eng"} << "eng";
    QTest::newRow("parent limit replaced") << QByteArray("8") << QStringList{"eng"} << "eng";
    QTest::newRow("two languages") << QByteArray() << QStringList{"eng", "deu"} << "eng+deu";
}

// Tesseract runs with one OpenMP thread and otherwise the environment of the
// host, with the nine arguments it always had.
void TestOcrLogic::childEnvironmentAndArguments()
{
    QFETCH(QByteArray, parentLimit);
    QFETCH(QStringList, languages);
    QFETCH(QString, languageArgument);

    const QString log = workPath(QStringLiteral("runs.log"));
    ScopedEnv logEnv("FAKE_TESSERACT_LOG", log);
    ScopedEnv limit("OMP_THREAD_LIMIT", parentLimit);
    ScopedEnv marker("LUMAREAD_TEST_MARKER", QByteArray("kept as it is = with spaces"));
    const QProcessEnvironment parent = QProcessEnvironment::systemEnvironment();

    auto logic = fakeLogic();
    QSignalSpy reports(logic.get(), &OcrLogic::executeFinished);
    const QString key = logic->execute(pagePicture(), kPage.width(), kPage.height(), languages);
    QVERIFY(testsupport::waitForSignals(reports, 1));

    const QList<QStringList> runs = testsupport::fakeTesseractRuns(log);
    QCOMPARE(runs.size(), 1);
    const QStringList args = runs.at(0);
    QCOMPARE(args.size(), 9);
    QCOMPARE(args, QStringList({"piece-1.bmp", "stdout", "-l", languageArgument,
                                "--psm", "3", "-c", "preserve_interword_spaces=1", "tsv"}));
    QCOMPARE(testsupport::fakeTesseractPictures(log), QStringList{key + QStringLiteral("/piece-1.bmp")});
    QVERIFY(!QFileInfo::exists(key));

    // The fake dumps its environment with env(1), one NAME=value a line.
    QMap<QString, QString> child;
    const QList<QByteArray> lines = readAll(log + ".env").split('\n');
    for (const QByteArray& line : lines) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            child.insert(QString::fromLocal8Bit(line.left(eq)), QString::fromLocal8Bit(line.mid(eq + 1)));
    }
    QCOMPARE(child.value("OMP_THREAD_LIMIT"), QString("1"));
    QCOMPARE(child.value("LUMAREAD_TEST_MARKER"), QString("kept as it is = with spaces"));
    // The fake's shell manages these itself; values with line feeds cannot be
    // read back from env's output.
    const QStringList shellManaged{"SHLVL", "_", "OLDPWD", "PWD", "OMP_THREAD_LIMIT"};
    int compared = 0;
    const QStringList names = parent.keys();
    for (const QString& name : names) {
        const QString value = parent.value(name);
        if (shellManaged.contains(name) || value.contains(QLatin1Char('\n')))
            continue;
        QVERIFY2(child.contains(name), qPrintable(name + " is missing in the child"));
        QCOMPARE(child.value(name), value);
        ++compared;
    }
    QVERIFY(compared >= 5);
}

void TestOcrLogic::destruction_data()
{
    QTest::addColumn<int>("requests");  // execute calls before the destruction
    QTest::addColumn<bool>("busy");     // the first one is still running

    QTest::newRow("worker never started") << 0 << false;
    QTest::newRow("worker idle") << 1 << false;
    QTest::newRow("tesseract running") << 1 << true;
    QTest::newRow("tesseract running, replacing another") << 2 << true;
}

// Destroying OcrLogic ends a running Tesseract instead of waiting for it,
// waits for the worker thread, and leaves no thread, process, file or report.
void TestOcrLogic::destruction()
{
    QFETCH(int, requests);
    QFETCH(bool, busy);

    const QString log = workPath(QStringLiteral("runs.log"));
    const QString pidFile = workPath(QStringLiteral("fake.pid"));
    ScopedEnv logEnv("FAKE_TESSERACT_LOG", log);
    ScopedEnv pidEnv("FAKE_TESSERACT_PIDFILE", pidFile);
    const QString marker = testsupport::runMarker(QStringLiteral("test-destruction"));
    ScopedEnv spawn("FAKE_TESSERACT_SPAWN", busy ? marker : QString());
    // Far longer than the destruction may take.
    ScopedEnv delay("FAKE_TESSERACT_DELAY", busy ? QByteArray("30") : QByteArray());
    FakeResult result(workPath(QStringLiteral("result.tsv")), testsupport::tsvForWords(kWords, kPage));
    QVERIFY(result.ok());
    const auto endSleeps = qScopeGuard([&] { endOrphanedSleeps(pidFile); });

    const int threadsBefore = threadCount();
    const QStringList filesBefore = testsupport::lumareadTempFiles();
    auto logic = fakeLogic();
    QSignalSpy reports(logic.get(), &OcrLogic::executeFinished);
    QPointer<OcrEngineTask> task = logic->findChild<OcrEngineTask*>();
    QVERIFY(task);
    std::atomic<int> taskReports{0};
    std::atomic<int> threadEnds{0};
    connect(task.data(), &OcrEngineTask::taskFinished, task.data(), [&] { ++taskReports; },
            Qt::DirectConnection);
    connect(task.data(), &QThread::finished, task.data(), [&] { ++threadEnds; }, Qt::DirectConnection);

    QString lastKey;
    for (int i = 0; i < requests; ++i) {
        lastKey = logic->execute(pagePicture(i), kPage.width(), kPage.height(), {QStringLiteral("eng")});
        QVERIFY(!lastKey.isEmpty());
    }
    if (requests > 0 && !busy) {
        QVERIFY(testsupport::waitForSignals(reports, 1));
        QTest::qWait(50);
    }
    pid_t pid = 0;
    if (busy) {
        // The fake writes its pid file, then its log, then sleeps. A second
        // request ended the first one's run: the second runs now.
        QVERIFY(waitForRunOf(log, lastKey));
        pid = readAll(pidFile).trimmed().toInt();
        QVERIFY(pid > 0);
        QVERIFY(processExists(pid));
    }
    const int reportsBefore = reports.size();
    QCOMPARE(task->isRunning(), requests > 0);

    QElapsedTimer timer;
    timer.start();
    logic.reset();
    const qint64 elapsed = timer.elapsed();
    // A hang check, not a speed target: waiting for the fake would take 30 s.
    QVERIFY2(elapsed < 5000, qPrintable(QStringLiteral("destruction took %1 ms").arg(elapsed)));

    QVERIFY(task.isNull());
    QCOMPARE(threadEnds.load(), requests > 0 ? 1 : 0);
    // wait() returns when the thread has finished its work; the system
    // thread leaves a moment later.
    QTRY_COMPARE_WITH_TIMEOUT(threadCount(), threadsBefore, 5000);
    if (busy) {
        QVERIFY2(!processExists(pid), "the Tesseract child is still there");
        QVERIFY(!childProcesses().contains(pid));
        QCOMPARE(loggedRequests(log).last(), lastKey);
        QCOMPARE(taskReports.load(), 0);     // the ended recognitions told nobody
        // Nothing the child started is left either.
        QVERIFY(testsupport::waitUntilNoProcessWithMarker(marker));
    }
    QCOMPARE(testsupport::lumareadTempFiles(), filesBefore);
    QCoreApplication::processEvents();
    QCOMPARE(reports.size(), reportsBefore);
}

// An application that quits without destroying OcrLogic: its running
// Tesseract and everything that started ends, and every folder goes, when
// the application says it is about to quit.
void TestOcrLogic::quittingEndsEverything()
{
    const QString log = workPath(QStringLiteral("runs.log"));
    ScopedEnv logEnv("FAKE_TESSERACT_LOG", log);
    ScopedEnv delay("FAKE_TESSERACT_DELAY", QByteArray("30"));
    const QString marker = testsupport::runMarker(QStringLiteral("test-quit"));
    ScopedEnv spawn("FAKE_TESSERACT_SPAWN", marker);
    auto logic = fakeLogic();
    QSignalSpy reports(logic.get(), &OcrLogic::executeFinished);
    QSignalSpy failures(logic.get(), &OcrLogic::executeFailed);
    const QString key = logic->execute(pagePicture(), kPage.width(), kPage.height(), {QStringLiteral("eng")});
    QVERIFY(waitForRunOf(log, key));
    QVERIFY(QTest::qWaitFor([&] { return !testsupport::processesWithMarker(marker).isEmpty(); }, 5000));

    QElapsedTimer timer;
    timer.start();
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    // When the signal has been delivered, nothing is left.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(childProcesses(), QList<pid_t>());
    QVERIFY(testsupport::waitUntilNoProcessWithMarker(marker));
    QCOMPARE(testsupport::lumareadTempFiles(), QStringList());
    QCoreApplication::processEvents();
    QCOMPARE(reports.size(), 0);
    QCOMPARE(failures.size(), 0);

    // The worker is still there for the next request.
    ScopedEnv noDelay("FAKE_TESSERACT_DELAY", QByteArray());
    QVERIFY(!recognise(*logic, pagePicture(1)).isEmpty());
}

// The same with the real Tesseract caught in the middle of a page.
void TestOcrLogic::destructionDuringRealRecognition()
{
    const QPixmap page = densePage();
    const int threadsBefore = threadCount();
    auto logic = fakeLogic(testsupport::realTesseract());
    QSignalSpy reports(logic.get(), &OcrLogic::executeFinished);
    QVERIFY(!logic->execute(page, page.width(), page.height(), {QStringLiteral("eng")}).isEmpty());

    // Until Tesseract runs (below its keeper) or the page is read; the
    // bound only guards against a hang: preparing the page takes its time
    // on a loaded machine, and the run has a limit of its own.
    pid_t tesseract = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (pid_t pid : descendantProcesses()) {
                if (processName(pid) == "tesseract")
                    tesseract = pid;
            }
            return tesseract != 0 || !reports.isEmpty();
        },
        300000));
    if (!reports.isEmpty())
        QSKIP("Tesseract finished the page before it could be caught running");

    QElapsedTimer timer;
    timer.start();
    logic.reset();
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(elapsed < 5000, qPrintable(QStringLiteral("destruction took %1 ms").arg(elapsed)));
    // Killed; its keeper reaps it as it leaves.
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(tesseract), 5000);
    QCOMPARE(childProcesses(), QList<pid_t>());
    QTRY_COMPARE_WITH_TIMEOUT(threadCount(), threadsBefore, 5000);
    QCOMPARE(testsupport::lumareadTempFiles(), QStringList());
    QCoreApplication::processEvents();
    QCOMPARE(reports.size(), 0);
}

void TestOcrLogic::realRecognition_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("noWords");

    QTest::newRow("two lines") << QStringList{"Quick brown foxes", "jump over lazy dogs"} << false;
    QTest::newRow("blank picture") << QStringList() << true;
}

// The whole way with the real Tesseract on drawn pictures.
void TestOcrLogic::realRecognition()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, noWords);

    QList<DrawnWord> drawn;
    const QImage image = testsupport::drawTextPicture(
        lines, testsupport::testFont(QStringLiteral("Liberation Sans"), 36), &drawn, Qt::white, Qt::black,
        40, 1.8, QSize(500, 200));
    auto logic = fakeLogic(testsupport::realTesseract());
    QSignalSpy reports(logic.get(), &OcrLogic::executeFinished);
    const QString key = recognise(*logic, QPixmap::fromImage(image));
    QVERIFY(!key.isEmpty());
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.at(0).at(2).toBool(), noWords);
    QVERIFY(logic->isResultValid());

    QStringList recognised;
    const QList<const OcrResultNode*> words = itemsAtLevel(logic->result().get(), OcrLevel::Word);
    for (const OcrResultNode* word : words)
        recognised.append(word->text);
    QCOMPARE(recognised.join(' '), lines.join(' '));
    QCOMPARE(logic->rectsAtLevel(OcrLevel::Line, 0).size(), lines.size());
}

QTEST_MAIN(TestOcrLogic)
#include "tst_ocrlogic.moc"
