// The headless text command, run as a program: lumaread-viewer --print-text
// on pictures drawn here, read by the real Tesseract.
#include "common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// A 1 x 1 GIF: the module turns GIFs away by their suffix, decodable or not.
const QByteArray kTinyGif = QByteArray::fromHex(
    "47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");

// What one run of the viewer left behind. A run that timed out comes back with these defaults, so
// a caller comparing the exit code or the text fails instead of taking a hang for an answer.
struct Run
{
    // -1 can't be a real exit status, which lies between 0 and 255 here. It marks a run that timed
    // out or was ended by a signal.
    int exitCode = -1;
    QString out;
    QString err;
};

// dir() of the module folder's path is the folder around it, so a module in /b/module gives
// /b/host/lumaread-viewer. This relies on moduleDir() having no slash at its end: with one, dir()
// would be the module folder itself.
QString viewerProgram()
{
    return QFileInfo(testsupport::moduleDir()).dir().filePath(QStringLiteral("host/lumaread-viewer"));
}

// Starts the viewer, blocks until it ends and collects both output streams apart. The environment
// passed replaces the child's whole environment, so callers start from a copy of the system's and
// change single variables. The default is evaluated at the call and thus includes what the test
// process has set by then.
Run runViewer(const QStringList& arguments,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(viewerProgram(), arguments);
    Run run;
    // Three minutes bound a hang. The wait is also false if the program could not be started.
    // After kill() the second wait reaps the child, so that the QProcess isn't destroyed while its
    // program still runs.
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // exitCode() means something only after a normal exit. A viewer that aborts or dies of a
    // signal is mapped to -1, so it can't pass for one of the statuses 0 to 3 the tests expect.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // QProcess drains both pipes into its buffers while it waits, so a long output can't block the
    // child and reading after the end loses nothing.
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

// Runs the built viewer as a child process and judges it by exit status, standard output, standard
// error and what it leaves on disk. The statuses the cases agree on are 0 for text found, 1 for no
// text, 2 for a rejected picture or a usage or set-up problem, and 3 for a failed recognition, the
// higher one winning. The cases share the pictures initTestCase() draws into dir. Qt Test calls
// that slot first, and a _data slot before the test of its name.
class TestPrintText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void printsText_data();
    void printsText();
    void printsJson();
    void verboseWritesEveryReport();
    void moduleProblems_data();
    void moduleProblems();
    void choosesOffscreenWithoutDisplay();
    void viewerWithoutDisplaySaysSo();
    void helpAndVersionWithoutDisplay_data();
    void helpAndVersionWithoutDisplay();
    void missingFormatPluginIsNamed_data();
    void missingFormatPluginIsNamed();
    void quietWithoutASession_data();
    void quietWithoutASession();
    void standardOutputCarriesOnlyTheText();
    void leavesNothingInTheTemporaryFolder();
    void signalsEndTheViewerCleanly_data();
    void signalsEndTheViewerCleanly();
    void optionErrorsAreUsageErrors_data();
    void optionErrorsAreUsageErrors();
    void languagesAsked_data();
    void languagesAsked();
    void languagesOfTheDesktop_data();
    void languagesOfTheDesktop();
    void failedRecognitionIsToldWithItsReason();
    void printsTheRepositorySample();

private:
    // Gives a path in the shared folder whether or not the file exists; the rows with missing.png
    // depend on that.
    QString picture(const QString& name) const { return dir.filePath(name); }

    // Created with the test object, before a check can run, which is why initTestCase() asks
    // isValid(). The folder and the pictures in it go when the object is destroyed.
    QTemporaryDir dir;
};

namespace {

// The system's environment without what tells Qt where to show windows. QT_QPA_PLATFORM has to go
// as well: if the test run itself sets it, the viewer would inherit that platform and its own
// choice would not be tested.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// A module folder with the built module and program as its Tesseract.
bool makeModuleFolder(const QString& folder, const QString& program)
{
    // The chain stops at the first step that fails. The folders come first because the links are
    // made inside them, and mkpath() creates the root folder along the way. QFile::link() does not
    // replace an existing file, so the folder has to be a fresh one.
    QDir root(folder);
    return root.mkpath(QStringLiteral("Tesseract-OCR")) && root.mkpath(QStringLiteral("resource"))
        && QFile::link(testsupport::moduleDir() + QStringLiteral("/lumaread_sdk.so"),
                       root.filePath(QStringLiteral("lumaread_sdk.so")))
        && QFile::link(testsupport::rccFile(), root.filePath(QStringLiteral("resource/lumaread_sdk.rcc")))
        && QFile::link(program, root.filePath(QStringLiteral("Tesseract-OCR/tesseract")))
        && testsupport::linkKeeper(folder);
}

} // namespace

