// The platform layer: the module's own folder and DPI scaling.
#include "platform/dpiscaled.h"
#include "platform/moduledir.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace lumaread;

// Checks the folder lookup, its override, and scaling at 96 DPI, where sizes must come out
// unchanged. The override outlives a single test function, so cleanup resets it after each one.
class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void moduleDirIsTheFolderOfTheFileHoldingTheCode();
    void overrideModuleDirAndRestore();

    void dpiScaledAt96_data();
    void dpiScaledAt96();
};

void TestPlatform::cleanup()
{
    // An empty path lifts the override. This runs even when a failed check has left a test early,
    // so a temporary folder's path does not reach the next test.
    lumaread::overrideModuleDir(QString());
}

void TestPlatform::moduleDirIsTheFolderOfTheFileHoldingTheCode()
{
    // Linked statically into this test, the code lives in the test program.
    const QString dir = lumaread::moduleDir();
    QVERIFY(!dir.isEmpty());
    QVERIFY2(QDir::isAbsolutePath(dir), qPrintable(dir));
    QVERIFY2(!dir.endsWith(QLatin1Char('/')), qPrintable(dir));
    // Links in dir are resolved first, so a different spelling of the same folder does not fail
    // the comparison.
    QCOMPARE(QFileInfo(dir).canonicalFilePath(), QCoreApplication::applicationDirPath());
    QVERIFY(QFileInfo::exists(dir + QLatin1Char('/')
                              + QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    QCOMPARE(lumaread::moduleDir(), dir);
}

void TestPlatform::overrideModuleDirAndRestore()
{
    // Taken before the override, as the value that must come back once it is lifted.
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
    // A result rounded to whole pixels would fail here: 0.5 must stay 0.5.
    QTest::newRow("fraction") << 0.5 << 0.5;
    QTest::newRow("negative") << -8.0 << -8.0;
}

void TestPlatform::dpiScaledAt96()
{
    QFETCH(double, value);
    QFETCH(double, scaled);
    QVERIFY(QGuiApplication::primaryScreen());
    // The rows hold at 96 DPI only, so a screen with another DPI fails here, before the scaling is
    // compared.
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), 96.0);
    QCOMPARE(lumaread::dpiScaled(value), scaled);
}

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
