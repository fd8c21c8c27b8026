// The headless text command when the temporary folder it is given does not
// exist, is read-only or full, and when no temporary folder can be written
// at all: the sample's text read in a fallback folder, or an "ocrfail"
// report, and never a wait for nothing; and nothing of the picture or its
// text is left in any folder, nor written where it does not belong.
//
// Read-only and full folders are made in a private mount namespace of the
// viewer's own (a read-only bind mount, a tiny tmpfs), which also works for
// root, whom file modes do not stop.
#include "common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

#include <climits>

namespace {

const QString kSampleText = QStringLiteral("A sample page for lumaread\n"
                                           "The words in this picture were drawn by a small\n"
                                           "program and read back by Tesseract on this machine.\n"
                                           "Open it in the viewer to select and copy them,\n"
                                           "or print them without a display from the shell.");

#ifdef LUMAREAD_SAMPLES_DIR
const QString kSample = QStringLiteral(LUMAREAD_SAMPLES_DIR "/sample.png");
#else
const QString kSample; // no viewer, no test
#endif

// A viewer that hangs is ended after this; the viewer itself gives up after
// 300 s, and a fallback or a failure is a matter of a second or two.
constexpr int kAnswerWithinMs = 60000;
// The namespace script's status when a mount cannot be made.
constexpr int kSetUpFailed = 97;
// How long an entry that another program made in the shared /tmp may take
// to go before it counts as left behind by the viewer.
constexpr int kTransientMs = 3000;

// Makes folder (a shell word) a read-only view of itself.
QString readOnlyBind(const QString& folder)
{
    return QStringLiteral("mount --bind %1 %1 && mount -o remount,bind,ro %1").arg(folder);
}

QStringList entriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// lumaread* entries of folder, of this user, that are not in before and
// stay there: one of another user is never the viewer's, and one that goes
// within a moment was another program's, at work beside us.
QStringList newEntriesLeft(const QString& folder, const QStringList& before)
{
    QStringList left;
    for (const QString& name : testsupport::lumareadTempFiles(folder)) {
        const QFileInfo entry(QDir(folder).filePath(name));
        if (!before.contains(name) && entry.ownerId() == ::getuid())
            left.append(name);
    }
    if (left.isEmpty())
        return left;
    QTest::qWait(kTransientMs);
    const QStringList now = testsupport::lumareadTempFiles(folder);
    QStringList stayed;
    for (const QString& name : qAsConst(left)) {
        if (now.contains(name))
            stayed.append(name);
    }
    return stayed;
}

// The names made in some folders (not below them) while it lives, whether
// or not they are still there: a picture copy written to the wrong place and
// removed again shows too.
class CreationWatch
{
public:
    explicit CreationWatch(const QStringList& folders)
        : fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const QString& folder : folders) {
            const int wd = ::inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO);
            if (wd >= 0)
                folderOf.insert(wd, folder);
        }
    }
    ~CreationWatch()
    {
        if (fd >= 0)
            ::close(fd);
    }
    CreationWatch(const CreationWatch&) = delete;
    CreationWatch& operator=(const CreationWatch&) = delete;

    bool isWatching(const QString& folder) const { return folderOf.values().contains(folder); }

    // Paths made so far, each as folder/name.
    QStringList made()
    {
        alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0)
                    paths.append(QDir(folderOf.value(event->wd)).filePath(QFile::decodeName(event->name)));
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return paths;
    }

private:
    int fd;
    QHash<int, QString> folderOf;
    QStringList paths;
};

QStringList lumareadPaths(const QStringList& paths)
{
    QStringList found;
    for (const QString& path : paths) {
        if (QFileInfo(path).fileName().startsWith(QLatin1String("lumaread")))
            found.append(path);
    }
    return found;
}

// Fails the test, naming them, when there are paths.
#define VERIFY_NO_PATHS(paths)                                                   \
    do {                                                                         \
        const QStringList found = (paths);                                       \
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(", ")))); \
    } while (false)

