// The example host of docs/hosting.md, built from the page, run as a program:
// it reads what the viewer reads, and says why when it cannot.
#include "common/testsupport.h"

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
Run run(const QString& program, const QStringList& arguments)
{
    QTemporaryDir tmp;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), tmp.path());
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

class TestExampleHost : public QObject
{
    Q_OBJECT

private slots:
    void printsWhatTheViewerPrints();
    void saysWhyItHasNoText_data();
    void saysWhyItHasNoText();
};

void TestExampleHost::printsWhatTheViewerPrints()
{
    const QString sample = QStringLiteral(LUMAREAD_SAMPLES_DIR "/sample.png");
    const Run example = run(QStringLiteral(LUMAREAD_EXAMPLE_HOST), {testsupport::moduleDir(), sample});
    const Run viewer = run(QStringLiteral(LUMAREAD_VIEWER), {QStringLiteral("--print-text"), sample});
    QCOMPARE(viewer.exitCode, 0);
    QVERIFY2(example.exitCode == 0, qPrintable(example.err));
    QVERIFY(example.out.startsWith(QStringLiteral("A sample page for lumaread\n")));
    QCOMPARE(example.out, viewer.out);
}

void TestExampleHost::saysWhyItHasNoText_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("complaint");

    QTest::newRow("blank page") << "build" << "blank.png" << 1 << "no text: nowords";
    QTest::newRow("a GIF") << "build" << "page.gif" << 1 << "no text: notsupport";
    QTest::newRow("no module") << "none" << "blank.png" << 2 << "Cannot load the module";
    QTest::newRow("no picture") << "build" << "" << 2 << "usage: example-host MODULE_DIR PICTURE";
}

void TestExampleHost::saysWhyItHasNoText()
{
    QFETCH(QString, module);
    QFETCH(QString, picture);
    QFETCH(int, exitCode);
    QFETCH(QString, complaint);

    QTemporaryDir files;
    QImage blank(400, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QVERIFY(blank.save(files.filePath(QStringLiteral("blank.png"))));
    QVERIFY(blank.save(files.filePath(QStringLiteral("page.gif")), "PNG"));
    const QString dir = module == QLatin1String("build") ? testsupport::moduleDir() : files.filePath(module);

    QStringList arguments{dir};
    if (!picture.isEmpty())
        arguments << files.filePath(picture);
    const Run example = run(QStringLiteral(LUMAREAD_EXAMPLE_HOST), arguments);
    QCOMPARE(example.exitCode, exitCode);
    QCOMPARE(example.out, QString());
    QVERIFY2(example.err.contains(complaint), qPrintable(example.err));
}

QTEST_MAIN(TestExampleHost)
#include "tst_examplehost.moc"