// Draws the pictures the other cases read. A failed check here makes Qt Test leave out the
// remaining test functions, so they can rely on these files being there.
void TestPrintText::initTestCase()
{
#ifndef LUMAREAD_VIEWER_CORE
    // Skipping in initTestCase() skips the whole class, not just this function.
    QSKIP("the viewer is not built (LUMAREAD_BUILD_HOST=OFF)");
#endif
    QVERIFY(QFileInfo(viewerProgram()).isExecutable());
    QVERIFY(dir.isValid());
    // 36 pixels of a plain font are large enough for the texts to be compared letter by letter
    // later on.
    const QFont font = testsupport::testFont(QStringLiteral("Liberation Sans"), 36);
    QVERIFY(testsupport::drawTextPicture({QStringLiteral("Morning light on the harbour"),
                                          QStringLiteral("seven boats waiting")},
                                         font)
                .save(picture(QStringLiteral("harbour.png"))));
    // The TIFF and the WebP are saved from the PNG read back, so the three files show the same
    // pixels and their rows can expect the same text.
    const QImage harbour(picture(QStringLiteral("harbour.png")));
    QVERIFY(harbour.save(picture(QStringLiteral("harbour.tif"))));
    // The highest quality keeps compression from altering the letters, since the WebP row expects
    // them read exactly.
    QVERIFY(harbour.save(picture(QStringLiteral("harbour.webp")), "WEBP", 100));
    QVERIFY(testsupport::drawTextPicture({QStringLiteral("Second picture here")}, font)
                .save(picture(QStringLiteral("second.png"))));
    // A picture that decodes well and holds no words: it separates "no text found", status 1, from
    // a rejection, status 2.
    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QVERIFY(blank.save(picture(QStringLiteral("blank.png"))));
    // Over the viewer's limit of 50 MP; one bit a pixel keeps the file small.
    QImage huge(7200, 7000, QImage::Format_Mono);
    // 7200 × 7000 is 50400000 pixels, 400000 over the limit. At one bit a pixel a row takes 900
    // bytes and the image 6.3 MB in memory, where 32 bits a pixel would take about 200 MB.
    huge.fill(Qt::white);
    QVERIFY(huge.save(picture(QStringLiteral("huge.png"))));
    QFile gif(picture(QStringLiteral("scan.gif")));
    QVERIFY(gif.open(QIODevice::WriteOnly));
    // The bytes may still be in QFile's buffer after this call. They reach the disk when gif goes
    // out of scope at the end of the function, which is before the first test reads the file.
    gif.write(kTinyGif);
}

// The column out is compared as a whole, while complaints are pieces that must occur somewhere on
// standard error. Picture names are relative to the shared folder and are completed by the test.
void TestPrintText::printsText_data()
{
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("complaints");

    // The text of a picture ends with a line feed of its own, so outputs can be joined with the
    // separator lines below without further care.
    const QString harbour = QStringLiteral("Morning light on the harbour\nseven boats waiting\n");
    QTest::newRow("text found") << QStringList{"harbour.png"} << 0 << harbour << QStringList();
    QTest::newRow("no text") << QStringList{"blank.png"} << 1 << QString()
                             << QStringList{"blank.png: no text found"};
    QTest::newRow("gif rejected")
        << QStringList{"scan.gif"} << 2 << QString()
        << QStringList{"scan.gif: picture not supported: unsupported format"};
    // The message repeats the numbers from the header of huge.png, so this string has to change
    // together with the size drawn in initTestCase() or with the viewer's limit.
    QTest::newRow("too large") << QStringList{"huge.png"} << 2 << QString()
                               << QStringList{"huge.png: picture not supported: too large (7200 × 7000 = "
                                              "50400000 pixels; the limit is 50000000)"};
    // Through Qt's image format plug-ins (qt5-image-formats-plugins).
    QTest::newRow("TIFF") << QStringList{"harbour.tif"} << 0 << harbour << QStringList();
    QTest::newRow("WebP") << QStringList{"harbour.webp"} << 0 << harbour << QStringList();
    QTest::newRow("missing file") << QStringList{"missing.png"} << 2 << QString()
                                  << QStringList{"missing.png: picture not supported: no such file"};
    // One form feed line between pictures, also around those without text.
    QTest::newRow("several, one without text")
        << QStringList{"harbour.png", "blank.png", "second.png"} << 1
        << harbour + QStringLiteral("\f\n\f\nSecond picture here\n")
        << QStringList{"blank.png: no text found"};
    // Three pictures have two separators between them. The first two give no text, so both form
    // feed lines stand before the harbour text. The statuses 1, 2 and 0 combine to 2, although the
    // last picture was read well.
    QTest::newRow("a rejection outranks no text")
        << QStringList{"blank.png", "scan.gif", "harbour.png"} << 2
        << QStringLiteral("\f\n\f\n") + harbour
        << QStringList{"blank.png: no text found", "scan.gif: picture not supported"};
    // The layer recognises a picture it holds only once; the second time it
    // gives no report, and the text must come all the same.
    QTest::newRow("the same picture twice")
        << QStringList{"harbour.png", "harbour.png"} << 0 << harbour + QStringLiteral("\f\n") + harbour
        << QStringList();
}

void TestPrintText::printsText()
{
    QFETCH(QStringList, pictures);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QStringList, complaints);

    QStringList arguments{QStringLiteral("--print-text")};
    for (const QString& name : pictures)
        arguments << picture(name);
    const Run run = runViewer(arguments);
    // QCOMPARE leaves the function at the first difference. With the text compared before the
    // status, a failure shows what was read and not just a number.
    QCOMPARE(run.out, out);
    QCOMPARE(run.exitCode, exitCode);
    // Rows with an empty list don't look at standard error; quietWithoutASession() is the case
    // that demands silence there.
    for (const QString& complaint : complaints)
        QVERIFY2(run.err.contains(complaint), qPrintable(run.err));
}

