// The private folder of a recognition against hostile temporary folders:
// roots other users can rename entries in are refused, the inside is
// reached by descriptor only (a folder swapped for someone else's keeps
// getting our files, and nobody else's), another user racing to swap our
// folder in a shared temporary folder overwrites nothing, and the folders of
// processes that died are swept.

#include "common/testsupport.h"
#include "engine/iocrengine.h"
#include "engine/ocrengine_tesseract.h"
#include "engine/workfolder.h"

#include <QProcess>
#include <QtTest>

#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumaread;

namespace {

// A user id no account has: as root, a stranger to every file here.
uid_t strangerUid()
{
    for (uid_t uid = 64000; uid < 65000; ++uid) {
        if (!::getpwuid(uid))
            return uid;
    }
    return 0;
}

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(0);
}

bool makeFolder(const QString& path, mode_t mode, uid_t owner = ::geteuid())
{
    const QByteArray p = QFile::encodeName(path);
    return ::mkdir(p.constData(), 0700) == 0 && ::chmod(p.constData(), mode) == 0
           && (owner == ::geteuid() || ::chown(p.constData(), owner, gid_t(-1)) == 0);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The start time of a process (field 22 of /proc/PID/stat); -1 when gone.
qint64 startTimeOf(qint64 pid)
{
    const QByteArray line = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    return line.mid(close + 2).split(' ').value(19).toLongLong();
}

QByteArray bootId()
{
    return readFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed();
}

QByteArray pidNamespace()
{
    const QByteArray link = QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/self/ns/pid")));
    return link.mid(link.indexOf('[') + 1, link.indexOf(']') - link.indexOf('[') - 1);
}

// A marker as the module writes it: pid, start time, boot, pid namespace.
QByteArray markerFor(qint64 pid, qint64 startTime, const QByteArray& boot = bootId(),
                     const QByteArray& pidNs = pidNamespace())
{
    return QByteArray::number(pid) + ' ' + QByteArray::number(startTime) + ' ' + boot + ' ' + pidNs + '\n';
}

// Sets TMPDIR for a scope.
class ScopedTmpDir
{
public:
    explicit ScopedTmpDir(const QString& path)
        : saved(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~ScopedTmpDir() { qputenv("TMPDIR", saved); }

private:
    QByteArray saved;
};

// A blank picture recognised in folder by the engine, with the stand-in
// Tesseract (which writes through whatever it finds there).
OcrOutcome::Kind recogniseBlankIn(WorkFolder* folder)
{
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::white);
    OcrEngine_Tesseract engine;
    engine.setConfig({{QStringLiteral("tesseract_path"), testsupport::fakeTesseract()}});
    OcrJob job;
    job.picture = picture;
    job.languages = QStringList{QStringLiteral("eng")};
    job.folder = folder;
    return engine.recognize(job).kind;
}

} // namespace

class TestWorkFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rootsOthersCanRenameInAreRefused_data();
    void rootsOthersCanRenameInAreRefused();
    void aSwappedFolderStillGetsOurFilesAndNoOneElses();
    void anotherUserRacingInASharedFolderOverwritesNothing_data();
    void anotherUserRacingInASharedFolderOverwritesNothing();
    void foldersOfEndedProcessesAreSwept_data();
    void foldersOfEndedProcessesAreSwept();

private:
    // A folder of the test's own for one case.
    QString scratch(const QString& name) const { return base->filePath(name); }

    std::unique_ptr<QTemporaryDir> base;
    QString fallback; // where a refused TMPDIR sends the folders
};

void TestWorkFolder::initTestCase()
{
    base = std::make_unique<QTemporaryDir>();
    QVERIFY(base->isValid());
    fallback = testsupport::fallbackTemporaryFolder();
    QVERIFY(!fallback.isEmpty());
}

void TestWorkFolder::rootsOthersCanRenameInAreRefused_data()
{
    QTest::addColumn<QString>("kind");   // "folder", "link" (to a folder of ours, 0700) or "stranger's"
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("taken");     // the folder goes there, else to the fallback

    QTest::newRow("ours, 0700") << "folder" << 0700 << true;
    QTest::newRow("ours, 0755") << "folder" << 0755 << true;
    QTest::newRow("ours, sticky 1777") << "folder" << 01777 << true;
    QTest::newRow("ours, 0777 without the sticky bit") << "folder" << 0777 << false;
    QTest::newRow("ours, group-writable 0770") << "folder" << 0770 << false;
    QTest::newRow("a link to ours") << "link" << 0700 << true;
    // The owner of a folder may rename anything in it, sticky or not.
    QTest::newRow("another user's, 0755") << "stranger's" << 0755 << false;
    QTest::newRow("another user's, sticky 1777") << "stranger's" << 01777 << false;
}

