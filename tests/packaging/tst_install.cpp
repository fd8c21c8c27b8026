// `cmake --install` into a temporary prefix and `cpack -G DEB`: the tree a
// host and a user find, that it works where it was put and after it was moved,
// that a host builds against it with find_package, and that the package holds
// the same tree with Debian's Qt and Tesseract as dependencies.
#include <lumaread/textlayer.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kModuleDir = QStringLiteral(LUMAREAD_INSTALL_MODULEDIR);

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

QString sample()
{
    return QStringLiteral(LUMAREAD_SOURCE_DIR "/samples/sample.png");
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void installsTheTreeAndNothingElse();
    void entriesAreWhatTheyShouldBe_data();
    void entriesAreWhatTheyShouldBe();
    void nothingPointsIntoTheBuild();
    void oneVersionEverywhere();
    void desktopEntryIsValid();
    void installedViewerReadsTheSample();
    void movedTreeStillReads_data();
    void movedTreeStillReads();
    void hostBuildsAgainstTheInstalledTree();
    void packageHoldsTheTreeAndItsDependencies();

private:
    // Runs a program with a temporary folder of this test's own, so that the
    // files it makes there are no other test's business.
    Run run(const QString& program, const QStringList& arguments, const QString& path = QString(),
            const QString& workDir = QString(), int timeoutMs = 300000) const;
    QString installed(const QString& relative) const { return prefix + QLatin1Char('/') + relative; }

    QTemporaryDir root;
    QString prefix;
    QString tmp;
    QString viewerText;
};

Run TestInstall::run(const QString& program, const QStringList& arguments, const QString& path,
                     const QString& workDir, int timeoutMs) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    if (!path.isNull())
        environment.insert(QStringLiteral("PATH"), path);
    process.setProcessEnvironment(environment);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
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

void TestInstall::initTestCase()
{
    QVERIFY(root.isValid());
    prefix = root.filePath(QStringLiteral("prefix"));
    tmp = root.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(tmp));
    const Run install = run(QStringLiteral(LUMAREAD_CMAKE),
                            {QStringLiteral("--install"), QStringLiteral(LUMAREAD_BUILD_DIR),
                             QStringLiteral("--prefix"), prefix});
    QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.err));

    // What the build's own viewer reads from the sample: the installed
    // programs must read the same.
    const Run viewer = run(QStringLiteral(LUMAREAD_VIEWER), {QStringLiteral("--print-text"), sample()});
    QVERIFY2(viewer.exitCode == 0, qPrintable(viewer.err));
    QVERIFY(viewer.out.startsWith(QStringLiteral("A sample page for lumaread\n")));
    viewerText = viewer.out;
}

