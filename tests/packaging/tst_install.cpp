// `cmake --install` into a temporary prefix and `cpack -G DEB`: the tree a
// host and a user find, that it works where it was put and after it was moved,
// that a host builds against it with find_package, and that the packages hold
// the same tree, split as Debian splits it, with Debian's Qt and Tesseract as
// dependencies, and pass lintian.
#include <lumaread/textlayer.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// These folders are relative: TestInstall::installed() puts the temporary prefix before them, and
// the package checks put "./usr/" before them. The macros must expand to string literals, since
// QStringLiteral and the joined literals below are put together at compile time.
const QString kModuleDir = QStringLiteral(LUMAREAD_INSTALL_MODULEDIR);
// The Debian packages of this build, and their documents' folders.
const QString kPackage = QStringLiteral(LUMAREAD_INSTALL_NAME);
const QString kDevPackage = QStringLiteral(LUMAREAD_INSTALL_NAME "-dev");
const QString kDocDir = QStringLiteral(LUMAREAD_INSTALL_DATADIR "/doc/" LUMAREAD_INSTALL_NAME);
const QString kDevDocDir = QStringLiteral(LUMAREAD_INSTALL_DATADIR "/doc/" LUMAREAD_INSTALL_NAME "-dev");
const QString kManPage = QStringLiteral(LUMAREAD_INSTALL_MANDIR "/man1/lumaread-viewer.1.gz");

// What is left of a finished program: its exit code and its two output channels, kept apart so
// that a test can compare standard output exactly while warnings go to err.
struct Run
{
    // Stays -1 when a program did not end by itself. A normal exit on Unix gives 0 to 255, so -1
    // passes no check against an expected code.
    int exitCode = -1;
    QString out;
    QString err;
};

QString sample()
{
    return QStringLiteral(LUMAREAD_SOURCE_DIR "/samples/sample.png");
}

// A file that cannot be opened gives the same empty array as an empty file. Comparing two results
// therefore says something only if one of the files is known to exist and to hold something.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Every test looks at one tree that initTestCase installs under root, so none may change it;
// movedTreeStillReads works on a copy. Qt Test runs initTestCase first and skips the tests if it
// fails, so they can rely on prefix, tmp and viewerText being set.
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
    void manPageTellsEveryOption();
    void installedViewerReadsTheSample();
    void movedTreeStillReads_data();
    void movedTreeStillReads();
    void hostBuildsAgainstTheInstalledTree();
    void hostOfTheOtherQtIsStoppedWhenConfigured();
    void packagesHoldTheTreeAndTheirDependencies();
    void lintianFindsNothing();

private:
    // Runs a program with a temporary folder of this test's own, so that the
    // files it makes there are no other test's business.
    Run run(const QString& program, const QStringList& arguments, const QString& path = QString(),
            const QString& workDir = QString(), int timeoutMs = 300000) const;
    // Takes a path relative to the prefix, such as kManPage, and gives the full path in the
    // temporary tree.
    QString installed(const QString& relative) const { return prefix + QLatin1Char('/') + relative; }
    // Configures the example host of docs/hosting.md for a host of Qt
    // qtMajor against the installed tree, in build.
    Run configureExample(const QString& build, int qtMajor) const;
    // The packages cpack makes, once, with their file names.
    QStringList packages();

    // Holds everything the tests share: the prefix, the TMPDIR of the programs, the host builds
    // and the packages. QTemporaryDir deletes it with the test object.
    QTemporaryDir root;
    QString prefix;
    QString tmp;
    // The sample's text as the viewer of the build tree prints it. Installed, copied and hosted
    // programs are compared with it byte for byte as decoded text.
    QString viewerText;
    // Empty until cpack has succeeded once; packages() uses that as its sign that there is still
    // work to do.
    QString packageDir;
};