void TestWorkFolder::rootsOthersCanRenameInAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(int, mode);
    QFETCH(bool, taken);

    const QString root = scratch(QStringLiteral("root-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    if (kind == QLatin1String("stranger's")) {
        if (::geteuid() != 0)
            QSKIP("needs root, to give a folder to another user");
        QVERIFY(makeFolder(root, mode_t(mode), strangerUid()));
    } else if (kind == QLatin1String("link")) {
        QVERIFY(makeFolder(root + QStringLiteral("-target"), mode_t(mode)));
        QVERIFY(QFile::link(root + QStringLiteral("-target"), root));
    } else {
        QVERIFY(makeFolder(root, mode_t(mode)));
    }
    const ScopedTmpDir tmp(root);
    // QDir::tempPath() follows a link on its own.
    const QString tempPath = QDir::tempPath();
    QCOMPARE(WorkFolder::temporaryRoots().contains(tempPath), taken);

    // Made under umask 000, the folder is still ours alone from its first
    // instant, and so is every file in it.
    const mode_t savedMask = ::umask(0);
    QString error;
    std::unique_ptr<WorkFolder> folder = WorkFolder::create(&error);
    QFile copy;
    const bool created = folder && folder->createFile(QStringLiteral("piece-1.bmp"), &copy, &error);
    ::umask(savedMask);
    QVERIFY2(created, qPrintable(error));
    QCOMPARE(QFileInfo(folder->path()).path(), taken ? tempPath : fallback);
    QCOMPARE(modeOf(folder->path()), mode_t(0700));
    QCOMPARE(modeOf(folder->path() + QStringLiteral("/piece-1.bmp")), mode_t(0600));
    QVERIFY(QFileInfo(folder->path() + QStringLiteral("/.owner")).isFile());
    copy.close();
    folder->remove();
    QVERIFY(!QFileInfo::exists(folder->path()));
    QCOMPARE(testsupport::lumareadTempFiles(root), QStringList());
}

void TestWorkFolder::aSwappedFolderStillGetsOurFilesAndNoOneElses()
{
    // Someone who could rename entries in the root (here: we ourselves, in
    // a root of ours) moves the fresh folder away and puts one of the same
    // name in its place, with links to a file of the user's.
    const QString root = scratch(QStringLiteral("swap-root"));
    QVERIFY(makeFolder(root, 0700));
    const ScopedTmpDir tmp(root);
    const QString victim = scratch(QStringLiteral("victim.txt"));
    QVERIFY(writeFile(victim, "the user's own file\n"));

    QString error;
    std::unique_ptr<WorkFolder> folder = WorkFolder::create(&error);
    QVERIFY2(folder, qPrintable(error));
    const QString path = folder->path();
    const QString moved = path + QStringLiteral("-moved");
    QVERIFY(QFile::rename(path, moved));
    QVERIFY(makeFolder(path, 0700));
    for (const char* name : {"piece-1.bmp", "piece-1.tsv", "stdout", "stdout.tsv"})
        QVERIFY(QFile::link(victim, path + QLatin1Char('/') + QLatin1String(name)));

    // A recognition in that folder: the copy goes into our folder, where
    // Tesseract runs, and nothing is written through the planted links.
    const QString log = scratch(QStringLiteral("swap.log"));
    qputenv("FAKE_TESSERACT_LOG", QFile::encodeName(log));
    const OcrOutcome::Kind outcome = recogniseBlankIn(folder.get());
    qunsetenv("FAKE_TESSERACT_LOG");
    QCOMPARE(outcome, OcrOutcome::NoWords);
    QCOMPARE(testsupport::fakeTesseractPictures(log), QStringList{moved + QStringLiteral("/piece-1.bmp")});
    QCOMPARE(readFile(victim), QByteArray("the user's own file\n"));
    QVERIFY(QFileInfo(moved + QStringLiteral("/piece-1.bmp")).isFile());

    // Removing empties our folder, wherever it went, and leaves the other
    // folder of that name alone: it is not ours.
    folder->remove();
    QCOMPARE(QDir(moved).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(), 4);
    QCOMPARE(readFile(victim), QByteArray("the user's own file\n"));
    QVERIFY(QDir(path).removeRecursively());
    QVERIFY(QDir(moved).removeRecursively());
}

void TestWorkFolder::anotherUserRacingInASharedFolderOverwritesNothing_data()
{
    QTest::addColumn<bool>("strangersFolder"); // TMPDIR is the other user's, else a shared 0777 one
    QTest::newRow("shared folder without the sticky bit") << false;
    QTest::newRow("the other user's folder") << true;
}