// With --json a picture gives one line holding one object, also when it has no text or is
// rejected, and no form feeds stand between them. The objects come in the order of the arguments,
// which the index checks below rely on.
void TestPrintText::printsJson()
{
    const QStringList names{QStringLiteral("harbour.png"), QStringLiteral("blank.png"),
                            QStringLiteral("scan.gif")};
    QStringList arguments{QStringLiteral("--print-text"), QStringLiteral("--json")};
    for (const QString& name : names)
        arguments << picture(name);
    const Run run = runViewer(arguments);
    // The status is the same as without --json: 0, 1 and 2 combine to 2 because of the GIF.
    QCOMPARE(run.exitCode, 2);

    // Skipping empty parts drops the piece after the last line feed. Exactly three lines also
    // shows that an object does not spread over several lines and that line feeds inside the text
    // are escaped.
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QList<QJsonObject> objects;
    for (const QString& line : lines) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        // A line that does not parse gives a null document, for which isObject() is false too, so
        // this one check covers broken JSON and JSON of another kind.
        QVERIFY2(document.isObject(), qPrintable(error.errorString() + ": " + line));
        objects << document.object();
    }

    const QJsonObject text = objects.at(0);
    QCOMPARE(text.value("path").toString(), picture(names.at(0)));
    QCOMPARE(text.value("status").toString(), QStringLiteral("success"));
    // value() of an absent key converts to an empty string, so this accepts a missing reason as
    // well as an empty one.
    QCOMPARE(text.value("reason").toString(), QString());
    // A positive time shows that a recognition took place. The blank picture below has one too, as
    // Tesseract had to read it to find no words, while the GIF is turned away before that and
    // reports 0.
    QVERIFY(text.value("costtime").toInt() > 0);
    QCOMPARE(text.value("text").toString(),
             QStringLiteral("Morning light on the harbour\nseven boats waiting"));
    // The lines are the same text taken apart: two entries here, the second being what follows the
    // line feed in "text".
    const QJsonArray textLines = text.value("lines").toArray();
    QCOMPARE(textLines.size(), 2);
    QCOMPARE(textLines.at(1).toObject().value("text").toString(), QStringLiteral("seven boats waiting"));

    const QJsonObject blank = objects.at(1);
    QCOMPARE(blank.value("status").toString(), QStringLiteral("fail"));
    QCOMPARE(blank.value("reason").toString(), QStringLiteral("nowords"));
    QVERIFY(blank.value("costtime").toInt() > 0);
    QCOMPARE(blank.value("text").toString(), QString());
    QCOMPARE(blank.value("lines").toArray().size(), 0);

    // An absent number converts to 0, so the status and reason checks are what prove that this
    // object is the report of a rejection.
    const QJsonObject gif = objects.at(2);
    QCOMPARE(gif.value("status").toString(), QStringLiteral("fail"));
    QCOMPARE(gif.value("reason").toString(), QStringLiteral("notsupport"));
    QCOMPARE(gif.value("costtime").toInt(), 0);
}

// --verbose writes the layer's reports to standard error, where they mix with the messages meant
// for people. The status 2 of the rejected GIF stays as it is without the option.
void TestPrintText::verboseWritesEveryReport()
{
    const Run run = runViewer({QStringLiteral("--print-text"), QStringLiteral("--verbose"),
                               picture(QStringLiteral("harbour.png")), picture(QStringLiteral("scan.gif"))});
    QCOMPARE(run.exitCode, 2);
    QList<QJsonObject> reports;
    // Lines that don't begin with a brace are the plain messages and are passed over. A line that
    // does begin with one has to be a whole object, so a report broken over two lines fails here.
    for (const QString& line : run.err.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('{')))
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        QVERIFY2(document.isObject(), qPrintable(line));
        reports << document.object();
    }
    // One report for either picture, in the order of the arguments. A further report, for instance
    // from a second recognition of the same picture, would make this fail.
    QCOMPARE(reports.size(), 2);
    for (const QJsonObject& report : reports)
        QCOMPARE(report.value("category").toString(), QStringLiteral("oversea_lumaread"));
    const QJsonObject found = reports.at(0).value("report").toObject();
    QCOMPARE(found.value("action").toString(), QStringLiteral("result"));
    QCOMPARE(found.value("status").toString(), QStringLiteral("success"));
    QCOMPARE(found.value("type").toString(), QStringLiteral("png"));
    // The report gives the size of the file in bytes but the width in pixels, so one is compared
    // with the file on disk and the other with the decoded image.
    QCOMPARE(found.value("size").toInt(), int(QFileInfo(picture("harbour.png")).size()));
    QCOMPARE(found.value("width").toInt(), QImage(picture("harbour.png")).width());
    const QJsonObject rejected = reports.at(1).value("report").toObject();
    QCOMPARE(rejected.value("reason").toString(), QStringLiteral("notsupport"));
    QCOMPARE(rejected.value("type").toString(), QStringLiteral("gif"));
}

// A layout's name is also the name of its folder under the temporary root, which is how complaints
// such as "/empty" can match the end of a path that differs from run to run. An empty list of
// complaints means that the viewer is expected to succeed.
void TestPrintText::moduleProblems_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("tesseractOnPath");
    QTest::addColumn<QStringList>("complaints");

    QTest::newRow("no such folder") << "none" << true << QStringList{"Module folder not found", "/none"};
    QTest::newRow("no module file") << "empty" << true << QStringList{"No lumaread_sdk.so", "/empty"};
    // No link in the folder and none on PATH: what was looked for, and where
    // to get it.
    QTest::newRow("no tesseract") << "no-tesseract" << false
                                  << QStringList{"Tesseract not found",
                                                 "/no-tesseract/Tesseract-OCR/tesseract does not exist",
                                                 "no tesseract in the folders of PATH (/no-tesseract-bin)",
                                                 "tesseract-ocr"};
    // Moved away from its Tesseract: the one on PATH reads the picture.
    QTest::newRow("tesseract on PATH only") << "no-tesseract" << true << QStringList();
    // This layout does get a Tesseract, so that the module file is the one thing left to complain
    // about.
    QTest::newRow("module not loadable") << "garbage" << true
                                         << QStringList{"Cannot load the module", "/garbage/lumaread_sdk.so"};
}