Run TestInstall::run(const QString& program, const QStringList& arguments, const QString& path,
                     const QString& workDir, int timeoutMs) const
{
    QProcess process;
    // The child gets the caller's environment with only TMPDIR, and where asked PATH, replaced. It
    // has to be set before start(), which hands it to the new process.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    // The test is for null, not for empty: the default QString() keeps the inherited PATH, while
    // an empty string that is not null would replace it with nothing.
    if (!path.isNull())
        environment.insert(QStringLiteral("PATH"), path);
    process.setProcessEnvironment(environment);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(program, arguments);
    Run result;
    // This also returns false when the program could not be started, so a missing tool ends here
    // too, with exitCode still -1 and its name in err. After kill() the second wait lets the
    // process end before the QProcess is destroyed.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("timed out: ") + program;
        return result;
    }
    // exitCode() means nothing after a crash, so a program ended by a signal is reported as -1 and
    // cannot pass for a success.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Installs from the finished build tree with --prefix, which overrides the prefix the build was
// configured with, and then records the reference text for the other tests.
void TestInstall::initTestCase()
{
    QVERIFY(root.isValid());
    prefix = root.filePath(QStringLiteral("prefix"));
    tmp = root.filePath(QStringLiteral("tmp"));
    // run() hands this folder on as TMPDIR, so it must exist before the first program is started.
    QVERIFY(QDir().mkpath(tmp));
    const Run install = run(QStringLiteral(LUMAREAD_CMAKE),
                            {QStringLiteral("--install"), QStringLiteral(LUMAREAD_BUILD_DIR),
                             QStringLiteral("--prefix"), prefix});
    QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.err));

    // What the build's own viewer reads from the sample: the installed
    // programs must read the same.
    const Run viewer = run(QStringLiteral(LUMAREAD_VIEWER), {QStringLiteral("--print-text"), sample()});
    QVERIFY2(viewer.exitCode == 0, qPrintable(viewer.err));
    // Without a look at the first line, a viewer that printed nothing and exited with 0 would make
    // an empty reference, and later comparisons of empty with empty would pass.
    QVERIFY(viewer.out.startsWith(QStringLiteral("A sample page for lumaread\n")));
    viewerText = viewer.out;
}