void TestWorkFolder::anotherUserRacingInASharedFolderOverwritesNothing()
{
    QFETCH(bool, strangersFolder);
    if (::geteuid() != 0)
        QSKIP("needs root, to run a process as another user");
    const uid_t stranger = strangerUid();
    QVERIFY(stranger != 0);

    const QString shared = scratch(strangersFolder ? QStringLiteral("strangers") : QStringLiteral("shared"));
    QVERIFY(makeFolder(shared, 0777, strangersFolder ? stranger : ::geteuid()));
    // The user's own file, which the other user cannot write but a
    // recognition tricked into following a link could.
    const QString victim = scratch(QStringLiteral("victim-%1").arg(strangersFolder));
    QVERIFY(writeFile(victim, "the user's own file\n"));
    QVERIFY(QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ReadOther | QFileDevice::ReadGroup));

    // The other user renames every folder of ours away as soon as it
    // appears and puts one of the same name in its place, with links to the
    // victim where our copy and Tesseract's result would go. Each swap is a
    // line on its standard output.
    const QByteArray script =
        "cd \"$1\" || exit 1\n"
        "n=0\n"
        "while :; do\n"
        "  for d in lumaread-*; do\n"
        "    [ -d \"$d\" ] || continue\n"
        "    n=$((n+1)); mv \"$d\" \"stolen-$n\" && mkdir -m 777 \"$d\" || continue\n"
        "    for f in piece-1.bmp piece-1.tsv stdout stdout.tsv .owner; do ln -s \"$2\" \"$d/$f\"; done\n"
        "    echo swapped\n"
        "  done\n"
        "done\n";
    QProcess renamer;
    renamer.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=%1").arg(stranger), QStringLiteral("--regid=%1").arg(stranger),
                   QStringLiteral("--clear-groups"), QStringLiteral("bash"), QStringLiteral("-c"),
                   QString::fromUtf8(script), QStringLiteral("renamer"), shared, victim});
    QVERIFY(renamer.waitForStarted());

    constexpr int kAttempts = 5;
    int recognised = 0;
    QStringList folders;
    {
        const ScopedTmpDir tmp(shared);
        for (int i = 0; i < kAttempts; ++i) {
            QString error;
            std::unique_ptr<WorkFolder> folder = WorkFolder::create(&error);
            QVERIFY2(folder, qPrintable(error));
            folders.append(folder->path());
            if (recogniseBlankIn(folder.get()) == OcrOutcome::NoWords)
                ++recognised;
            folder->remove();
        }
    }
    QTest::qWait(200);
    renamer.kill();
    renamer.waitForFinished();
    const int swaps = renamer.readAllStandardOutput().count("swapped\n");

    const QStringList leftInShared =
        QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    qInfo("%d recognitions with another user renaming in TMPDIR: %d read, %d swaps done, "
          "victim %s, %d entries left in TMPDIR",
          kAttempts, recognised, swaps, readFile(victim) == "the user's own file\n" ? "unchanged" : "OVERWRITTEN",
          int(leftInShared.size()));
    QCOMPARE(readFile(victim), QByteArray("the user's own file\n"));
    QCOMPARE(recognised, kAttempts);
    // TMPDIR was refused: nothing of ours ever lay where the other user
    // could move it, so there was nothing to swap and no copy to keep.
    QCOMPARE(swaps, 0);
    QCOMPARE(leftInShared, QStringList());
    for (const QString& path : qAsConst(folders)) {
        QCOMPARE(QFileInfo(path).path(), fallback);
        QVERIFY(!QFileInfo::exists(path));
    }
}

void TestWorkFolder::foldersOfEndedProcessesAreSwept_data()
{
    // marker: "ended" (a process that ran and ended), "reused" (this
    // process's pid with another start time: the pid of an ended process
    // used again), "alive" (this process), "other boot", "other namespace",
    // "none", "link" (the marker is a
    // link to one naming an ended process), "garbled". entry: how the folder
    // is there: "folder", "link" (a link of the pattern's name to a folder
    // elsewhere), "stranger's" (another user's folder), "other name".
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("swept");

    QTest::newRow("process ended") << "ended" << "folder" << true;
    QTest::newRow("pid used again") << "reused" << "folder" << true;
    QTest::newRow("process alive") << "alive" << "folder" << false;
    // This process's pid and start time, but of an earlier boot.
    QTest::newRow("made before the last boot") << "other boot" << "folder" << true;
    // A container sharing the folder: its pids are not this system's.
    QTest::newRow("another pid namespace") << "other namespace" << "folder" << false;
    QTest::newRow("no marker") << "none" << "folder" << false;
    QTest::newRow("marker is a link") << "link" << "folder" << false;
    QTest::newRow("garbled marker") << "garbled" << "folder" << false;
    QTest::newRow("a link in the folder's place") << "ended" << "link" << false;
    QTest::newRow("another user's folder") << "ended" << "stranger's" << false;
    QTest::newRow("a name not of the pattern") << "ended" << "other name" << false;
}