void TestPrintText::moduleProblems()
{
    QFETCH(QString, layout);
    QFETCH(bool, tesseractOnPath);
    QFETCH(QStringList, complaints);

    // A new root for each row, so the links and files of one layout can't be seen by the next.
    QTemporaryDir root;
    QDir folder(root.path());
    const QString module = root.filePath(layout);
    // "none" has no branch here: its folder is not created, which is the case it tests.
    if (layout == QLatin1String("empty")) {
        QVERIFY(folder.mkpath(layout));
    } else if (layout == QLatin1String("no-tesseract")) {
        // The real module, with its pictures but without a Tesseract beside it.
        QVERIFY(folder.mkpath(layout + QStringLiteral("/resource")));
        QVERIFY(QFile::link(testsupport::moduleDir() + QStringLiteral("/lumaread_sdk.so"),
                            module + QStringLiteral("/lumaread_sdk.so")));
    } else if (layout == QLatin1String("garbage")) {
        QVERIFY(folder.mkpath(layout + QStringLiteral("/Tesseract-OCR")));
        // The folders must be made before the link and the file are put into them; neither
        // QFile::link() nor open() creates missing folders.
        QVERIFY(QFile::link(testsupport::realTesseract(), module + QStringLiteral("/Tesseract-OCR/tesseract")));
        QFile file(module + QStringLiteral("/lumaread_sdk.so"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a shared object\n");
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The folder named does not exist, so a search along PATH finds nothing even on a machine with
    // Tesseract installed. The viewer still starts, because it is run by its path and not looked
    // up.
    if (!tesseractOnPath)
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/no-tesseract-bin"));
    const Run run = runViewer({QStringLiteral("--module"), module, QStringLiteral("--print-text"),
                               picture(QStringLiteral("harbour.png"))},
                              environment);
    // Success is judged by the status and the full text. The output on standard error becomes the
    // failure message, since it holds the reason if the status is not 0.
    if (complaints.isEmpty()) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("Morning light on the harbour\nseven boats waiting\n"));
        return;
    }
    QCOMPARE(run.exitCode, 2);
    // A problem with the module is told on standard error alone; a script reading standard output
    // gets nothing it could take for text.
    QCOMPARE(run.out, QString());
    for (const QString& complaint : complaints)
        QVERIFY2(run.err.contains(complaint), qPrintable(run.err));
}

// With no display and no platform named, --print-text must still run to the end. If the viewer
// left the choice to Qt, Qt would abort for want of a display and runViewer() would give -1.
void TestPrintText::choosesOffscreenWithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    const Run run = runViewer({QStringLiteral("--print-text"), picture(QStringLiteral("second.png"))},
                              environment);
    QCOMPARE(run.out, QStringLiteral("Second picture here\n"));
    QCOMPARE(run.exitCode, 0);
}

// The same environment without --print-text: there is no window to show, so the viewer has to end
// by itself with status 2 and point to the option that works. An abort inside Qt would come back
// as -1 and fail the first comparison.
void TestPrintText::viewerWithoutDisplaySaysSo()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    const Run run = runViewer({picture(QStringLiteral("second.png"))}, environment);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QStringLiteral("no display")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("--print-text")), qPrintable(run.err));
}

// The expected column holds patterns. For --version the anchors span the whole output, so a
// warning printed before or after the version fails the row; the help is checked for two of its
// options in their order.
void TestPrintText::helpAndVersionWithoutDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected"); // a pattern for standard output
    QTest::newRow("--help") << "--help" << "--print-text.*--lang <codes>";
    QTest::newRow("-h") << "-h" << "--print-text";
    QTest::newRow("--version") << "--version" << "^lumaread-viewer 1\\.0\\n$";
}

void TestPrintText::helpAndVersionWithoutDisplay()
{
    QFETCH(QString, option);
    QFETCH(QString, expected);
    const Run run = runViewer({option}, withoutDisplay());
    QCOMPARE(run.exitCode, 0);
    // The dot has to match line feeds too, as --print-text and --lang stand on different lines of
    // the help.
    QVERIFY2(QRegularExpression(expected, QRegularExpression::DotMatchesEverythingOption).match(run.out).hasMatch(),
             qPrintable(run.out + run.err));
}

// The package name follows the Qt the test is built with: Qt 5 gives qt5-image-formats-plugins, Qt
// 6 gives qt6-image-formats-plugins.
void TestPrintText::missingFormatPluginIsNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("complaint");
    const QString package = QStringLiteral("(apt-get install qt%1-image-formats-plugins)").arg(QT_VERSION_MAJOR);
    QTest::newRow("TIFF") << "harbour.tif" << 2 << "harbour.tif: picture not supported: TIFF pictures need Qt's "
                                                   "image format plug-ins " + package;
    QTest::newRow("WebP") << "harbour.webp" << 2 << "harbour.webp: picture not supported: WebP pictures need Qt's image format "
                                                      "plug-ins " + package;
    QTest::newRow("PNG, read by Qt itself") << "harbour.png" << 0 << "";
    // The GIF keeps its ordinary message: no package is suggested for a format that would be
    // refused with its plug-in present as well.
    QTest::newRow("GIF, turned away by the layer")
        << "scan.gif" << 2 << "scan.gif: picture not supported: unsupported format";
}

// A Qt without the image format plug-ins (a copy of the viewer whose qt.conf
// points at plug-ins without them) names the package that adds the format.
void TestPrintText::missingFormatPluginIsNamed()
{
    QFETCH(QString, name);
    QFETCH(int, exitCode);
    QFETCH(QString, complaint);

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 replaced QLibraryInfo::location() with path().
    const QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath));
#else
    const QDir plugins(QLibraryInfo::location(QLibraryInfo::PluginsPath));