void TestInstall::installsTheTreeAndNothingElse()
{
    const QString cmakeDir = QStringLiteral(LUMAREAD_INSTALL_LIBDIR "/cmake/" LUMAREAD_INSTALL_NAME "/");
    const QString dataDir = QStringLiteral(LUMAREAD_INSTALL_DATADIR "/");
    // The list is compared as a whole, so a file added to the install rules fails the test until
    // it is named here, just as a lost one does. The two helper programs below count only in
    // builds that define their macros.
    QStringList expected{
        kModuleDir + QStringLiteral("/lumaread_sdk.so"),
        kModuleDir + QStringLiteral("/resource/lumaread_sdk.rcc"),
        kModuleDir + QStringLiteral("/Tesseract-OCR/tesseract"),
        QStringLiteral(LUMAREAD_INSTALL_BINDIR "/lumaread-viewer"),
        dataDir + QStringLiteral("applications/lumaread-viewer.desktop"),
        dataDir + QStringLiteral("icons/hicolor/scalable/apps/lumaread-viewer.svg"),
        kManPage,
        QStringLiteral(LUMAREAD_INSTALL_INCLUDEDIR "/lumaread/textlayer.h"),
        cmakeDir + QStringLiteral("lumareadConfig.cmake"),
        cmakeDir + QStringLiteral("lumareadConfigVersion.cmake"),
        cmakeDir + QStringLiteral("lumareadVersionOnly.cmake"),
        cmakeDir + QStringLiteral("lumaread-targets.cmake"),
        kDocDir + QStringLiteral("/copyright"),
        kDocDir + QStringLiteral("/changelog.gz"),
        kDocDir + QStringLiteral("/CHANGELOG.md"),
        kDocDir + QStringLiteral("/README.md"),
        kDocDir + QStringLiteral("/hosting.md"),
        kDevDocDir + QStringLiteral("/copyright"),
        kDevDocDir + QStringLiteral("/changelog.gz"),
    };
#ifdef LUMAREAD_HAS_RECOGNIZER
    expected << kModuleDir + QStringLiteral("/lumaread-recognizer");
#endif
#ifdef LUMAREAD_HAS_KEEPER
    expected << kModuleDir + QStringLiteral("/lumaread-keeper");
#endif
    // Links are listed as themselves, also when they dangle.
    QStringList found;
    // QDir::System is what makes the iterator return dangling links. Folders are not returned
    // themselves, only the entries in them.
    QDirIterator it(prefix, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(prefix).relativeFilePath(it.next());
    // The iterator returns entries in the order of the file system, so both lists are sorted
    // before they are compared.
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
    // The columns must agree in name and type with the QFETCH calls of entriesAreWhatTheyShouldBe,
    // which runs once for each row.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("sameAs"); // the file whose bytes it holds; empty: none to compare
    QTest::addColumn<bool>("executable");

    // The module is expected without the executable bit: it is loaded as a library and not
    // started, unlike the viewer two rows on.
    QTest::newRow("module") << kModuleDir + QStringLiteral("/lumaread_sdk.so") << QString() << false;
    QTest::newRow("button pictures") << kModuleDir + QStringLiteral("/resource/lumaread_sdk.rcc")
                                     << QStringLiteral(LUMAREAD_BUILD_DIR "/module/resource/lumaread_sdk.rcc")
                                     << false;
    QTest::newRow("viewer") << QStringLiteral(LUMAREAD_INSTALL_BINDIR "/lumaread-viewer") << QString() << true;
    QTest::newRow("host header") << QStringLiteral(LUMAREAD_INSTALL_INCLUDEDIR "/lumaread/textlayer.h")
                                 << QStringLiteral(LUMAREAD_SOURCE_DIR "/include/lumaread/textlayer.h") << false;
    QTest::newRow("icon") << QStringLiteral(LUMAREAD_INSTALL_DATADIR "/icons/hicolor/scalable/apps/lumaread-viewer.svg")
                          << QStringLiteral(LUMAREAD_SOURCE_DIR "/packaging/lumaread-viewer.svg") << false;
    QTest::newRow("copyright") << kDocDir + QStringLiteral("/copyright")
                               << QStringLiteral(LUMAREAD_SOURCE_DIR "/packaging/debian/copyright") << false;
    QTest::newRow("copyright of the host header") << kDevDocDir + QStringLiteral("/copyright")
                                                  << QStringLiteral(LUMAREAD_SOURCE_DIR "/packaging/debian/copyright")
                                                  << false;
}

void TestInstall::entriesAreWhatTheyShouldBe()
{
    QFETCH(QString, entry);
    QFETCH(QString, sameAs);
    QFETCH(bool, executable);
    const QFileInfo info(installed(entry));
    // isFile() follows links, so a link to a regular file would pass it; the next check rules that
    // out. Asking for the file first also keeps a missing entry from being read as an empty one
    // further down.
    QVERIFY2(info.isFile(), qPrintable(info.filePath()));
    QVERIFY(!info.isSymLink());
    QCOMPARE(info.isExecutable(), executable);
    // The tree has to serve users other than the one who installed it, so others may read each
    // entry but not write to it.
    QVERIFY(info.permission(QFile::ReadOther));
    QVERIFY(!info.permission(QFile::WriteOther));
    // Copied files must equal their source byte for byte. Compiled ones have no source to compare
    // with, so their first four bytes must be the ELF mark. Its literal is in two parts because a
    // hex escape takes all hex digits that follow: in one piece, the E would be read as a third
    // digit after 7f.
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
        // Both names are looked for because the dynamic section can carry either entry, and
        // "RUNPATH" does not contain "RPATH".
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

// Compares the version compiled into this test with what the viewer prints, what the loaded module
// reports, both changelogs and the manual page, so that raising it in one place only is noticed.
void TestInstall::oneVersionEverywhere()
{
    const Run version = run(installed(QStringLiteral(LUMAREAD_INSTALL_BINDIR "/lumaread-viewer")),
                            {QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out.trimmed(), QStringLiteral("lumaread-viewer " LUMAREAD_VERSION));

    // The module is loaded into the test's own process through the same header a host uses, by its
    // full path, so a copy elsewhere on the system cannot answer in its place.
    QLibrary module(installed(kModuleDir + QLatin1Char('/') + lumaread::TextLayer::moduleFileName()));
    QString error;
    const lumaread::TextLayer layer = lumaread::TextLayer::load(module, &error);
    QVERIFY2(layer.isValid(), qPrintable(error));
    QCOMPARE(layer.sdkVersion(), QStringLiteral(LUMAREAD_VERSION));

    const QByteArray changelog = readAll(QStringLiteral(LUMAREAD_SOURCE_DIR "/CHANGELOG.md"));
    // The line breaks on both sides make the heading match as a whole line: for version 1.2, a
    // heading "## 1.2.1" would not do.
    QVERIFY2(changelog.contains("\n## " LUMAREAD_VERSION "\n"), "CHANGELOG.md has no entry for this version");
    // The Debian changelog's newest entry, and the manual page's header.
    const Run debianChangelog =
        run(QStringLiteral("gzip"), {QStringLiteral("-dc"), installed(kDocDir + QStringLiteral("/changelog.gz"))});
    // The newest entry stands at the top of a Debian changelog, so the text must begin with this
    // version; finding it further down would mean that a later entry names another.
    QVERIFY2(debianChangelog.out.startsWith(QStringLiteral("lumaread (" LUMAREAD_VERSION ") ")),
             qPrintable(debianChangelog.out.section(QLatin1Char('\n'), 0, 0)));
    const Run manPage = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), installed(kManPage)});
    QVERIFY2(manPage.out.contains(QStringLiteral("\"lumaread " LUMAREAD_VERSION "\"")),
             qPrintable(manPage.out.section(QLatin1Char('\n'), 0, 0)));
}