QJsonObject jsonObject(const QString& line)
{
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

// The layer's result report among the viewer's --verbose lines.
QJsonObject resultReport(const QString& errorOutput)
{
    for (const QString& line : errorOutput.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('{')))
            continue;
        const QJsonObject report = jsonObject(line).value(QStringLiteral("report")).toObject();
        if (report.value(QStringLiteral("action")).toString() == QLatin1String("result"))
            return report;
    }
    return QJsonObject();
}

} // namespace

class TestTempFolders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answersAndLeavesNothing_data();
    void answersAndLeavesNothing();

private:
    // How to run a command in a mount namespace of its own; empty when this
    // machine gives none (namespaceProblem says why).
    QStringList namespaceCommand;
    QString namespaceProblem;
};

void TestTempFolders::initTestCase()
{
#ifndef LUMAREAD_VIEWER_CORE
    QSKIP("the viewer is not built (LUMAREAD_BUILD_HOST=OFF)");
#else
    QVERIFY(QFileInfo(testsupport::viewerProgram()).isExecutable());
    QVERIFY(QFileInfo::exists(kSample));

    // Root may make a mount namespace; anyone else needs a user namespace
    // around it, where they may mount as its root.
    const QStringList candidates = ::geteuid() == 0
        ? QStringList{QStringLiteral("unshare"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
                      QStringLiteral("private")}
        : QStringList{QStringLiteral("unshare"), QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                      QStringLiteral("--mount")};
    QTemporaryDir probe;
    QVERIFY(probe.isValid());
    const testsupport::ProgramRun run = testsupport::runProgram(
        candidates.first(),
        candidates.mid(1) + QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                        QStringLiteral("mount -t tmpfs -o size=16k tmpfs \"$1\""),
                                        QStringLiteral("sh"), probe.path()});
    if (run.finished && run.exitCode == 0)
        namespaceCommand = candidates;
    else
        namespaceProblem = candidates.join(QLatin1Char(' ')) + QStringLiteral(" cannot mount: ") + run.err.trimmed();
#endif
}

void TestTempFolders::answersAndLeavesNothing_data()
{
    // tmpdir: "missing" (TMPDIR names a folder that does not exist),
    // "read-only", "tmpfs OPTIONS" (TMPDIR is a tmpfs mounted with them) or
    // "unset". runtime: XDG_RUNTIME_DIR, always a 0700 folder of ours, is
    // "writable" or "read-only" (the recognition cannot take it then).
    // tmpReadOnly: /tmp is made read-only too. error: empty when the text is
    // to come, else what the "ocrfail" report's error must hold.
    // recogniser: "program" reads with the tesseract program alone (a
    // module folder without the warm recogniser: the picture copy and the
    // result are files), "warm" with the warm recogniser (nothing but the
    // folder is written), "any" with what the build has.
    QTest::addColumn<QString>("tmpdir");
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<bool>("tmpReadOnly");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("recogniser");

    QTest::newRow("TMPDIR missing, /tmp taken") << "missing" << "read-only" << false << "" << "any";
    QTest::newRow("TMPDIR missing, runtime folder taken") << "missing" << "writable" << false << "" << "any";
    QTest::newRow("TMPDIR read-only, /tmp taken") << "read-only" << "read-only" << false << "" << "any";
    // The private folder takes one inode: with none left the next root is
    // taken.
    QTest::newRow("TMPDIR without room for a folder, /tmp taken")
        << "tmpfs size=8m,nr_inodes=1" << "read-only" << false << "" << "any";
    // Room for the folder, none for the picture copy: no fallback once the
    // folder was made, but a failure the host hears of at once.
    QTest::newRow("TMPDIR full") << "tmpfs size=16k" << "read-only" << false
                                 << "cannot write the picture copy: No space left on device" << "program";
    // Room for the folder, its marker and the copy (the sample is one
    // piece) and not one file more: the result needs none, it comes on
    // Tesseract's standard output.
    QTest::newRow("TMPDIR with room for the copy alone")
        << "tmpfs size=8m,nr_inodes=4" << "read-only" << false << "" << "program";
    // One inode less: the copy finds no room.
    QTest::newRow("TMPDIR without room for the copy")
        << "tmpfs size=8m,nr_inodes=3" << "read-only" << false
        << "cannot write the picture copy: No space left on device" << "program";
    // The warm recogniser is handed the picture through a pipe: a full
    // temporary folder takes only the private folder.
    QTest::newRow("TMPDIR full, warm recogniser") << "tmpfs size=16k" << "read-only" << false << ""
                                                  << "warm";
    QTest::newRow("no usable temporary folder")
        << "unset" << "read-only" << true << "no usable temporary folder" << "any";
}