#endif
    QTemporaryDir root;
    QDir qt(root.path());
    QVERIFY(qt.mkpath(QStringLiteral("bin")) && qt.mkpath(QStringLiteral("plugins/imageformats")));
    // The platform plug-ins are linked as one folder, because without them the copied viewer could
    // not start at all and the missing formats would not be reached.
    QVERIFY(QFile::link(plugins.filePath(QStringLiteral("platforms")), qt.filePath(QStringLiteral("plugins/platforms"))));
    int kept = 0;
    for (const QString& plugin : QDir(plugins.filePath(QStringLiteral("imageformats"))).entryList(QDir::Files)) {
        // The pattern is tied to the start of the name and to the dot after it, so it drops
        // libqtiff.so and libqwebp.so but keeps libqjpeg.so and libqsvg.so.
        if (plugin.contains(QRegularExpression(QStringLiteral("^libq(tiff|webp|tga|wbmp|icns|mng)\\."))))
            continue;
        QVERIFY(QFile::link(plugins.filePath(QStringLiteral("imageformats/") + plugin),
                            qt.filePath(QStringLiteral("plugins/imageformats/") + plugin)));
        ++kept;
    }
    QVERIFY(kept > 0); // the SVG plug-in draws the OCR button
    QFile conf(qt.filePath(QStringLiteral("bin/qt.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // Qt reads qt.conf from the folder of the running program, and Plugins there overrides the
    // folder built into Qt. The path is absolute, so it does not depend on a prefix.
    conf.write("[Paths]\nPlugins = " + QFile::encodeName(qt.filePath(QStringLiteral("plugins"))) + "\n");
    // Closing writes out the buffer; the viewer started below reads this file while conf is still
    // in scope.
    conf.close();
    const QString viewer = qt.filePath(QStringLiteral("bin/lumaread-viewer"));
    // A copy and not a link: on Linux Qt finds the program's folder through the resolved path of
    // the executable, so a link would lead back to the original folder and its plug-ins, past this
    // qt.conf.
    QVERIFY(QFile::copy(viewerProgram(), viewer));

    QProcess process;
    // runViewer() starts the built program, so the copy is started by hand. It lies in a temporary
    // folder away from the module, which therefore has to be named.
    process.start(viewer, {QStringLiteral("--module"), testsupport::moduleDir(), QStringLiteral("--print-text"),
                           picture(name)});
    QVERIFY(process.waitForFinished(180000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), exitCode);
    if (exitCode == 0)
        QVERIFY2(QString::fromUtf8(process.readAllStandardOutput()).startsWith(QStringLiteral("Morning light")),
                 qPrintable(err));
    QVERIFY2(err.contains(complaint), qPrintable(err));
}

void TestPrintText::quietWithoutASession_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected"); // a pattern for standard output
    QTest::newRow("--help") << QStringList{"--help"} << "--print-text.*--lang <codes>";
    QTest::newRow("--version") << QStringList{"--version"} << "^lumaread-viewer 1\\.0\\n$";
    // The second argument is a bare file name, since the test turns it into a path in the shared
    // folder.
    QTest::newRow("--print-text") << QStringList{"--print-text", "second.png"} << "^Second picture here\\n$";
}

// Run as root in a container or by cron: no display, no XDG_RUNTIME_DIR.
// Nothing but the answer is written, and the runtime folder the viewer
// names for Qt is a private one in the temporary folder.
void TestPrintText::quietWithoutASession()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    // Of the three rows just the one with --print-text has a second argument; --help and --version
    // pass through unchanged.
    if (arguments.size() > 1)
        arguments[1] = picture(arguments[1]);
    // An empty folder of its own, so whatever is found in it afterwards was made by this run.
    QTemporaryDir temporary;
    QProcessEnvironment environment = withoutDisplay();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());

    const Run run = runViewer(arguments, environment);
    // Standard error must be empty, not merely free of errors. Qt writes a warning of its own when
    // XDG_RUNTIME_DIR is not set, and that would show up here.
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(QRegularExpression(expected, QRegularExpression::DotMatchesEverythingOption).match(run.out).hasMatch(),
             qPrintable(run.out));
    // Hidden entries are listed too, so a leftover whose name starts with a dot counts. One entry
    // is expected even for --help, and it is still there after the viewer has ended.
    const QFileInfoList made = QDir(temporary.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QCOMPARE(made.size(), 1);
    QVERIFY2(made.first().fileName().startsWith(QLatin1String("runtime-")), qPrintable(made.first().fileName()));
    // isDir() follows links, so a link to a folder would pass it; the second half rules that out.
    QVERIFY(made.first().isDir() && !made.first().isSymLink());
    // Owner, group and others: the owner alone.
    QCOMPARE(made.first().permissions() & 0x7077,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(QDir(made.first().filePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestPrintText::standardOutputCarriesOnlyTheText()
{
    // A Tesseract that talks on standard output, as some builds and
    // wrappers do: what it says must not end up among the text.
    QTemporaryDir root;
    const QString chatty = root.filePath(QStringLiteral("chatty-tesseract"));
    // exec puts the real Tesseract in the place of the shell, so its exit status and signals reach
    // the viewer directly, and "$@" hands the arguments on unchanged.
    QVERIFY(testsupport::writeScript(chatty, "echo 'Tesseract says hello'\n"
                                "echo 'and warns' >&2\n"
                                "exec '" + QFile::encodeName(testsupport::realTesseract()) + "' \"$@\"\n"));
    const QString module = root.filePath(QStringLiteral("module"));
    QVERIFY(makeModuleFolder(module, chatty));

    // Both output forms are tried, as stray words would harm them differently: they would be taken
    // for text in the one and break the parsing in the other.
    for (const bool json : {false, true}) {
        QStringList arguments{QStringLiteral("--module"), module, QStringLiteral("--print-text"),
                              picture(QStringLiteral("second.png"))};
        // Index 3 is the picture's place, so the option goes in before it: --module, the folder,
        // --print-text, --json, the picture.
        if (json)
            arguments.insert(3, QStringLiteral("--json"));
        const Run run = runViewer(arguments);
        QCOMPARE(run.exitCode, 0);
        // The whole output is parsed at once, so a greeting before the object or after it makes
        // the document null.
        if (json)
            QVERIFY2(QJsonDocument::fromJson(run.out.toUtf8()).isObject(), qPrintable(run.out));
        else
            QCOMPARE(run.out, QStringLiteral("Second picture here\n"));
    }
}

void TestPrintText::leavesNothingInTheTemporaryFolder()
{
    // Every outcome, then the end of the program: no copy of a picture and
    // no text of one is left behind.
    QTemporaryDir temporary;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    // Text, no text, a rejected format and a missing file in a single process, then a picture with
    // text again to show that the run goes on after the failures.
    const Run run = runViewer({QStringLiteral("--print-text"), picture(QStringLiteral("harbour.png")),
                               picture(QStringLiteral("blank.png")), picture(QStringLiteral("scan.gif")),
                               picture(QStringLiteral("missing.png")), picture(QStringLiteral("second.png"))},
                              environment);
    // The two rejections give 2. Checking it, and the last text below, makes sure that the run got
    // through the pictures before the folder is judged.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.endsWith(QStringLiteral("Second picture here\n")));
    // The filter covers names beginning with lumaread. The viewer's runtime folder begins with
    // runtime-, so it doesn't count here when one is made; quietWithoutASession() looks at that
    // one.
    QCOMPARE(QDir(temporary.path()).entryList({QStringLiteral("lumaread*")},
                                              QDir::AllEntries | QDir::Hidden | QDir::System),
             QStringList());
}

void TestPrintText::signalsEndTheViewerCleanly_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("window"); // the viewer's window, else --print-text
    QTest::newRow("SIGTERM, printing") << int(SIGTERM) << false;
    QTest::newRow("SIGINT, printing") << int(SIGINT) << false;
    QTest::newRow("SIGHUP, printing") << int(SIGHUP) << false;
    QTest::newRow("SIGTERM, window") << int(SIGTERM) << true;
    QTest::newRow("SIGHUP, window") << int(SIGHUP) << true;
    // Nothing can be done at SIGKILL: what it leaves goes at the next start.
    QTest::newRow("SIGKILL, printing, then the next start") << int(SIGKILL) << false;
}

// Ends the viewer by a signal in the middle of a recognition and checks three things: how it
// exits, that the processes it started are gone, and that its temporary files are removed. The
// order matters: the signal is sent after the slow Tesseract has been seen running, since an
// earlier one would meet a viewer with nothing to clean up.
void TestPrintText::signalsEndTheViewerCleanly()
{
    QFETCH(int, signal);
    QFETCH(bool, window);

    // A Tesseract that is still reading when the signal comes, with a child
    // that left its process group and session.
    QTemporaryDir root;
    // The window asks for the languages in the background: answered at
    // once, so that only the recognition's runs are slow.
    const QString program = root.filePath(QStringLiteral("tesseract"));
    QVERIFY(testsupport::writeScript(program, "if [ \"$1\" = --list-langs ]; then\n"
                                              "  printf 'List of available languages (1):\\neng\\n'; exit 0\n"
                                              "fi\n"
                                              "exec '" + QFile::encodeName(testsupport::fakeTesseract()) + "' \"$@\"\n"));
    const QString module = root.filePath(QStringLiteral("module"));
    QVERIFY(makeModuleFolder(module, program));
    const QString temporary = root.filePath(QStringLiteral("tmp"));
    // TMPDIR has to exist before the viewer starts, and being separate from root it holds nothing
    // of the test's own files.
    QVERIFY(QDir().mkpath(temporary));
    // The path lies in this row's own folder, so it differs from run to run and the search for
    // marked processes does not pick up those of another row.
    const QString marker = root.filePath(QStringLiteral("escapee"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    environment.insert(QStringLiteral("FAKE_TESSERACT_DELAY"), QStringLiteral("60"));
    environment.insert(QStringLiteral("FAKE_TESSERACT_SETSID"), marker);
    QStringList arguments{QStringLiteral("--module"), module};
    if (!window)
        arguments.append(QStringLiteral("--print-text"));
    arguments.append(picture(QStringLiteral("harbour.png")));

    QProcess viewer;
    viewer.setProcessEnvironment(environment);
    viewer.start(viewerProgram(), arguments);
    // Without a started process there would be no valid process id to send the signal to.
    QVERIFY(viewer.waitForStarted());
    // The bound guards against a hang only: the viewer's start and the
    // picture's preparation take their time on a loaded machine under the
    // sanitizers, and the stand-in then runs for a minute.
    QTRY_VERIFY_WITH_TIMEOUT(!testsupport::processesWithMarker(marker).isEmpty(), 120000);
    // One file while the recognition runs. This gives the last check its meaning: an empty folder
    // there shows that the file was removed, not that it was never written.
    QCOMPARE(testsupport::lumareadTempFiles(temporary).size(), 1);
    ::kill(pid_t(viewer.processId()), signal);
    QVERIFY(viewer.waitForFinished(10000));
    // SIGKILL can't be caught, so QProcess reports it as a crash and there is no exit code to
    // compare.
    if (signal == SIGKILL) {
        QCOMPARE(viewer.exitStatus(), QProcess::CrashExit);
    } else {
        QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
        // The shell's convention for a program ended by a signal: SIGTERM is 15 and gives 143,
        // SIGINT 130, SIGHUP 129. Together with NormalExit this shows that the viewer handled the
        // signal, as the default action would have been reported as a crash.
        QCOMPARE(viewer.exitCode(), 128 + signal);
        // An interrupted run prints nothing, not even a separator, so a reader of the output gets
        // no half result.
        QCOMPARE(viewer.readAllStandardOutput(), QByteArray());
    }
    // Nothing the recognition started outlives the viewer, also after
    // SIGKILL (the runs die with the thread that started them).
    QVERIFY(testsupport::waitUntilNoProcessWithMarker(marker));
    if (signal == SIGKILL) {
        // The picture's copy is left; the next start removes it.
        QCOMPARE(testsupport::lumareadTempFiles(temporary).size(), 1);
        environment.remove(QStringLiteral("FAKE_TESSERACT_DELAY"));
        environment.remove(QStringLiteral("FAKE_TESSERACT_SETSID"));
        // Status 1 is the ordinary "no text" answer, which shows that clearing up after the killed
        // run does not disturb the new one.
        QCOMPARE(runViewer({QStringLiteral("--module"), module, QStringLiteral("--print-text"),
                            picture(QStringLiteral("blank.png"))},
                           environment)
                     .exitCode,
                 1);
    }
    // Reached by all rows: after SIGKILL it is the second run that has emptied the folder,
    // otherwise the signalled viewer itself.
    QCOMPARE(testsupport::lumareadTempFiles(temporary), QStringList());
}

void TestPrintText::optionErrorsAreUsageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("complaint");
    // The parser reads the name as a bundle of one-letter options. The h is absent from the list
    // in the message because -h exists, as the help test shows; the other letters are unknown.
    QTest::newRow("a picture named like an option") << QStringList{"--print-text", "-dash.png"} << 2
                                                    << "Unknown options: d, a, s, ., p, n, g";
    QTest::newRow("an unknown long option") << QStringList{"--print-text", "--colour", "x.png"} << 2
                                            << "Unknown option 'colour'";
    // --lang stands last, so there is nothing left to take as its value; the parser would
    // otherwise have used the next argument.
    QTest::newRow("an option without its value") << QStringList{"--print-text", "x.png", "--lang"} << 2
                                                 << "Missing value after '--lang'";
    // After -- every argument is a picture.
    QTest::newRow("the picture after --") << QStringList{"--print-text", "--", "-dash.png"} << 2
                                          << "-dash.png";
}

void TestPrintText::optionErrorsAreUsageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, complaint);
    const Run run = runViewer(arguments);
    QCOMPARE(run.exitCode, exitCode);
    // Nothing on standard output, so a mistyped command can't be taken for a picture's text.
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains(complaint), qPrintable(run.err));
    // A usage error must not look like the result of a recognition. "No text" would suggest that a
    // picture had been read.
    QVERIFY(!run.err.contains(QLatin1String("no text")));
}

void TestPrintText::languagesAsked_data()
{
    QTest::addColumn<QString>("languages");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("complaint");
    // ö and ß are letters the English model lacks, so reading this line exactly shows that the
    // German one was used.
    const QString german = QStringLiteral("Größe der Straße\n");
    QTest::newRow("German") << "deu" << 0 << german << QString();
    QTest::newRow("German and English") << "deu+eng" << 0 << german << QString();
    // A plus sign joins codes, so one standing alone names no language. That is a usage error with
    // status 2, not a fall back to a default.
    QTest::newRow("no code") << "+" << 2 << QString() << "--lang needs language codes";
}

void TestPrintText::languagesAsked()
{
    QFETCH(QString, languages);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, complaint);
    const QString german = picture(QStringLiteral("german.png"));
    // The first row draws the picture and the later ones reuse it, so a row can also be run by
    // itself.
    if (!QFile::exists(german)) {
        QVERIFY(testsupport::drawTextPicture({QStringLiteral("Größe der Straße")},
                                             testsupport::testFont(QStringLiteral("Liberation Sans"), 40))
                    .save(german));
    }
    const Run run = runViewer({QStringLiteral("--print-text"), QStringLiteral("--lang"), languages, german});
    QCOMPARE(run.out, out);
    QCOMPARE(run.exitCode, exitCode);
    // A row without a complaint passes here whatever standard error holds, because a null string
    // is contained in any text.
    QVERIFY2(run.err.contains(complaint), qPrintable(run.err));
}