void TestInstall::desktopEntryIsValid()
{
    const QString entry = installed(QStringLiteral(LUMAREAD_INSTALL_DATADIR "/applications/lumaread-viewer.desktop"));
    const Run validate = run(QStringLiteral("desktop-file-validate"), {entry});
    // The validator can print warnings and still exit with 0, so its standard output has to be
    // empty as well.
    QVERIFY2(validate.exitCode == 0 && validate.out.isEmpty(), qPrintable(validate.out + validate.err));
    const QByteArray text = readAll(entry);
    // The menu runs the installed program, one for all the files it is
    // given, and shows the installed icon.
    QVERIFY(text.contains("\nExec=lumaread-viewer %F\n"));
    QVERIFY(text.contains("\nIcon=lumaread-viewer\n"));
    // Matched with its semicolons, so the two types must stand side by side in this order, with
    // another type before them.
    QVERIFY(text.contains(";image/tiff;image/webp;"));
}

// Every option --help lists is in the manual page, which man renders
// without a warning.
void TestInstall::manPageTellsEveryOption()
{
    const Run help = run(installed(QStringLiteral(LUMAREAD_INSTALL_BINDIR "/lumaread-viewer")), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QStringList options;
    // Takes long options that follow a space, a comma or the start of the text, and captures the
    // name without its dashes: "-h, --help" gives "help". Two dashes inside a word are passed
    // over.
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("(?:^|[ ,])--([a-z][a-z-]*)")).globalMatch(help.out);
    while (it.hasNext())
        options << it.next().captured(1);
    // The help text may mention an option again in a description; each name needs only one look
    // into the manual page.
    options.removeDuplicates();
    // Guards the loop below: if the help text changed its form and the expression matched nothing,
    // an empty list would pass without a single check.
    QVERIFY2(options.size() >= 8, qPrintable(help.out));

    const Run source = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), installed(kManPage)});
    QCOMPARE(source.exitCode, 0);
    for (const QString& option : qAsConst(options)) {
        // The page's source writes dashes as \- so that they stay plain minus signs. The option
        // print-text becomes \-\-print-text here and \-\-print\-text after the replacement. That
        // one only takes dashes that follow a letter, so the two leading ones, which follow a
        // backslash, are not escaped twice.
        QString escaped = QStringLiteral("\\-\\-") + option;
        escaped.replace(QRegularExpression(QStringLiteral("(?<=[a-z])-")), QStringLiteral("\\-"));
        QVERIFY2(source.out.contains(escaped), qPrintable(option));
    }

    // Started here and not through run(), because it needs two more variables and a failed start
    // must be told from a failed page. The fixed width and locale keep the result independent of
    // the terminal and language of whoever runs the test.
    QProcess man;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    man.setProcessEnvironment(environment);
    // With -l, man takes the argument as a file and not as the name of a page, so it renders the
    // installed page and not one from the system.
    man.start(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-l"), installed(kManPage)});
    if (!man.waitForStarted())
        QSKIP("man (man-db) is not installed");
    QVERIFY(man.waitForFinished(60000));
    const QString rendered = QString::fromUtf8(man.readAllStandardOutput());
    // The warnings asked for with --warnings arrive on standard error, so a single one fails the
    // test.
    QCOMPARE(QString::fromUtf8(man.readAllStandardError()), QString());
    QVERIFY2(rendered.contains(QStringLiteral("lumaread-viewer - picture viewer")), qPrintable(rendered));
}