void TestInstall::installsTheTreeAndNothingElse()
{
    const QString cmakeDir = QStringLiteral(LUMAREAD_INSTALL_LIBDIR "/cmake/lumaread/");
    const QString docDir = QStringLiteral(LUMAREAD_INSTALL_DOCDIR "/");
    const QString dataDir = QStringLiteral(LUMAREAD_INSTALL_DATADIR "/");
    QStringList expected{
        kModuleDir + QStringLiteral("/lumaread_sdk.so"),
        kModuleDir + QStringLiteral("/resource/lumaread_sdk.rcc"),
        kModuleDir + QStringLiteral("/Tesseract-OCR/tesseract"),
        QStringLiteral(LUMAREAD_INSTALL_BINDIR "/lumaread-viewer"),
        dataDir + QStringLiteral("applications/lumaread-viewer.desktop"),
        dataDir + QStringLiteral("icons/hicolor/scalable/apps/lumaread-viewer.svg"),
        QStringLiteral(LUMAREAD_INSTALL_INCLUDEDIR "/lumaread/textlayer.h"),
        cmakeDir + QStringLiteral("lumareadConfig.cmake"),
        cmakeDir + QStringLiteral("lumareadConfigVersion.cmake"),
        cmakeDir + QStringLiteral("lumaread-targets.cmake"),
        docDir + QStringLiteral("LICENSE"),
        docDir + QStringLiteral("CHANGELOG.md"),
        docDir + QStringLiteral("README.md"),
        docDir + QStringLiteral("hosting.md"),
    };
#ifdef LUMAREAD_HAS_RECOGNIZER
    expected << kModuleDir + QStringLiteral("/lumaread-recognizer");
#endif
    // Links are listed as themselves, also when they dangle.
    QStringList found;
    QDirIterator it(prefix, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(prefix).relativeFilePath(it.next());
    expected.sort();
    found.sort();
    QCOMPARE(found, expected);

    // The Tesseract entry is a link to the configured program.
    const QString tesseract = installed(kModuleDir + QStringLiteral("/Tesseract-OCR/tesseract"));
    QVERIFY(QFileInfo(tesseract).isSymLink());
    QCOMPARE(QFile::symLinkTarget(tesseract), QStringLiteral(LUMAREAD_INSTALL_TESSERACT));
}

void TestInstall::entriesAreWhatTheyShouldBe_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("sameAs"); // the file whose bytes it holds; empty: none to compare
    QTest::addColumn<bool>("executable");

    QTest::newRow("module") << kModuleDir + QStringLiteral("/lumaread_sdk.so") << QString() << false;
    QTest::newRow("button pictures") << kModuleDir + QStringLiteral("/resource/lumaread_sdk.rcc")
                                     << QStringLiteral(LUMAREAD_BUILD_DIR "/module/resource/lumaread_sdk.rcc")
                                     << false;
    QTest::newRow("viewer") << QStringLiteral(LUMAREAD_INSTALL_BINDIR "/lumaread-viewer") << QString() << true;
    QTest::newRow("host header") << QStringLiteral(LUMAREAD_INSTALL_INCLUDEDIR "/lumaread/textlayer.h")
                                 << QStringLiteral(LUMAREAD_SOURCE_DIR "/include/lumaread/textlayer.h") << false;
    QTest::newRow("icon") << QStringLiteral(LUMAREAD_INSTALL_DATADIR "/icons/hicolor/scalable/apps/lumaread-viewer.svg")
                          << QStringLiteral(LUMAREAD_SOURCE_DIR "/packaging/lumaread-viewer.svg") << false;
    QTest::newRow("licence") << QStringLiteral(LUMAREAD_INSTALL_DOCDIR "/LICENSE")
                             << QStringLiteral(LUMAREAD_SOURCE_DIR "/LICENSE") << false;
}

void TestInstall::entriesAreWhatTheyShouldBe()
{
    QFETCH(QString, entry);
    QFETCH(QString, sameAs);
    QFETCH(bool, executable);
    const QFileInfo info(installed(entry));
    QVERIFY2(info.isFile(), qPrintable(info.filePath()));
    QVERIFY(!info.isSymLink());
    QCOMPARE(info.isExecutable(), executable);
    QVERIFY(info.permission(QFile::ReadOther));
    QVERIFY(!info.permission(QFile::WriteOther));
    if (!sameAs.isEmpty())
        QCOMPARE(readAll(info.filePath()), readAll(sameAs));
    else
        QVERIFY(readAll(info.filePath()).startsWith("\x7f" "ELF"));
}

void TestInstall::nothingPointsIntoTheBuild()
{
    // No run path of the build tree: the installed programs load the
    // system's Qt wherever the build was.
    for (const QString& binary : {kModuleDir + QStringLiteral("/lumaread_sdk.so"),
                                  QStringLiteral(LUMAREAD_INSTALL_BINDIR "/lumaread-viewer")}) {
        const Run dynamic = run(QStringLiteral("readelf"), {QStringLiteral("-d"), installed(binary)});
        QCOMPARE(dynamic.exitCode, 0);
        QVERIFY2(!dynamic.out.contains(QStringLiteral("RPATH")) && !dynamic.out.contains(QStringLiteral("RUNPATH")),
                 qPrintable(dynamic.out));
    }
    // The CMake package finds its folders from where it lies.
    const QString cmakeDir = installed(QStringLiteral(LUMAREAD_INSTALL_LIBDIR "/cmake/lumaread"));
    for (const QString& file : QDir(cmakeDir).entryList(QDir::Files)) {
        const QByteArray text = readAll(cmakeDir + QLatin1Char('/') + file);
        QVERIFY2(!text.contains(QByteArray(LUMAREAD_BUILD_DIR)), qPrintable(file));
        QVERIFY2(!text.contains(prefix.toUtf8()), qPrintable(file));
    }
}