void TestPrintText::languagesOfTheDesktop_data()
{
    QTest::addColumn<QString>("locale");   // NAME=value pairs separated by ';'
    QTest::addColumn<QStringList>("extra"); // more arguments
    QTest::addColumn<bool>("german");       // read in German, else as English reads it
    QTest::addColumn<QString>("complaint"); // on standard error; empty: no word on languages

    QTest::newRow("German desktop") << "LANGUAGE=de" << QStringList() << true << QString();
    QTest::newRow("German desktop by LANG") << "LANG=de_DE.UTF-8" << QStringList() << true << QString();
    QTest::newRow("English desktop") << "LANG=en_US.UTF-8" << QStringList() << false << QString();
    QTest::newRow("no locale") << "LANG=C" << QStringList() << false << QString();
    // Maltese has a Tesseract model that the set-up does not install.
    QTest::newRow("desktop language not installed")
        << "LANGUAGE=mt" << QStringList() << false << "apt install tesseract-ocr-mlt";
    // The two outcomes go together: German is used for reading, and Maltese is still named with
    // its package.
    QTest::newRow("first language missing, second installed")
        << "LANGUAGE=mt:de" << QStringList() << true << "apt install tesseract-ocr-mlt";
    // With --lang given, the desktop's German is neither used nor mentioned.
    QTest::newRow("the host's languages win") << "LANGUAGE=de" << QStringList{"--lang", "eng"} << false << QString();
}