void TestTempFolders::answersAndLeavesNothing()
{
    QFETCH(QString, tmpdir);
    QFETCH(QString, runtime);
    QFETCH(bool, tmpReadOnly);
    QFETCH(QString, error);
    QFETCH(QString, recogniser);
    if (recogniser == QLatin1String("warm")
        && !QFileInfo(testsupport::moduleDir() + QStringLiteral("/lumaread-recognizer")).isExecutable())
        QSKIP("the warm recogniser is not built (no libtesseract-dev)");

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QDir root(scratch.path());
    const QString temp = root.filePath(QStringLiteral("tmp"));
    const QString runtimeDir = root.filePath(QStringLiteral("runtime"));
    const QString work = root.filePath(QStringLiteral("work"));
    const QString listing = root.filePath(QStringLiteral("listing"));
    if (tmpdir != QLatin1String("missing"))
        QVERIFY(root.mkdir(QStringLiteral("tmp")));
    QVERIFY(root.mkdir(QStringLiteral("runtime")));
    QVERIFY(QFile::setPermissions(runtimeDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ExeOwner));
    QVERIFY(root.mkdir(QStringLiteral("work")));
    QStringList moduleArguments;
    if (recogniser == QLatin1String("program")) {
        // The built module and Tesseract, and no warm recogniser beside them.
        const QString module = root.filePath(QStringLiteral("module"));
        QVERIFY(root.mkpath(QStringLiteral("module/Tesseract-OCR")) && root.mkpath(QStringLiteral("module/resource")));
        QVERIFY(QFile::link(testsupport::moduleDir() + QStringLiteral("/lumaread_sdk.so"),
                            module + QStringLiteral("/lumaread_sdk.so")));
        QVERIFY(QFile::link(testsupport::rccFile(), module + QStringLiteral("/resource/lumaread_sdk.rcc")));
        QVERIFY(QFile::link(testsupport::realTesseract(), module + QStringLiteral("/Tesseract-OCR/tesseract")));
        moduleArguments << QStringLiteral("--module") << module;
    }

    QStringList setUp;
    if (tmpdir == QLatin1String("read-only"))
        setUp << readOnlyBind(QStringLiteral("\"$T\""));
    if (tmpdir.startsWith(QLatin1String("tmpfs ")))
        setUp << QStringLiteral("mount -t tmpfs -o %1,mode=0700 tmpfs \"$T\"").arg(tmpdir.mid(6));
    if (runtime == QLatin1String("read-only"))
        setUp << readOnlyBind(QStringLiteral("\"$R\""));
    if (tmpReadOnly)
        setUp << readOnlyBind(QStringLiteral("/tmp"));
    if (!setUp.isEmpty() && namespaceCommand.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no mount namespace: ") + namespaceProblem));
    // In a namespace /tmp is first a tmpfs of the viewer's own, so that what
    // is left there is the viewer's and no other program's (unless this
    // test's folders are in /tmp themselves).
    const bool privateTmp = !setUp.isEmpty() && !QDir::cleanPath(root.path()).startsWith(QLatin1String("/tmp/"));
    if (privateTmp)
        setUp.prepend(QStringLiteral("mount -t tmpfs -o size=64m,mode=1777 tmpfs /tmp"));

    // The mounts, the viewer, then a list of what is left in TMPDIR (and in
    // a /tmp of its own), taken while a tmpfs there is still mounted.
    const QString script =
        QStringLiteral("T=$1 R=$2 L=$3; shift 3\n")
        + (setUp.isEmpty() ? QString()
                           : QStringLiteral("{ %1; } || exit %2\n")
                                 .arg(setUp.join(QStringLiteral(" && ")))
                                 .arg(kSetUpFailed))
        + QStringLiteral("\"$@\"; status=$?\n"
                         ": > \"$L\"\n"
                         "if [ -d \"$T\" ]; then find \"$T\" -mindepth 1 >> \"$L\"; fi\n")
        + (privateTmp ? QStringLiteral("find /tmp -mindepth 1 >> \"$L\"\n") : QString())
        + QStringLiteral("exit $status\n");
    QStringList command = setUp.isEmpty() ? QStringList() : namespaceCommand;
    command << QStringLiteral("sh") << QStringLiteral("-c") << script << QStringLiteral("sh") << temp
            << runtimeDir << listing << testsupport::viewerProgram() << QStringLiteral("--print-text")
            << QStringLiteral("--json") << QStringLiteral("--verbose") << moduleArguments
            << kSample;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (tmpdir == QLatin1String("unset"))
        environment.remove(QStringLiteral("TMPDIR"));
    else
        environment.insert(QStringLiteral("TMPDIR"), temp);
    // Always a folder Qt takes as the runtime folder: without one it makes
    // its own in the temporary folder (in "/" when that path is empty).
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);

    // "/" is where the copy went when an empty temporary path was taken for
    // one; the working folder is where a relative path would put it.
    CreationWatch outside({QStringLiteral("/"), work});
    QVERIFY(outside.isWatching(QStringLiteral("/")) && outside.isWatching(work));
    const QStringList tmpBefore = testsupport::lumareadTempFiles(QStringLiteral("/tmp"));
    const QStringList rootBefore = testsupport::lumareadTempFiles(QStringLiteral("/"));
    const testsupport::ProgramRun run =
        testsupport::runProgram(command.first(), command.mid(1), environment, kAnswerWithinMs, work);
    QVERIFY2(run.finished, qPrintable(QStringLiteral("no answer within %1 s: ").arg(kAnswerWithinMs / 1000) + run.err));
    if (run.exitCode == kSetUpFailed)
        QSKIP(qPrintable(QStringLiteral("cannot set up the folders: ") + run.err.trimmed()));

    const QJsonObject printed = jsonObject(run.out.trimmed());
    const QJsonObject report = resultReport(run.err);
    QVERIFY2(!printed.isEmpty() && !report.isEmpty(), qPrintable(run.out + run.err));
    if (error.isEmpty()) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(printed.value(QStringLiteral("status")).toString(), QStringLiteral("success"));
        QCOMPARE(printed.value(QStringLiteral("text")).toString(), kSampleText);
        QCOMPARE(report.value(QStringLiteral("status")).toString(), QStringLiteral("success"));
    } else {
        QVERIFY(run.exitCode > 0);
        QCOMPARE(printed.value(QStringLiteral("status")).toString(), QStringLiteral("fail"));
        QCOMPARE(printed.value(QStringLiteral("text")).toString(), QString());
        QCOMPARE(report.value(QStringLiteral("status")).toString(), QStringLiteral("fail"));
        QCOMPARE(report.value(QStringLiteral("reason")).toString(), QStringLiteral("ocrfail"));
        const QString said = report.value(QStringLiteral("error")).toString();
        QVERIFY2(said.contains(error), qPrintable(said));
    }

    // Nothing left in the folders the recognition may use, nothing made
    // where the working folder or an empty temporary path would put it.
    QFile left(listing);
    if (left.open(QIODevice::ReadOnly))
        QCOMPARE(QString::fromLocal8Bit(left.readAll()).trimmed(), QString());
    if (tmpdir == QLatin1String("missing"))
        QVERIFY(!QFileInfo::exists(temp));
    else
        VERIFY_NO_PATHS(entriesIn(temp));
    VERIFY_NO_PATHS(entriesIn(runtimeDir));
    VERIFY_NO_PATHS(entriesIn(work));
    const QStringList made = outside.made();
    VERIFY_NO_PATHS(lumareadPaths(made));
    for (const QString& path : made)
        QVERIFY2(!path.startsWith(work), qPrintable(path));
    if (!privateTmp)
        VERIFY_NO_PATHS(newEntriesLeft(QStringLiteral("/tmp"), tmpBefore));
    VERIFY_NO_PATHS(newEntriesLeft(QStringLiteral("/"), rootBefore));
}

QTEST_MAIN(TestTempFolders)
#include "tst_tempfolders.moc"