void TestInstall::installedViewerReadsTheSample()
{
    // No --module: the viewer finds the module folder from its own folder.
    const Run viewer = run(installed(QStringLiteral(LUMAREAD_INSTALL_BINDIR "/lumaread-viewer")),
                           {QStringLiteral("--print-text"), sample()});
    QVERIFY2(viewer.exitCode == 0, qPrintable(viewer.err));
    // The whole output must equal that of the build's viewer, so a module that loads but reads
    // differently fails too.
    QCOMPARE(viewer.out, viewerText);
}

void TestInstall::movedTreeStillReads_data()
{
    QTest::addColumn<QString>("link");     // "kept", "dangling" or "removed"
    QTest::addColumn<bool>("tesseractOnPath");
    // 0 when the text is read, 2 when no Tesseract can be found.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("complaints");

    // In this row the link stays as installed. Its target is an absolute path, so it still leads
    // to the same program after the move.
    QTest::newRow("moved") << "kept" << true << 0 << QStringList();
    QTest::newRow("link dangles, Tesseract on PATH") << "dangling" << true << 0 << QStringList();
    QTest::newRow("no link, Tesseract on PATH") << "removed" << true << 0 << QStringList();
    // The only row that must fail. The pieces are searched for one by one, and paths start at
    // "/moved/" or "/empty-bin" because the temporary folder above them is not known when the rows
    // are made.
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
    // cp -a keeps links as links and keeps the permissions. As "moved" does not exist yet, it
    // becomes the copy of the prefix itself and not a folder around it. The shared tree stays as
    // it was for the other tests.
    QCOMPARE(run(QStringLiteral("cp"), {QStringLiteral("-a"), prefix, moved}).exitCode, 0);
    const QString entry = moved + QLatin1Char('/') + kModuleDir + QStringLiteral("/Tesseract-OCR/tesseract");
    // Both other cases start by removing the link, because QFile::link() does not replace an
    // existing entry. "removed" stops there, and "dangling" then puts a link to a missing program
    // in its place.
    if (link != QLatin1String("kept"))
        QVERIFY(QFile::remove(entry));
    if (link == QLatin1String("dangling"))
        QVERIFY(QFile::link(QStringLiteral("/nonexistent/tesseract"), entry));
    // Our own PATH holds the system's Tesseract; an empty folder holds none.
    const QString emptyBin = place.filePath(QStringLiteral("empty-bin"));
    QVERIFY(QDir().mkpath(emptyBin));
    // A null string makes run() keep the inherited PATH. The viewer itself is started by its full
    // path, so the empty folder affects only what it looks for.
    const QString path = tesseractOnPath ? QString() : emptyBin;

    const Run viewer = run(moved + QStringLiteral("/" LUMAREAD_INSTALL_BINDIR "/lumaread-viewer"),
                           {QStringLiteral("--print-text"), sample()}, path);
    // The expected code is compared first. The rows that succeed have no complaints, so the last
    // loop does nothing for them, and the failing row has no text to compare.
    QCOMPARE(viewer.exitCode, exitCode);
    if (exitCode == 0)
        QCOMPARE(viewer.out, viewerText);
    for (const QString& complaint : complaints)
        QVERIFY2(viewer.err.contains(complaint), qPrintable(viewer.err));
}

