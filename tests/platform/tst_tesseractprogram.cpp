// Finding the Tesseract program: the module folder's link when it works, else
// tesseract in the absolute folders of PATH; and the layer running what was
// found.
#include "common/testsupport.h"
#include "platform/tesseractprogram.h"
#include "plugin/ocrtextlayerwidget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumaread;

namespace {

// Lays out one place a Tesseract may be: "program" (an executable copy of
// the fake), "plain" (the same, not executable), "link" (a link to the fake),
// "dangling" (a link to nothing), "folder" (a folder of that name), "none".
bool lay(const QString& kind, const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    if (kind == QLatin1String("program") || kind == QLatin1String("plain")) {
        if (!QFile::copy(testsupport::fakeTesseract(), path))
            return false;
        const QFile::Permissions read = QFile::ReadOwner | QFile::ReadUser;
        return QFile::setPermissions(path, kind == QLatin1String("program")
                                               ? read | QFile::ExeOwner | QFile::ExeUser
                                               : read);
    }
    if (kind == QLatin1String("link"))
        return QFile::link(testsupport::fakeTesseract(), path);
    if (kind == QLatin1String("dangling"))
        return QFile::link(QFileInfo(path).path() + QStringLiteral("/gone/tesseract"), path);
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path);
    return kind == QLatin1String("none");
}

} // namespace

class TestTesseractProgram : public QObject
{
    Q_OBJECT

private slots:
    void findsTheLinkElsePath_data();
    void findsTheLinkElsePath();
    void layerRunsWhatWasFound();
};

void TestTesseractProgram::findsTheLinkElsePath_data()
{
    QTest::addColumn<QString>("entry");          // the module folder's Tesseract-OCR/tesseract
    QTest::addColumn<QStringList>("pathFolders"); // PATH, each "name=kind"; "name" alone: no tesseract
    QTest::addColumn<QString>("found");           // "entry", a PATH folder's name, or "" for none
    QTest::addColumn<QStringList>("complaints");  // what the error names when none is found

    QTest::newRow("working link") << "link" << QStringList{"bin=program"} << "entry" << QStringList();
    QTest::newRow("program in the folder") << "program" << QStringList() << "entry" << QStringList();
    QTest::newRow("no link, on PATH") << "none" << QStringList{"empty", "bin=program"} << "bin"
                                      << QStringList();
    QTest::newRow("dangling link, on PATH") << "dangling" << QStringList{"bin=program"} << "bin"
                                            << QStringList();
    QTest::newRow("not executable, on PATH") << "plain" << QStringList{"bin=program"} << "bin"
                                             << QStringList();
    QTest::newRow("first PATH folder can't run it") << "none" << QStringList{"first=plain", "second=link"}
                                                    << "second" << QStringList();
    QTest::newRow("nothing anywhere")
        << "none" << QStringList{"empty", "other"} << ""
        << QStringList{"Tesseract not found", "/Tesseract-OCR/tesseract does not exist", "/empty", "/other"};
    QTest::newRow("dangling, nothing on PATH")
        << "dangling" << QStringList{"empty"} << ""
        << QStringList{"/Tesseract-OCR/tesseract is a link to", "/gone/tesseract, which does not exist",
                       "no tesseract in the folders of PATH", "/empty"};
    QTest::newRow("not executable, nothing on PATH")
        << "plain" << QStringList{"empty"} << "" << QStringList{"/Tesseract-OCR/tesseract is not executable"};
    QTest::newRow("a folder in its place") << "folder" << QStringList() << ""
                                           << QStringList{"/Tesseract-OCR/tesseract is not a program",
                                                          "PATH names no absolute folder"};
    // Relative and empty PATH entries name the working folder: never searched.
    QTest::newRow("only in relative PATH folders")
        << "none" << QStringList{"@relative=program", "@.=program", "@"} << ""
        << QStringList{"PATH names no absolute folder"};
}