// With no languages set, the layer reads in the installed languages of the
// user's locale, and English; one it lacks is named with its package.
void TestPrintText::languagesOfTheDesktop()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, extra);
    QFETCH(bool, german);
    QFETCH(QString, complaint);
    const QString picturePath = picture(QStringLiteral("german-desktop.png"));
    if (!QFile::exists(picturePath)) {
        QVERIFY(testsupport::drawTextPicture({QStringLiteral("Größe der Straße")},
                                             testsupport::testFont(QStringLiteral("Liberation Sans"), 40))
                    .save(picturePath));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These four can each decide the user's language, so a setting inherited from the machine
    // running the test would mix with the row's own. The row's variables are added afterwards.
    for (const char* name : {"LANGUAGE", "LANG", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QString::fromLatin1(name));
    // What the English model makes of the German words is not fixed here but measured, and serves
    // as the expected text of the rows that should read in English.
    const Run english = runViewer({QStringLiteral("--print-text"), QStringLiteral("--lang"), QStringLiteral("eng"),
                                   picturePath},
                                  environment);
    QCOMPARE(english.exitCode, 0);
    // If the English reading were already right, the german column could not tell the two cases
    // apart and the rows would prove nothing.
    QVERIFY(english.out != QStringLiteral("Größe der Straße\n"));

    // The name is what stands before the first equals sign and the value is the rest.
    // "LANGUAGE=mt:de" is one pair with the value "mt:de"; its colon separates languages and is
    // left for the viewer to read.
    for (const QString& setting : locale.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        environment.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    const Run run = runViewer(QStringList{QStringLiteral("--print-text")} + extra + QStringList{picturePath},
                              environment);
    // A desktop language that is not installed is a hint and not a failure: the text is read in
    // the remaining languages and the status stays 0.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, german ? QStringLiteral("Größe der Straße\n") : english.out);
    // The check looks for the start of the package names, so it catches a hint for whichever
    // language.
    if (complaint.isEmpty())
        QVERIFY2(!run.err.contains(QStringLiteral("tesseract-ocr-")), qPrintable(run.err));
    else
        QVERIFY2(run.err.contains(complaint), qPrintable(run.err));
}

void TestPrintText::failedRecognitionIsToldWithItsReason()
{
    // A language Tesseract lacks fails each picture, and outranks a
    // rejection in the exit status.
    const QString reason = QStringLiteral("Failed loading language 'xyz'");
    // The GIF is rejected with status 2 and the other picture fails with 3, so one run shows which
    // of them wins.
    const QStringList pictures{picture(QStringLiteral("second.png")), picture(QStringLiteral("scan.gif"))};
    Run run = runViewer(QStringList{QStringLiteral("--print-text"), QStringLiteral("--lang"), QStringLiteral("xyz")}
                        + pictures);
    QCOMPARE(run.exitCode, 3);
    // Two pictures without text leave just the separator between them, so a reader can still count
    // the pictures.
    QCOMPARE(run.out, QStringLiteral("\f\n"));
    QVERIFY2(run.err.contains(QStringLiteral("second.png: text recognition failed: ") + reason), qPrintable(run.err));

    run = runViewer(QStringList{QStringLiteral("--print-text"), QStringLiteral("--json"), QStringLiteral("--lang"),
                                QStringLiteral("xyz")}
                    + pictures);
    QCOMPARE(run.exitCode, 3);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // A failed recognition has its own reason, "ocrfail", apart from "nowords" and "notsupport".
    // Tesseract's message stands in "error" without the file name and the words that precede it on
    // standard error.
    const QJsonObject failed = QJsonDocument::fromJson(lines.at(0).toUtf8()).object();
    QCOMPARE(failed.value("status").toString(), QStringLiteral("fail"));
    QCOMPARE(failed.value("reason").toString(), QStringLiteral("ocrfail"));
    QCOMPARE(failed.value("error").toString(), reason);
    QCOMPARE(failed.value("text").toString(), QString());
    // Only a failure carries an error.
    const QJsonObject rejected = QJsonDocument::fromJson(lines.at(1).toUtf8()).object();
    QCOMPARE(rejected.value("reason").toString(), QStringLiteral("notsupport"));
    // contains() is asked because value() could not tell an absent key from an empty one.
    QVERIFY(!rejected.contains("error"));
}

// Without the macro the body is empty and the test passes without checking a thing. The macro has
// to be a string literal, since it is joined with the file name when compiled.
void TestPrintText::printsTheRepositorySample()
{
#ifdef LUMAREAD_SAMPLES_DIR
    // What samples/make-sample.cpp draws, and what scripts/run.sh shows.
    const Run run = runViewer({QStringLiteral("--print-text"),
                               QStringLiteral(LUMAREAD_SAMPLES_DIR "/sample.png")});
    // The comparison covers the line breaks as well, so changing the sample's wording or where its
    // lines end means changing this text too.
    QCOMPARE(run.out, QStringLiteral("A sample page for lumaread\n"
                                     "The words in this picture were drawn by a small\n"
                                     "program and read back by Tesseract on this machine.\n"
                                     "Open it in the viewer to select and copy them,\n"
                                     "or print them without a display from the shell.\n"));
    QCOMPARE(run.exitCode, 0);
#endif
}

// Creates the application object before the tests run; drawing text into the pictures needs Qt's
// font system, which is not available without one.
QTEST_MAIN(TestPrintText)
#include "tst_printtext.moc"