void TestWorkFolder::foldersOfEndedProcessesAreSwept()
{
    QFETCH(QString, marker);
    QFETCH(QString, entry);
    QFETCH(bool, swept);
    if (entry == QLatin1String("stranger's") && ::geteuid() != 0)
        QSKIP("needs root, to give a folder to another user");

    const QString root = scratch(QStringLiteral("sweep-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    QVERIFY(makeFolder(root, 0700));
    const ScopedTmpDir tmp(root);

    QByteArray markerText;
    if (marker == QLatin1String("ended") || marker == QLatin1String("link")) {
        QProcess ended;
        ended.start(QStringLiteral("sleep"), {QStringLiteral("0.3")});
        QVERIFY(ended.waitForStarted());
        const qint64 pid = ended.processId();
        markerText = markerFor(pid, startTimeOf(pid));
        QVERIFY(ended.waitForFinished());
    } else if (marker == QLatin1String("reused")) {
        const qint64 pid = QCoreApplication::applicationPid();
        markerText = markerFor(pid, startTimeOf(pid) + 1);
    } else if (marker == QLatin1String("alive")) {
        const qint64 pid = QCoreApplication::applicationPid();
        markerText = markerFor(pid, startTimeOf(pid));
    } else if (marker == QLatin1String("other boot")) {
        const qint64 pid = QCoreApplication::applicationPid();
        markerText = markerFor(pid, startTimeOf(pid), "00000000-0000-0000-0000-000000000000");
    } else if (marker == QLatin1String("other namespace")) {
        // An ended process's pid, as this namespace sees it: gone here,
        // which says nothing about the container's own.
        markerText = markerFor(999999999, 1, bootId(), "1");
    } else if (marker == QLatin1String("garbled")) {
        markerText = "not a process\n";
    }

    const QString name = entry == QLatin1String("other name") ? QStringLiteral("lumaread-notours")
                                                              : QStringLiteral("lumaread-Ab12Cd");
    const QString folder = entry == QLatin1String("link") ? scratch(name + QStringLiteral("-elsewhere"))
                                                          : root + QLatin1Char('/') + name;
    QVERIFY(makeFolder(folder, 0700));
    QVERIFY(makeFolder(folder + QStringLiteral("/inner"), 0700));
    QVERIFY(writeFile(folder + QStringLiteral("/piece-1.bmp"), "a copy of the user's picture"));
    QVERIFY(writeFile(folder + QStringLiteral("/inner/piece-2.bmp"), "another copy"));
    if (marker == QLatin1String("link")) {
        QVERIFY(writeFile(scratch(QStringLiteral("marker-elsewhere")), markerText));
        QVERIFY(QFile::link(scratch(QStringLiteral("marker-elsewhere")), folder + QStringLiteral("/.owner")));
    } else if (marker != QLatin1String("none")) {
        QVERIFY(writeFile(folder + QStringLiteral("/.owner"), markerText));
    }
    if (entry == QLatin1String("link"))
        QVERIFY(QFile::link(folder, root + QLatin1Char('/') + name));
    if (entry == QLatin1String("stranger's")) {
        QVERIFY(::chown(QFile::encodeName(folder).constData(), strangerUid(), gid_t(-1)) == 0);
        QVERIFY(::chown(QFile::encodeName(folder + QStringLiteral("/.owner")).constData(), strangerUid(), gid_t(-1)) == 0);
    }

    // Other roots may hold folders of ended processes too: judged by this one.
    QVERIFY(sweepAbandonedWorkFolders() >= (swept ? 1 : 0));
    QCOMPARE(QFileInfo::exists(root + QLatin1Char('/') + name) || QFileInfo(root + QLatin1Char('/') + name).isSymLink(),
             !swept);
    // What is not swept is left exactly as it was.
    if (!swept)
        QCOMPARE(readFile(folder + QStringLiteral("/inner/piece-2.bmp")), QByteArray("another copy"));
    QVERIFY(QDir(root).removeRecursively());
    if (entry == QLatin1String("link"))
        QVERIFY(QDir(folder).removeRecursively());
}

QTEST_MAIN(TestWorkFolder)
#include "tst_workfolder.moc"
