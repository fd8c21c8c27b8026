// The platform layer: the module's own folder, DPI scaling and the message
// box that may be called from any thread.
#include "platform/dpiscaled.h"
#include "platform/messagebox.h"
#include "platform/moduledir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void moduleDirIsTheFolderOfTheFileHoldingTheCode();
    void overrideModuleDirAndRestore();

    void dpiScaledAt96_data();
    void dpiScaledAt96();

    void messageBoxFromGuiThread();
    void messageBoxFromAnotherThreadRunsOnGuiThreadAndWaits();
    void realMessageBoxIsBackAfterThePresenterIsCleared();
};

void TestPlatform::cleanup()
{
    lumaread::setMessageBoxPresenter({});
    lumaread::overrideModuleDir(QString());
}

void TestPlatform::moduleDirIsTheFolderOfTheFileHoldingTheCode()
{
    // Linked statically into this test, the code lives in the test program.
    const QString dir = lumaread::moduleDir();
    QVERIFY(!dir.isEmpty());
    QVERIFY2(QDir::isAbsolutePath(dir), qPrintable(dir));
    QVERIFY2(!dir.endsWith(QLatin1Char('/')), qPrintable(dir));
    QCOMPARE(QFileInfo(dir).canonicalFilePath(), QCoreApplication::applicationDirPath());
    QVERIFY(QFileInfo::exists(dir + QLatin1Char('/')
                              + QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    QCOMPARE(lumaread::moduleDir(), dir);
}

void TestPlatform::overrideModuleDirAndRestore()
{
    const QString found = lumaread::moduleDir();
    QTemporaryDir other;
    lumaread::overrideModuleDir(other.path());
    QCOMPARE(lumaread::moduleDir(), other.path());
    lumaread::overrideModuleDir(QString());
    QCOMPARE(lumaread::moduleDir(), found);
}

void TestPlatform::dpiScaledAt96_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("scaled");
    QTest::newRow("button side") << 32.0 << 32.0;
    QTest::newRow("button area threshold") << 20000.0 << 20000.0;
    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("fraction") << 0.5 << 0.5;
    QTest::newRow("negative") << -8.0 << -8.0;
}

void TestPlatform::dpiScaledAt96()
{
    QFETCH(double, value);
    QFETCH(double, scaled);
    QVERIFY(QGuiApplication::primaryScreen());
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), 96.0);
    QCOMPARE(lumaread::dpiScaled(value), scaled);
}

void TestPlatform::messageBoxFromGuiThread()
{
    QStringList seen;
    QThread* ranOn = nullptr;
    lumaread::setMessageBoxPresenter([&](const QString& text, const QString& caption) {
        seen << text << caption;
        ranOn = QThread::currentThread();
    });
    lumaread::showMessageBox(QStringLiteral("Not implemented"), QStringLiteral("lumaread"));
    // Synchronous: the presenter has run when the call returns.
    QCOMPARE(seen, QStringList({QStringLiteral("Not implemented"), QStringLiteral("lumaread")}));
    QCOMPARE(ranOn, qApp->thread());
}

void TestPlatform::messageBoxFromAnotherThreadRunsOnGuiThreadAndWaits()
{
    QAtomicInt presenterDone(0);
    QAtomicInt callerWasWaiting(0);
    QAtomicInt doneWhenReturned(0);
    QThread* ranOn = nullptr;
    QStringList seen;
    QThread* worker = QThread::create([&] {
        lumaread::showMessageBox(QStringLiteral("Not implemented"), QStringLiteral("lumaread"));
        doneWhenReturned.storeRelease(presenterDone.loadAcquire());
    });
    lumaread::setMessageBoxPresenter([&](const QString& text, const QString& caption) {
        ranOn = QThread::currentThread();
        seen << text << caption;
        // Give a caller that does not wait the chance to run past us.
        QThread::msleep(100);
        callerWasWaiting.storeRelease(worker->isRunning() ? 1 : 0);
        presenterDone.storeRelease(1);
    });
    worker->start();
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
    worker->wait();
    delete worker;

    QCOMPARE(ranOn, qApp->thread());
    QCOMPARE(seen, QStringList({QStringLiteral("Not implemented"), QStringLiteral("lumaread")}));
    QCOMPARE(callerWasWaiting.loadAcquire(), 1);
    QCOMPARE(doneWhenReturned.loadAcquire(), 1);
}

void TestPlatform::realMessageBoxIsBackAfterThePresenterIsCleared()
{
    lumaread::setMessageBoxPresenter([](const QString&, const QString&) {});
    lumaread::setMessageBoxPresenter({});

    // Stand in for the person who clicks OK.
    QString title;
    QString text;
    QTimer closer;
    closer.setInterval(20);
    connect(&closer, &QTimer::timeout, this, [&] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* w : windows) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) {
                title = box->windowTitle();
                text = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        }
    });
    closer.start();
    lumaread::showMessageBox(QStringLiteral("Not implemented"), QStringLiteral("lumaread"));
    closer.stop();
    QCOMPARE(title, QStringLiteral("lumaread"));
    QCOMPARE(text, QStringLiteral("Not implemented"));
}

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
