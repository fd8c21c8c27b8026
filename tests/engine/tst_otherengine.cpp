// The placeholder engine and choice of engine by name: every operation not
// implemented shows the "not implemented" box once per call (seen through
// the platform layer's presenter seam), on the GUI thread, then fails.

#include "engine/iocrengine.h"
#include "engine/ocrengine_other.h"
#include "engine/ocrengine_tesseract.h"
#include "engine/ocrlevel.h"
#include "platform/messagebox.h"

#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Drives the engines through their interface with a recording presenter in place of the real
// message box, so boxes can be counted and their thread checked. The presenter is installed before
// each test row and taken away after it; what it records goes into a list that the rows share and
// that is emptied each time. Operations are picked by name from the data tables, called on the GUI
// thread in one test and on a worker in another. A last test checks which class createOcrEngine
// makes for a name.
struct ShownBox
{
    QString text;
    QString caption;
    QThread* thread = nullptr;
};

// Calls the named operation of engine; returns whether it succeeded (a
// non-empty list counts as success for itemsAtLevel).
bool callOperation(IOcrEngine& engine, const QString& operation)
{
    if (operation == QLatin1String("recognize")) {
        OcrJob job;
        job.picture = QImage(8, 8, QImage::Format_RGB32);
        job.languages = QStringList{QStringLiteral("eng")};
        return engine.recognize(job).kind != OcrOutcome::Failed;
    }
    if (operation == QLatin1String("reservedOperation"))
        return engine.reservedOperation();
    if (operation == QLatin1String("itemsAtLevel"))
        return !engine.itemsAtLevel(OcrLevel::Word).isEmpty();
    if (operation == QLatin1String("setConfig")) {
        engine.setConfig({{QStringLiteral("tesseract_path"), QStringLiteral("/nonexistent")}});
        return true;
    }
    // qFatal ends the program, so a misspelt operation in a data table can't pass for an operation
    // that failed as expected.
    qFatal("unknown operation %s", qPrintable(operation));
    return false;
}

} // namespace

class TestOtherEngine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void operationShowsBoxOncePerCall_data();
    void operationShowsBoxOncePerCall();
    void boxFromAWorkerThreadIsShownOnTheGuiThread_data();
    void boxFromAWorkerThreadIsShownOnTheGuiThread();
    void engineChosenByExactName_data();
    void engineChosenByExactName();

private:
    QList<ShownBox> shown;
};

void TestOtherEngine::init()
{
    // Qt Test calls init before every data row on the same test object, so boxes left from the row
    // before would spoil the counts.
    shown.clear();
    lumaread::setMessageBoxPresenter([this](const QString& text, const QString& caption) {
        shown.append({text, caption, QThread::currentThread()});
    });
}

void TestOtherEngine::cleanup()
{
    // Runs after a failed row too. The installed lambda holds this object or, in the worker test,
    // references to locals that are gone by now, so it must not stay installed.
    lumaread::setMessageBoxPresenter({});
}

void TestOtherEngine::operationShowsBoxOncePerCall_data()
{
    QTest::addColumn<QString>("engineName");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("showsBox");
    QTest::addColumn<bool>("succeeds");

    QTest::newRow("other recognize") << "other" << "recognize" << true << false;
    QTest::newRow("other reservedOperation") << "other" << "reservedOperation" << true << false;
    QTest::newRow("other itemsAtLevel") << "other" << "itemsAtLevel" << true << false;
    QTest::newRow("other setConfig") << "other" << "setConfig" << false << true;
    QTest::newRow("tesseract reservedOperation")
        << "tesseract" << "reservedOperation" << true << false;
    // Implemented operations of the Tesseract engine stay silent (recognize
    // has no program configured: it runs nothing and fails without a box).
    QTest::newRow("tesseract recognize") << "tesseract" << "recognize" << false << false;
    // Nothing has been recognized yet, so the list is empty, which callOperation reports as no
    // success.
    QTest::newRow("tesseract itemsAtLevel") << "tesseract" << "itemsAtLevel" << false << false;
    QTest::newRow("tesseract setConfig") << "tesseract" << "setConfig" << false << true;
}