void TestInstall::oneVersionEverywhere()
{
    const Run version = run(installed(QStringLiteral(LUMAREAD_INSTALL_BINDIR "/lumaread-viewer")),
                            {QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out.trimmed(), QStringLiteral("lumaread-viewer " LUMAREAD_VERSION));

    QLibrary module(installed(kModuleDir + QLatin1Char('/') + lumaread::TextLayer::moduleFileName()));
    QString error;
    const lumaread::TextLayer layer = lumaread::TextLayer::load(module, &error);
    QVERIFY2(layer.isValid(), qPrintable(error));
    QCOMPARE(layer.sdkVersion(), QStringLiteral(LUMAREAD_VERSION));

    const QByteArray changelog = readAll(QStringLiteral(LUMAREAD_SOURCE_DIR "/CHANGELOG.md"));
    QVERIFY2(changelog.contains("\n## " LUMAREAD_VERSION "\n"), "CHANGELOG.md has no entry for this version");
}

void TestInstall::desktopEntryIsValid()
{
    const QString entry = installed(QStringLiteral(LUMAREAD_INSTALL_DATADIR "/applications/lumaread-viewer.desktop"));
    const Run validate = run(QStringLiteral("desktop-file-validate"), {entry});
    QVERIFY2(validate.exitCode == 0 && validate.out.isEmpty(), qPrintable(validate.out + validate.err));
    const QByteArray text = readAll(entry);
    // The menu runs the installed program and shows the installed icon.
    QVERIFY(text.contains("\nExec=lumaread-viewer "));
    QVERIFY(text.contains("\nIcon=lumaread-viewer\n"));
}

void TestInstall::installedViewerReadsTheSample()
{
    // No --module: the viewer finds the module folder from its own folder.
    const Run viewer = run(installed(QStringLiteral(LUMAREAD_INSTALL_BINDIR "/lumaread-viewer")),
                           {QStringLiteral("--print-text"), sample()});
    QVERIFY2(viewer.exitCode == 0, qPrintable(viewer.err));
    QCOMPARE(viewer.out, viewerText);
}

void TestInstall::movedTreeStillReads_data()
{
    QTest::addColumn<QString>("link");     // "kept", "dangling" or "removed"
    QTest::addColumn<bool>("tesseractOnPath");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("complaints");

    QTest::newRow("moved") << "kept" << true << 0 << QStringList();
    QTest::newRow("link dangles, Tesseract on PATH") << "dangling" << true << 0 << QStringList();
    QTest::newRow("no link, Tesseract on PATH") << "removed" << true << 0 << QStringList();
    QTest::newRow("link dangles, nothing on PATH")
        << "dangling" << false << 2
        << QStringList{"Tesseract not found", "/moved/" + kModuleDir + "/Tesseract-OCR/tesseract is a link to",
                       "/nonexistent/tesseract, which does not exist", "no tesseract in the folders of PATH",
                       "/empty-bin", "apt-get install tesseract-ocr"};
}

void TestInstall::movedTreeStillReads()
{
    QFETCH(QString, link);
    QFETCH(bool, tesseractOnPath);
    QFETCH(int, exitCode);
    QFETCH(QStringList, complaints);

    QTemporaryDir place;
    const QString moved = place.filePath(QStringLiteral("moved"));
    QCOMPARE(run(QStringLiteral("cp"), {QStringLiteral("-a"), prefix, moved}).exitCode, 0);
    const QString entry = moved + QLatin1Char('/') + kModuleDir + QStringLiteral("/Tesseract-OCR/tesseract");
    if (link != QLatin1String("kept"))
        QVERIFY(QFile::remove(entry));
    if (link == QLatin1String("dangling"))
        QVERIFY(QFile::link(QStringLiteral("/nonexistent/tesseract"), entry));
    // Our own PATH holds the system's Tesseract; an empty folder holds none.
    const QString emptyBin = place.filePath(QStringLiteral("empty-bin"));
    QVERIFY(QDir().mkpath(emptyBin));
    const QString path = tesseractOnPath ? QString() : emptyBin;

    const Run viewer = run(moved + QStringLiteral("/" LUMAREAD_INSTALL_BINDIR "/lumaread-viewer"),
                           {QStringLiteral("--print-text"), sample()}, path);
    QCOMPARE(viewer.exitCode, exitCode);
    if (exitCode == 0)
        QCOMPARE(viewer.out, viewerText);
    for (const QString& complaint : complaints)
        QVERIFY2(viewer.err.contains(complaint), qPrintable(viewer.err));
}

void TestInstall::hostBuildsAgainstTheInstalledTree()
{
    // A host project of its own: the example host of docs/hosting.md, built
    // with nothing of lumaread but what find_package gives.
    const QString project = root.filePath(QStringLiteral("host"));
    QVERIFY(QDir().mkpath(project));
    QVERIFY(QFile::copy(QStringLiteral(LUMAREAD_EXAMPLE_HOST_SOURCE), project + QStringLiteral("/example-host.cpp")));
    QFile lists(project + QStringLiteral("/CMakeLists.txt"));
    QVERIFY(lists.open(QIODevice::WriteOnly));
    lists.write("cmake_minimum_required(VERSION 3.16)\n"
                "project(host CXX)\n"
                "set(CMAKE_CXX_STANDARD 17)\n"
                "set(CMAKE_AUTOMOC ON)\n"
                "find_package(Qt" QT_STRINGIFY(LUMAREAD_QT_MAJOR) " REQUIRED COMPONENTS Widgets)\n"
                "find_package(lumaread " LUMAREAD_VERSION " REQUIRED CONFIG)\n"
                "add_executable(example-host example-host.cpp)\n"
                "target_link_libraries(example-host PRIVATE lumaread::textlayer Qt::Widgets)\n"
                "file(WRITE ${CMAKE_BINARY_DIR}/module-dir.txt \"${lumaread_MODULE_DIR}\")\n");
    lists.close();

    const QString build = project + QStringLiteral("/build");
    const Run configure = run(QStringLiteral(LUMAREAD_CMAKE),
                              {QStringLiteral("-S"), project, QStringLiteral("-B"), build,
                               QStringLiteral("-DCMAKE_PREFIX_PATH=") + prefix,
                               QStringLiteral("-DQt" QT_STRINGIFY(LUMAREAD_QT_MAJOR) "_DIR=" LUMAREAD_QT_DIR)});
    QVERIFY2(configure.exitCode == 0, qPrintable(configure.out + configure.err));
    const QString moduleDir = QString::fromUtf8(readAll(build + QStringLiteral("/module-dir.txt")));
    QCOMPARE(moduleDir, installed(kModuleDir));
    const Run compile = run(QStringLiteral(LUMAREAD_CMAKE), {QStringLiteral("--build"), build});
    QVERIFY2(compile.exitCode == 0, qPrintable(compile.out + compile.err));

    const Run example = run(build + QStringLiteral("/example-host"), {moduleDir, sample()});
    QVERIFY2(example.exitCode == 0, qPrintable(example.err));
    QCOMPARE(example.out, viewerText);
}

void TestInstall::packageHoldsTheTreeAndItsDependencies()
{
    const QString out = root.filePath(QStringLiteral("package"));
    const Run pack = run(QStringLiteral(LUMAREAD_CPACK),
                         {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                          QStringLiteral(LUMAREAD_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), out});
    QVERIFY2(pack.exitCode == 0, qPrintable(pack.out + pack.err));
    const QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    const QString deb = out + QLatin1Char('/') + debs.first();

    const Run fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Package"),
                                                        QStringLiteral("Version"), QStringLiteral("Depends")});
    QCOMPARE(fields.exitCode, 0);
    QVERIFY2(fields.out.contains(QStringLiteral("Package: lumaread\n")), qPrintable(fields.out));
    QVERIFY2(fields.out.contains(QStringLiteral("Version: " LUMAREAD_VERSION "\n")), qPrintable(fields.out));
    const QString depends = fields.out.section(QStringLiteral("Depends: "), 1);
    const QString qt = QStringLiteral("libqt" QT_STRINGIFY(LUMAREAD_QT_MAJOR));
    for (const QString& package : {qt + QStringLiteral("core"), qt + QStringLiteral("widgets"),
                                   qt + QStringLiteral("svg"), QStringLiteral("tesseract-ocr,"),
                                   QStringLiteral("tesseract-ocr-eng")})
        QVERIFY2(depends.contains(package), qPrintable(depends));

    // The same tree below /usr, the Tesseract entry still a link.
    const Run contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
    QCOMPARE(contents.exitCode, 0);
    for (const QString& entry : {"./usr/" + kModuleDir + "/lumaread_sdk.so",
                                 "./usr/" + kModuleDir + "/resource/lumaread_sdk.rcc",
                                 "./usr/" + kModuleDir + "/Tesseract-OCR/tesseract -> ",
                                 QStringLiteral("./usr/" LUMAREAD_INSTALL_BINDIR "/lumaread-viewer"),
                                 QStringLiteral("./usr/" LUMAREAD_INSTALL_INCLUDEDIR "/lumaread/textlayer.h")})
        QVERIFY2(contents.out.contains(entry), qPrintable(entry + QLatin1Char('\n') + contents.out));
    QVERIFY(!contents.out.contains(QStringLiteral("module-debug")));
    QVERIFY(!contents.out.contains(QStringLiteral("tst_")));
}

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