// Only configures; building is left to the caller. The prefix goes in through CMAKE_PREFIX_PATH,
// where find_package looks for the installed package.
Run TestInstall::configureExample(const QString& build, int qtMajor) const
{
    QStringList arguments{QStringLiteral("-S"), QStringLiteral(LUMAREAD_EXAMPLE_HOST_DIR), QStringLiteral("-B"), build,
                          QStringLiteral("-DHOST_QT_MAJOR=%1").arg(qtMajor),
                          QStringLiteral("-DCMAKE_PREFIX_PATH=") + prefix};
    // The host gets the very Qt this build was made with. For the other major version no folder is
    // known here, so CMake has to find it by itself.
    if (qtMajor == LUMAREAD_QT_MAJOR)
        arguments << QStringLiteral("-DQt" QT_STRINGIFY(LUMAREAD_QT_MAJOR) "_DIR=" LUMAREAD_QT_DIR);
    return run(QStringLiteral(LUMAREAD_CMAKE), arguments);
}

void TestInstall::hostBuildsAgainstTheInstalledTree()
{
    // The example host of docs/hosting.md with its CMakeLists.txt, built
    // with nothing of lumaread but what find_package gives.
    const QString build = root.filePath(QStringLiteral("host"));
    const Run configure = configureExample(build, LUMAREAD_QT_MAJOR);
    QVERIFY2(configure.exitCode == 0, qPrintable(configure.out + configure.err));
    // A lumaread installed on the system could satisfy find_package as well. The cache entry shows
    // which one was taken, and it has to be the one under the temporary prefix.
    const QString cache = QString::fromUtf8(readAll(build + QStringLiteral("/CMakeCache.txt")));
    QVERIFY2(cache.contains(QStringLiteral("lumaread_DIR:PATH=") + installed(QStringLiteral(LUMAREAD_INSTALL_LIBDIR "/cmake/" LUMAREAD_INSTALL_NAME))),
             qPrintable(cache.section(QStringLiteral("lumaread_DIR"), 1, 1).left(200)));
    const Run compile = run(QStringLiteral(LUMAREAD_CMAKE), {QStringLiteral("--build"), build});
    QVERIFY2(compile.exitCode == 0, qPrintable(compile.out + compile.err));

    const Run example = run(build + QStringLiteral("/example-host"), {sample()});
    QVERIFY2(example.exitCode == 0, qPrintable(example.err));
    QCOMPARE(example.out, viewerText);
}

void TestInstall::hostOfTheOtherQtIsStoppedWhenConfigured()
{
    // The major version this build was not made for: 6 for a build with Qt 5, and 5 for a build
    // with Qt 6.
    const int other = LUMAREAD_QT_MAJOR == 5 ? 6 : 5;
    // A build folder of its own, since the cache of the matching host would bring its earlier
    // answers along.
    const Run configure = configureExample(root.filePath(QStringLiteral("other-host")), other);
    // CMake's message for a missing Qt package names it this way. The configuration fails then as
    // well, but for a reason that says nothing about lumaread, so the test is skipped.
    if (configure.err.contains(QStringLiteral("provided by \"Qt%1\"").arg(other)))
        QSKIP(qPrintable(QStringLiteral("Qt %1 is not installed for building hosts").arg(other)));
    QVERIFY(configure.exitCode != 0);
    // CMake lists a configuration file it turned down with its path and version, and the advice to
    // the user follows the version in that line. For a Qt 5 build it ends in "for Qt 5 hosts, and
    // this project uses Qt 6 (install lumaread-qt6-dev)".
    const QString considered = installed(QStringLiteral(LUMAREAD_INSTALL_LIBDIR "/cmake/" LUMAREAD_INSTALL_NAME
                                                        "/lumareadConfig.cmake"))
        + QStringLiteral(", version: " LUMAREAD_VERSION " for Qt %1 hosts, and this project uses Qt %2 (install %3)")
              .arg(LUMAREAD_QT_MAJOR)
              .arg(other)
              .arg(other == 6 ? QStringLiteral("lumaread-qt6-dev") : QStringLiteral("lumaread-dev"));
    QVERIFY2(configure.err.contains(considered), qPrintable(configure.err));
}

