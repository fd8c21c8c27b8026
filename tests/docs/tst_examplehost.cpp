// The example host of docs/hosting.md, built from the page as a host
// developer copies it (its code and its CMakeLists.txt) against this build
// tree's CMake package, and run as a program: it reads what the viewer
// reads and says why when it cannot; a host of the other Qt is stopped when
// it is configured, with the reason.
#include "common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Each program gets a temporary folder of its own: what it leaves there is
// no other test's business, and goes with the folder.
Run run(const QString& program, const QStringList& arguments, int timeoutMs = 180000)
{
    QTemporaryDir tmp;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), tmp.path());
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("timed out: ") + program;
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Configures the page's project for a host of Qt qtMajor in build.
Run configure(const QString& build, int qtMajor)
{
    QStringList arguments{QStringLiteral("-S"), QStringLiteral(LUMAREAD_EXAMPLE_HOST_DIR), QStringLiteral("-B"), build,
                          QStringLiteral("-DHOST_QT_MAJOR=%1").arg(qtMajor),
                          QStringLiteral("-Dlumaread_DIR=" LUMAREAD_PACKAGE_BUILD_DIR),
                          QStringLiteral("-DCMAKE_CXX_COMPILER=" LUMAREAD_CXX_COMPILER)};
    if (qtMajor == LUMAREAD_QT_MAJOR)
        arguments << QStringLiteral("-DQt" QT_STRINGIFY(LUMAREAD_QT_MAJOR) "_DIR=" LUMAREAD_QT_DIR);
    // A module built with sanitizers loads only into a program built with them.
    if (!QByteArray(LUMAREAD_SANITIZE).isEmpty()) {
        arguments << QStringLiteral("-DCMAKE_CXX_FLAGS=-fsanitize=" LUMAREAD_SANITIZE)
                  << QStringLiteral("-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=" LUMAREAD_SANITIZE);
    }
    return run(QStringLiteral(LUMAREAD_CMAKE), arguments, 300000);
}

} // namespace

class TestExampleHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void printsWhatTheViewerPrints();
    void saysWhyItHasNoText_data();
    void saysWhyItHasNoText();
    void hostOfTheOtherQtIsStoppedWhenConfigured();

private:
    QTemporaryDir builds;
    QString program;
};

void TestExampleHost::initTestCase()
{
    QVERIFY(builds.isValid());
    const QString build = builds.filePath(QStringLiteral("own-qt"));
    const Run configured = configure(build, LUMAREAD_QT_MAJOR);
    QVERIFY2(configured.exitCode == 0, qPrintable(configured.out + configured.err));
    const Run built = run(QStringLiteral(LUMAREAD_CMAKE), {QStringLiteral("--build"), build}, 300000);
    QVERIFY2(built.exitCode == 0, qPrintable(built.out + built.err));
    program = build + QStringLiteral("/example-host");
}

void TestExampleHost::printsWhatTheViewerPrints()
{
    const QString sample = QStringLiteral(LUMAREAD_SAMPLES_DIR "/sample.png");
    const Run example = run(program, {sample});
    const Run viewer = run(QStringLiteral(LUMAREAD_VIEWER), {QStringLiteral("--print-text"), sample});
    QCOMPARE(viewer.exitCode, 0);
    QVERIFY2(example.exitCode == 0, qPrintable(example.err));
    QVERIFY(example.out.startsWith(QStringLiteral("A sample page for lumaread\n")));
    QCOMPARE(example.out, viewer.out);
}

void TestExampleHost::saysWhyItHasNoText_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("complaint");

    QTest::newRow("blank page") << "blank.png" << 1 << "no text: nowords";
    QTest::newRow("a GIF") << "page.gif" << 1 << "no text: notsupport";
    QTest::newRow("no picture") << "" << 2 << "usage: example-host PICTURE";
}

void TestExampleHost::saysWhyItHasNoText()
{
    QFETCH(QString, picture);
    QFETCH(int, exitCode);
    QFETCH(QString, complaint);

    QTemporaryDir files;
    QImage blank(400, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QVERIFY(blank.save(files.filePath(QStringLiteral("blank.png"))));
    QVERIFY(blank.save(files.filePath(QStringLiteral("page.gif")), "PNG"));

    const Run example = run(program, picture.isEmpty() ? QStringList() : QStringList{files.filePath(picture)});
    QCOMPARE(example.exitCode, exitCode);
    QCOMPARE(example.out, QString());
    QVERIFY2(example.err.contains(complaint), qPrintable(example.err));
}

// The same project for the other Qt finds this build's package, which is
// for hosts of this Qt only: configuring stops and says which package the
// host needs.
void TestExampleHost::hostOfTheOtherQtIsStoppedWhenConfigured()
{
    const int other = LUMAREAD_QT_MAJOR == 5 ? 6 : 5;
    const Run configured = configure(builds.filePath(QStringLiteral("other-qt")), other);
    if (configured.err.contains(QStringLiteral("provided by \"Qt%1\"").arg(other)))
        QSKIP(qPrintable(QStringLiteral("Qt %1 is not installed for building hosts").arg(other)));
    QVERIFY(configured.exitCode != 0);
    const QString reason = QStringLiteral("lumareadConfig.cmake, version: 1.0 for Qt %1 hosts, and this project uses "
                                          "Qt %2 (install %3)")
                               .arg(LUMAREAD_QT_MAJOR)
                               .arg(other)
                               .arg(other == 6 ? QStringLiteral("lumaread-qt6-dev") : QStringLiteral("lumaread-dev"));
    QVERIFY2(configured.err.contains(reason), qPrintable(configured.err));
}

QTEST_MAIN(TestExampleHost)
#include "tst_examplehost.moc"