void TestOtherEngine::operationShowsBoxOncePerCall()
{
    QFETCH(QString, engineName);
    QFETCH(QString, operation);
    QFETCH(bool, showsBox);
    QFETCH(bool, succeeds);

    const std::unique_ptr<IOcrEngine> engine = createOcrEngine(engineName);
    QVERIFY(engine);
    // The second call catches a box shown only the first time: a row with a box expects 1 and then
    // 2 in the list, a silent row 0 both times.
    for (int call = 1; call <= 2; ++call) {
        QCOMPARE(callOperation(*engine, operation), succeeds);
        QCOMPARE(shown.size(), showsBox ? call : 0);
    }
    for (const ShownBox& box : qAsConst(shown)) {
        QCOMPARE(box.text, QStringLiteral("not implemented"));
        QCOMPARE(box.caption, QStringLiteral("not implemented"));
        QCOMPARE(box.thread, qApp->thread());
    }
}

void TestOtherEngine::boxFromAWorkerThreadIsShownOnTheGuiThread_data()
{
    QTest::addColumn<QString>("operation");
    // setConfig has no row here, since it shows no box and the test needs exactly one.
    QTest::newRow("recognize") << "recognize";
    QTest::newRow("reservedOperation") << "reservedOperation";
    QTest::newRow("itemsAtLevel") << "itemsAtLevel";
}

void TestOtherEngine::boxFromAWorkerThreadIsShownOnTheGuiThread()
{
    QFETCH(QString, operation);

    // The presenter takes its time; the worker must wait for it.
    std::atomic<bool> presenterDone{false};
    // Replaces the presenter from init. The flag is set last, after the pause, so a call that
    // returned without waiting would find it still false.
    lumaread::setMessageBoxPresenter([&](const QString& text, const QString& caption) {
        shown.append({text, caption, QThread::currentThread()});
        QThread::msleep(100);
        presenterDone = true;
    });

    OcrEngine_Other engine;
    // Starts as true so that the final check passes only if the worker has stored a failure.
    std::atomic<bool> result{true};
    std::atomic<bool> doneWhenReturned{false};
    // The lambda uses the engine and the flags by reference; they are declared before the worker
    // and so outlive it.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        result = callOperation(engine, operation);
        // Read on the worker as soon as the call returns; read later on the GUI thread, it could
        // be true even if the worker had not waited.
        doneWhenReturned = presenterDone.load();
    }));
    worker->start();
    // The box is shown through this thread's event loop.
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
    // Joins the thread before its QThread object is destroyed, which must not happen while it
    // still runs.
    QVERIFY(worker->wait(10000));

    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().thread, qApp->thread());
    QVERIFY(shown.first().thread != worker.get());
    QCOMPARE(shown.first().text, QStringLiteral("not implemented"));
    QCOMPARE(shown.first().caption, QStringLiteral("not implemented"));
    QVERIFY(doneWhenReturned);
    QVERIFY(!result);
}

void TestOtherEngine::engineChosenByExactName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // "tesseract", "other" or "none"
    QTest::newRow("tesseract") << "tesseract" << "tesseract";
    QTest::newRow("other") << "other" << "other";
    QTest::newRow("capitalised") << "Tesseract" << "none";
    QTest::newRow("upper case other") << "OTHER" << "none";
    QTest::newRow("empty") << "" << "none";
    QTest::newRow("unknown") << "x" << "none";
    QTest::newRow("padded") << " tesseract" << "none";
    QTest::newRow("program name") << "tesseract.exe" << "none";
}

void TestOtherEngine::engineChosenByExactName()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);

    const std::unique_ptr<IOcrEngine> engine = createOcrEngine(name);
    if (kind == QLatin1String("none")) {
        // A refused name ends the test here, as the casts below need an engine.
        QVERIFY(!engine);
        return;
    }
    QVERIFY(engine);
    const bool isTesseract = dynamic_cast<OcrEngine_Tesseract*>(engine.get()) != nullptr;
    const bool isOther = dynamic_cast<OcrEngine_Other*>(engine.get()) != nullptr;
    // Both casts are checked on each row: "other" must give false here and true on the next line.
    QCOMPARE(isTesseract, kind == QLatin1String("tesseract"));
    QCOMPARE(isOther, kind == QLatin1String("other"));
}

QTEST_MAIN(TestOtherEngine)
#include "tst_otherengine.moc"