QStringList TestInstall::packages()
{
    // Two tests need the packages, in whichever order they run, and cpack is run for the first one
    // only. packageDir is set after a success, so a failed run returns an empty list, which the
    // callers' size check catches, and the next call tries again.
    if (packageDir.isEmpty()) {
        const QString out = root.filePath(QStringLiteral("package"));
        const Run pack = run(QStringLiteral(LUMAREAD_CPACK),
                             {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                              QStringLiteral(LUMAREAD_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), out});
        if (pack.exitCode != 0) {
            qWarning("%s", qPrintable(pack.out + pack.err));
            return QStringList();
        }
        packageDir = out;
    }
    QStringList debs;
    for (const QString& name : QDir(packageDir).entryList({QStringLiteral("*.deb")}, QDir::Files))
        debs << packageDir + QLatin1Char('/') + name;
    return debs;
}

void TestInstall::packagesHoldTheTreeAndTheirDependencies()
{
    const QStringList debs = packages();
    const QString qt = QStringLiteral("libqt" QT_STRINGIFY(LUMAREAD_QT_MAJOR));
    // The first name stops before the architecture, which depends on the machine. The second ends
    // in "_all" because the host package holds only text files and fits every architecture.
    const QStringList names{kPackage + QStringLiteral("_" LUMAREAD_VERSION "_"),
                            kDevPackage + QStringLiteral("_" LUMAREAD_VERSION "_all.deb")};
    QCOMPARE(debs.size(), 2);

    for (const QString& deb : debs) {
        // The name of the host package begins with that of the module package, so the longer one
        // is tested for, with the underscore that ends a package name in a .deb file name.
        const bool dev = QFileInfo(deb).fileName().startsWith(kDevPackage + QLatin1Char('_'));
        QVERIFY2(QFileInfo(deb).fileName().startsWith(names.at(dev ? 1 : 0)), qPrintable(deb));
        // Asked for several fields, dpkg-deb puts the name before each value, which the checks
        // below rely on. Asked for one alone, as for Suggests further down, it prints just the
        // value.
        const Run fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Package"),
                                                            QStringLiteral("Version"), QStringLiteral("Depends"),
                                                            QStringLiteral("Recommends")});
        QCOMPARE(fields.exitCode, 0);
        QVERIFY2(fields.out.contains(QStringLiteral("Package: %1\n").arg(dev ? kDevPackage : kPackage)),
                 qPrintable(fields.out));
        QVERIFY2(fields.out.contains(QStringLiteral("Version: " LUMAREAD_VERSION "\n")), qPrintable(fields.out));
        const Run contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
        QCOMPARE(contents.exitCode, 0);
        // No maintainer scripts: nothing to do when installing a module
        // that is loaded by its path.
        const Run control = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-I"), deb});
        QVERIFY2(!control.out.contains(QStringLiteral("postinst")) && !control.out.contains(QStringLiteral("postrm")),
                 qPrintable(control.out));

        QStringList held;
        QStringList missing;
        QStringList entries;
        if (dev) {
            // The equals sign ties the host package to the module package of exactly the same
            // version, so header and module cannot drift apart. The other dependency is the Qt
            // development package of the matching major version.
            QVERIFY2(fields.out.contains(QStringLiteral("Depends: %1 (= " LUMAREAD_VERSION "), %2\n")
                                             .arg(kPackage, LUMAREAD_QT_MAJOR == 6 ? QStringLiteral("qt6-base-dev")
                                                                                  : QStringLiteral("qtbase5-dev"))),
                     qPrintable(fields.out));
            held = QStringList{QStringLiteral("./usr/" LUMAREAD_INSTALL_INCLUDEDIR "/lumaread/textlayer.h"),
                               QStringLiteral("./usr/" LUMAREAD_INSTALL_LIBDIR "/cmake/" LUMAREAD_INSTALL_NAME
                                              "/lumareadConfig.cmake"),
                               "./usr/" + kDevDocDir + "/copyright", "./usr/" + kDevDocDir + "/changelog.gz"};
            // These are searched for anywhere in the listing, so a single library or program in
            // any folder of the host package fails the test.
            missing = QStringList{QStringLiteral(".so"), QStringLiteral("/bin/")};
        } else {
            // Cuts out the value of this one field: "Depends: a, b" followed by a "Recommends: c"
            // line gives "a, b". A package that is merely recommended thus cannot pass for a
            // dependency.
            const QString depends = fields.out.section(QStringLiteral("Depends: "), 1).section(QLatin1Char('\n'), 0, 0);
            // The comma after tesseract-ocr is part of the match: without it, tesseract-ocr-eng
            // alone would satisfy both entries.
            for (const QString& package : {qt + QStringLiteral("core"), qt + QStringLiteral("widgets"),
                                           qt + QStringLiteral("svg"), QStringLiteral("tesseract-ocr,"),
                                           QStringLiteral("tesseract-ocr-eng")})
                QVERIFY2(depends.contains(package), qPrintable(depends));
            QVERIFY2(fields.out.contains(QStringLiteral("qt" QT_STRINGIFY(LUMAREAD_QT_MAJOR) "-image-formats-plugins")),
                     qPrintable(fields.out));
            // apt names where the other languages are.
            const Run suggests = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Suggests")});
            for (const QString& package : {QStringLiteral("tesseract-ocr-all"), QStringLiteral("tesseract-ocr-chi-sim"),
                                           QStringLiteral("tesseract-ocr-rus")})
                QVERIFY2(suggests.out.contains(package), qPrintable(suggests.out));
            // The Tesseract entry is a link relative to where it lies.
            held = QStringList{"./usr/" + kModuleDir + "/lumaread_sdk.so",
                               "./usr/" + kModuleDir + "/resource/lumaread_sdk.rcc",
                               "./usr/" + kModuleDir + "/Tesseract-OCR/tesseract -> ../../../bin/tesseract\n",
                               "./usr/" + kDocDir + "/copyright", "./usr/" + kDocDir + "/changelog.gz"};
#ifdef LUMAREAD_HAS_KEEPER
            held << "./usr/" + kModuleDir + "/lumaread-keeper";
#endif
            missing = QStringList{QStringLiteral("/include/"), QStringLiteral("/cmake/")};
            // The viewer ships once, with the Qt 5 module.
            const QStringList viewer{QStringLiteral("./usr/" LUMAREAD_INSTALL_BINDIR "/lumaread-viewer"), "./usr/" + kManPage,
                                     QStringLiteral("./usr/" LUMAREAD_INSTALL_DATADIR "/applications/lumaread-viewer.desktop")};
            // dpkg refuses to install two packages that hold the same path, so the Qt 6 package
            // must not contain the viewer, its manual page or its menu entry.
            if (LUMAREAD_QT_MAJOR == 5)
                held << viewer;
            else
                missing << viewer;
        }
        for (const QString& entry : qAsConst(held))
            QVERIFY2(contents.out.contains(entry), qPrintable(entry + QLatin1Char('\n') + contents.out));
        for (const QString& entry : qAsConst(missing))
            QVERIFY2(!contents.out.contains(entry), qPrintable(entry + QLatin1Char('\n') + contents.out));
        // The debug module and the test programs belong to the build tree and must not reach a
        // user.
        QVERIFY(!contents.out.contains(QStringLiteral("module-debug")));
        QVERIFY(!contents.out.contains(QStringLiteral("tst_")));
    }
}

void TestInstall::lintianFindsNothing()
{
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    if (lintian.isEmpty())
        QSKIP("lintian is not installed");
    const QStringList debs = packages();
    QCOMPARE(debs.size(), 2);
    // Errors and warnings; informational tags are not asked for.
    const Run check = run(lintian, QStringList{QStringLiteral("--fail-on"), QStringLiteral("error,warning")} + debs);
    // The tags are gathered and checked before the exit code, so that a failure shows just the
    // lines that matter and not the whole output.
    QStringList tags;
    for (const QString& line : check.out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("W: ")))
            tags << line;
    }
    QVERIFY2(tags.isEmpty(), qPrintable(tags.join(QLatin1Char('\n'))));
    // Catches a run that failed without printing a tag, such as one that timed out and left -1.
    QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
}

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
