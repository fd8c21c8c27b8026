// A host that attaches 50 pictures and quits without ever deleting the layer,
// run as a program of its own (this test's executable started again with
// --host): when it has ended, nothing of the pictures is left in its
// temporary folder and no Tesseract of its runs on, whether every result had
// come, a recognition was still running when it quit, or it left through
// exit() without its event loop ending.
#include "common/screenshots.h"
#include "common/testsupport.h"

#include <lumaread/textlayer.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <sys/types.h>

namespace {

constexpr int kPictures = 50;
// How long the host waits for one result, and for a recognition to be seen
// running before it quits: guards against a hang only. The last picture's
// Tesseract starts once the page has been prepared, which takes a loaded
// machine under the sanitizers well over 20 s; the host quits as soon as it
// is seen.
constexpr int kResultMs = 60000;
constexpr int kRunningMs = 240000;

// The host counts result reports the way a host connects: by name.
class ResultCounter : public QObject
{
    Q_OBJECT
public:
    int results = 0;

public slots:
    void onReport(const QString&, const QVariantMap& report)
    {
        if (report.value(QStringLiteral("action")).toString() == QLatin1String("result"))
            ++results;
    }
};

// Whether done() held, asked once per turn, within timeoutMs.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (done())
            return true;
        if (timer.elapsed() >= timeoutMs)
            return false;
        QTest::qWait(5);
    }
}

// The host: --host MODULE PICTURES MODE, MODE "wait" (each result before the
// next picture), "quit" (the pictures one after the other, quit while the
// last is recognised) or "exit" (the same, but std::exit from a slot).
// Writes "results N" and, unless it waited, "running yes/no" (whether a
// recognition of its was seen running before it quit).
int runHost(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString module = args.value(2);
    const QString pictures = args.value(3);
    const QString mode = args.value(4);

    QLibrary library(module + QLatin1Char('/') + lumaread::TextLayer::moduleFileName());
    QString error;
    const lumaread::TextLayer layer = lumaread::TextLayer::load(library, &error);
    if (!layer.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 3;
    }
    ResultCounter counter;
    QObject::connect(layer.widget(), lumaread::TextLayer::sendInfoSignal(), &counter,
                     SLOT(onReport(QString,QVariantMap)));
    QWidget host;
    host.resize(640, 480);

    for (int i = 1; i <= kPictures; ++i) {
        const int before = counter.results;
        layer.attach(&host, QDir(pictures).filePath(QStringLiteral("picture-%1.png").arg(i)), QPoint(0, 0));
        if (mode == QLatin1String("wait") && !waitFor([&] { return counter.results > before; }, kResultMs)) {
            std::fprintf(stderr, "no result for picture %d\n", i);
            return 4;
        }
        QCoreApplication::processEvents();
    }
    if (mode != QLatin1String("wait")) {
        // Every Tesseract of this host names a file in its temporary folder.
        const bool running = waitFor(
            [] { return !testsupport::processesWithMarker(QDir::tempPath() + QLatin1Char('/')).isEmpty(); },
            kRunningMs);
        std::printf("running %s\n", running ? "yes" : "no");
    }
    std::printf("results %d\n", counter.results);
    std::fflush(stdout);

    if (mode == QLatin1String("exit"))
        QTimer::singleShot(0, [] { std::exit(0); });
    else
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    const int status = app.exec();
    // As a viewer that releases the layer: it outlives its host, never
    // deleted.
    layer.widget()->setParent(nullptr);
    return status;
}

} // namespace

class TestHostQuits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nothingOutlivesTheHost_data();
    void nothingOutlivesTheHost();

private:
    QTemporaryDir pictures;
};

void TestHostQuits::initTestCase()
{
    QVERIFY(pictures.isValid());
    const QFont font = testsupport::testFont(QStringLiteral("Liberation Sans"), 28);
    for (int i = 1; i < kPictures; ++i) {
        const QImage image =
            testsupport::drawTextPicture({QStringLiteral("Picture number %1 of the host").arg(i)}, font);
        QVERIFY(image.save(pictures.filePath(QStringLiteral("picture-%1.png").arg(i))));
    }
    // The last a dense full-HD page: the real Tesseract is still at it when
    // the host quits right after attaching it.
    QVERIFY(testsupport::drawTextPage(kPictures, QSize(1920, 1080), 20, 1.45, 30)
                .save(pictures.filePath(QStringLiteral("picture-%1.png").arg(kPictures))));
}

void TestHostQuits::nothingOutlivesTheHost_data()
{
    QTest::addColumn<bool>("realTesseract");
    QTest::addColumn<QString>("mode");

    QTest::newRow("stand-in, every result in") << false << "wait";
    QTest::newRow("stand-in, quits while recognising") << false << "quit";
    QTest::newRow("stand-in, exit() while recognising") << false << "exit";
    QTest::newRow("real Tesseract, every result in") << true << "wait";
    QTest::newRow("real Tesseract, quits while recognising") << true << "quit";
    QTest::newRow("real Tesseract, exit() while recognising") << true << "exit";
}

void TestHostQuits::nothingOutlivesTheHost()
{
    QFETCH(bool, realTesseract);
    QFETCH(QString, mode);

    const testsupport::ModuleDir module(realTesseract ? testsupport::realTesseract()
                                                      : testsupport::fakeTesseract());
    // The host loads the module from there, and so runs that Tesseract.
    QVERIFY(QFile::link(testsupport::moduleDir() + QLatin1Char('/') + lumaread::TextLayer::moduleFileName(),
                        QDir(module.path()).filePath(lumaread::TextLayer::moduleFileName())));
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString marker = temp.path() + QLatin1Char('/');
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temp.path());
    if (!realTesseract && mode != QLatin1String("wait")) {
        // Long enough to be running at the end, with a child of its own.
        environment.insert(QStringLiteral("FAKE_TESSERACT_DELAY"), QStringLiteral("30"));
        environment.insert(QStringLiteral("FAKE_TESSERACT_SPAWN"), marker + QStringLiteral("spawned"));
    }

    const testsupport::ProgramRun run = testsupport::runProgram(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--host"), module.path(), pictures.path(), mode}, environment, 300000);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.out + run.err));
    if (mode == QLatin1String("wait"))
        QVERIFY2(run.out.contains(QStringLiteral("results %1\n").arg(kPictures)), qPrintable(run.out));
    else
        QVERIFY2(run.out.contains(QStringLiteral("running yes\n")), qPrintable(run.out));

    const bool noneLeft = testsupport::waitUntilNoProcessWithMarker(marker);
    // Those that are left go now, not ten minutes later.
    for (const qint64 pid : testsupport::processesWithMarker(marker))
        ::kill(pid_t(pid), SIGKILL);
    QVERIFY2(noneLeft, "a process the host started outlived it");
    QCOMPARE(testsupport::lumareadTempFiles(temp.path()), QStringList());
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--host") == 0)
        return runHost(argc, argv);
    QApplication app(argc, argv);
    TestHostQuits test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostquits.moc"