void TestTesseractProgram::findsTheLinkElsePath()
{
    QFETCH(QString, entry);
    QFETCH(QStringList, pathFolders);
    QFETCH(QString, found);
    QFETCH(QStringList, complaints);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString module = root.filePath(QStringLiteral("module"));
    QVERIFY(QDir().mkpath(module));
    QVERIFY(lay(entry, lumaread::TesseractProgram::moduleEntry(module)));

    // "@name" is a PATH entry relative to the working folder, which is root.
    QStringList searchPath;
    for (const QString& folder : pathFolders) {
        const QString name = folder.section(QLatin1Char('='), 0, 0);
        const QString kind = folder.section(QLatin1Char('='), 1);
        const bool relative = name.startsWith(QLatin1Char('@'));
        const QString dir = relative ? name.mid(1) : root.filePath(name);
        searchPath << dir;
        if (!dir.isEmpty())
            QVERIFY(QDir(root.path()).mkpath(dir));
        if (!kind.isEmpty())
            QVERIFY(lay(kind, QDir(root.path()).filePath(dir) + QStringLiteral("/tesseract")));
    }
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root.path()));
    const lumaread::TesseractProgram program =
        lumaread::TesseractProgram::find(module, searchPath.join(QDir::listSeparator()));
    QDir::setCurrent(cwd);

    if (found.isEmpty()) {
        QVERIFY2(!program.found(), qPrintable(program.path));
        QVERIFY(program.path.isEmpty());
        for (const QString& complaint : complaints)
            QVERIFY2(program.error.contains(complaint), qPrintable(program.error));
        return;
    }
    const QString expected = found == QLatin1String("entry")
        ? lumaread::TesseractProgram::moduleEntry(module)
        : root.filePath(found) + QStringLiteral("/tesseract");
    QVERIFY(program.found());
    QCOMPARE(program.path, expected);
    QVERIFY(QDir::isAbsolutePath(program.path));
    QCOMPARE(program.error, QString());
}

void TestTesseractProgram::layerRunsWhatWasFound()
{
    // A module folder without a Tesseract link, as after copying it to a
    // machine whose Tesseract lies elsewhere: the fake on PATH reads the
    // picture.
    QWidget host; // outlives the layers attached to it
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("bin"));
    QVERIFY(lay(QStringLiteral("program"), bin + QStringLiteral("/tesseract")));
    testsupport::ModuleDir module;
    QVERIFY(QFile::remove(lumaread::TesseractProgram::moduleEntry(module.path())));
    const QByteArray path = qgetenv("PATH");
    const QString log = root.filePath(QStringLiteral("runs.log"));
    qputenv("FAKE_TESSERACT_LOG", log.toLocal8Bit());
    // The fake is a script: the system's folders stay on PATH, after ours.
    const QByteArray binFirst = bin.toLocal8Bit() + ':' + path;
    qputenv("PATH", binFirst);

    OcrTextLayerWidget layer(nullptr);
    QCOMPARE(layer.property("tesseract_path").toString(), bin + QStringLiteral("/tesseract"));
    QCOMPARE(layer.property("tesseract_error").toString(), QString());

    // Until the first attach the layer follows what changes; then it keeps
    // the program it configured.
    qputenv("PATH", root.filePath(QStringLiteral("nowhere")).toLocal8Bit());
    QSignalSpy reports(&layer, &OcrTextLayerWidget::sendInfo);
    const QString picture = root.filePath(QStringLiteral("page.png"));
    QVERIFY(testsupport::drawTextPicture({QStringLiteral("Found on the path")},
                                         testsupport::testFont(QStringLiteral("Liberation Sans"), 30))
                .save(picture));
    layer.attach(&host, picture, QPoint());
    const QString error = layer.property("tesseract_error").toString();
    QVERIFY2(error.contains(lumaread::TesseractProgram::moduleEntry(module.path())), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("/nowhere")), qPrintable(error));
    QCOMPARE(layer.property("tesseract_path").toString(), QString());
    QVERIFY(testsupport::waitForSignals(reports, 1));
    QCOMPARE(testsupport::fakeTesseractRuns(log).size(), 0);

    qputenv("PATH", binFirst);
    OcrTextLayerWidget second(nullptr);
    QSignalSpy secondReports(&second, &OcrTextLayerWidget::sendInfo);
    second.attach(&host, picture, QPoint());
    QVERIFY(testsupport::waitForSignals(secondReports, 1));
    QCOMPARE(testsupport::fakeTesseractRuns(log).size(), 1);

    qputenv("PATH", path);
    qunsetenv("FAKE_TESSERACT_LOG");
}

QTEST_MAIN(TestTesseractProgram)
#include "tst_tesseractprogram.moc"
