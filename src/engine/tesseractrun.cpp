#include "engine/tesseractrun.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

namespace tesseractrun {

namespace {

// How often running children are checked for cancellation and the time
// limit: closing the host never waits noticeably for it, and it costs
// nothing.
constexpr int kPollMs = 20;
// Of a child's error output only the end is kept: enough for its messages,
// bounded whatever it writes.
constexpr int kErrorTailBytes = 16384;
// How long a keeper told to end its run may take before it is killed
// itself; it needs a few milliseconds.
constexpr int kKeeperGraceMs = 3000;

// The keepers running now. A host that leaves through exit() never lets a
// run end: every keeper is told to end its run from here when the process
// ends or the module is unloaded. Allocated once and never freed: a worker
// thread may still reach it while static objects are being destroyed at
// exit.
struct RunningKeepers
{
    QMutex mutex;
    QSet<qint64> keepers;
    // Set once the process is ending: no child is started any more, so none
    // can appear after the keepers were told to end.
    bool ending = false;
};

RunningKeepers& runningKeepers()
{
    static RunningKeepers* r = new RunningKeepers;
    return *r;
}

// Tells a keeper to end its run and everything below it, and then itself.
// Elsewhere than on Linux the keeper's process group is killed.
void endKeeper(qint64 keeper)
{
#if defined(Q_OS_LINUX)
    ::kill(pid_t(keeper), SIGTERM);
#elif defined(Q_OS_UNIX)
    ::kill(pid_t(-keeper), SIGKILL);
#else
    Q_UNUSED(keeper)
#endif
}

struct ExitSweeper
{
    ~ExitSweeper()
    {
        RunningKeepers& r = runningKeepers();
        QMutexLocker lock(&r.mutex);
        for (qint64 keeper : qAsConst(r.keepers))
            endKeeper(keeper);
        r.keepers.clear();
        r.ending = true;
    }
} exitSweeper;

#ifdef Q_OS_LINUX
// Everything from here to prepareChild runs in the child between fork and
// exec, where a process that had threads may only make system calls.

// Kills every process whose parent is this one (processes left below a
// subreaper become its children).
void killAdoptedChildren()
{
    char path[64];
    char digits[24];
    int length = 0;
    for (pid_t p = ::getpid(); p > 0; p /= 10)
        digits[length++] = char('0' + p % 10);
    int at = 0;
    auto append = [&](const char* text) {
        while (*text && at < int(sizeof path) - 1)
            path[at++] = *text++;
    };
    auto appendPid = [&] {
        for (int i = length - 1; i >= 0 && at < int(sizeof path) - 1; --i)
            path[at++] = digits[i];
    };
    append("/proc/");
    appendPid();
    append("/task/");
    appendPid();
    append("/children");
    path[at] = '\0';
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[4096];
    long pid = 0;
    bool inNumber = false;
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] >= '0' && buffer[i] <= '9') {
                pid = pid * 10 + (buffer[i] - '0');
                inNumber = true;
            } else if (inNumber) {
                ::kill(pid_t(pid), SIGKILL);
                pid = 0;
                inNumber = false;
            }
        }
    }
    if (inNumber)
        ::kill(pid_t(pid), SIGKILL);
    ::close(fd);
}

// The keeper's life once the run is started: waits for the run to end or
// for the word to end it, then ends everything below and exits as the run
// did.
[[noreturn]] void keepRun(pid_t run, const sigset_t& waitSet)
{
    int status = 0;
    bool runEnded = false;
    bool ending = false;
    for (;;) {
        siginfo_t info;
        const int sig = ::sigwaitinfo(&waitSet, &info);
        if (sig > 0 && sig != SIGCHLD)
            ending = true;
        if (ending)
            ::kill(-run, SIGKILL);
        int st = 0;
        pid_t p;
        while ((p = ::waitpid(-1, &st, WNOHANG)) > 0) {
            if (p == run) {
                status = st;
                runEnded = true;
            }
        }
        if (p < 0 && errno == ECHILD)
            break;
        if (runEnded || ending) {
            // What the run left in its group, and what left the group
            // (setsid) and was handed to us when its parent ended.
            ::kill(-run, SIGKILL);
            killAdoptedChildren();
        }
    }
    if (WIFEXITED(status))
        ::_exit(WEXITSTATUS(status));
    const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::kill(::getpid(), sig);
    ::_exit(128 + sig);
}

void closeFromDescriptor(int first)
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, unsigned(first), ~0U, 0U) == 0)
        return;
#endif
    const long max = ::sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd < (max > 0 ? max : 1024); ++fd)
        ::close(int(fd));
}
#endif

#ifdef Q_OS_UNIX
// Runs in the child between fork and exec: works in the folder of
// workFolderFd; on Linux becomes the run's keeper (see runAll) and lets a
// second child of its own go on to exec the program, which dies with the
// keeper; the keeper itself is told to end its run when the thread that
// started it dies.
void prepareChild(int workFolderFd, pid_t parent)
{
    if (workFolderFd >= 0 && ::fchdir(workFolderFd) != 0)
        ::_exit(127);
    ::setpgid(0, 0);
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        ::_exit(127); // the starting thread is gone already
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &dfl, nullptr);
    sigset_t waitSet;
    sigset_t previous;
    ::sigemptyset(&waitSet);
    for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP})
        ::sigaddset(&waitSet, sig);
    ::sigprocmask(SIG_BLOCK, &waitSet, &previous);
    const pid_t keeper = ::getpid();
    const pid_t run = ::fork();
    if (run < 0)
        ::_exit(127);
    if (run == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != keeper)
            ::_exit(127);
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        return; // on to exec the program
    }
    ::setpgid(run, run);
    // The keeper holds nothing of the parent's: not the pipes of the run's
    // output (their end comes when the run's last process ends), nor the
    // one through which the run tells that it started.
    closeFromDescriptor(1);
    keepRun(run, waitSet);
#else
    Q_UNUSED(parent)
#endif
}
#endif

class ChildProcess : public QProcess
{
public:
    explicit ChildProcess(int folderFd)
        : workFolderFd(folderFd)
#ifdef Q_OS_UNIX
        , parentPid(::getpid())
#endif
    {
#if defined(Q_OS_UNIX) && QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        // Qt 6 replaced the virtual set-up hook by a modifier function.
        setChildProcessModifier([this] { prepareChild(workFolderFd, parentPid); });
#endif
    }

    // Starts the child and notes its keeper as running, in one step against
    // the end of the process: a child either is started before the keepers
    // are told to end at exit, and ended with them, or not at all. False
    // when the process is ending.
    bool startAndNoteKeeper()
    {
        RunningKeepers& r = runningKeepers();
        QMutexLocker lock(&r.mutex);
        if (r.ending)
            return false;
        start(QIODevice::ReadOnly);
        keeper = processId();
        if (keeper > 0)
            r.keepers.insert(keeper);
        return true;
    }

    // Ends the child and everything it started.
    void endRun()
    {
        if (keeper > 0) {
            RunningKeepers& r = runningKeepers();
            QMutexLocker lock(&r.mutex);
            // Not there when the process is ending and it was ended already.
            if (r.keepers.remove(keeper) && state() != QProcess::NotRunning)
                endKeeper(keeper);
        }
        if (state() != QProcess::NotRunning && !waitForFinished(kKeeperGraceMs)) {
            kill();
            waitForFinished(-1);
        }
    }

    void keepErrorOutput()
    {
        errorTail += readAllStandardError();
        if (errorTail.size() > kErrorTailBytes)
            errorTail = errorTail.right(kErrorTailBytes);
    }

    // The standard output read since the last call.
    QByteArray takeOutput() { return readAllStandardOutput(); }

    const int workFolderFd;
#ifdef Q_OS_UNIX
    const pid_t parentPid;
#endif
    qint64 keeper = 0;
    QByteArray errorTail;
    QByteArray output;
    bool ended = false;

protected:
#if defined(Q_OS_UNIX) && QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    void setupChildProcess() override { prepareChild(workFolderFd, parentPid); }
#endif
};

bool isRoutineNote(const QString& line)
{
    static const QRegularExpression routine(QStringLiteral(
        "^(Estimating resolution as|Warning[.:]? Invalid resolution|Detected \\d+ diacritics|"
        "Please make sure the TESSDATA_PREFIX|Empty page|WARNING: Found no blocks)"));
    return routine.match(line).hasMatch();
}

QStringList meaningfulLines(const QByteArray& errorOutput)
{
    QStringList lines;
    const QList<QByteArray> raw = errorOutput.split('\n');
    for (const QByteArray& r : raw) {
        const QString line = QString::fromLocal8Bit(r).trimmed();
        if (!line.isEmpty() && !isRoutineNote(line))
            lines.append(line);
    }
    return lines;
}

} // namespace

QStringList arguments(const QString& imageName, const QStringList& languages)
{
    return {imageName,
            QStringLiteral("stdout"),
            QStringLiteral("-l"),
            languages.join(QLatin1Char('+')),
            QStringLiteral("--psm"),
            QStringLiteral("3"),
            QStringLiteral("-c"),
            QStringLiteral("preserve_interword_spaces=1"),
            QStringLiteral("tsv")};
}

bool reportsMissingLanguage(const QByteArray& errorOutput)
{
    return errorOutput.contains("Failed loading language");
}

QString tellingErrorLine(const QByteArray& errorOutput)
{
    const QStringList lines = meaningfulLines(errorOutput);
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("Failed loading language")))
            return line;
    }
    static const QRegularExpression error(QStringLiteral("^(error|could not|cannot|failed)"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (const QString& line : lines) {
        if (error.match(line).hasMatch())
            return line;
    }
    return lines.isEmpty() ? QString() : lines.last();
}

QList<Outcome> runAll(const QString& program, const QList<QStringList>& argumentLists,
                      int workFolderFd, int maxParallel, const Limits& limits,
                      const QAtomicInt* cancelled)
{
    const int n = argumentLists.size();
    QList<Outcome> outcomes;
    outcomes.reserve(n);
    for (int i = 0; i < n; ++i)
        outcomes.append(Outcome());
    if (n == 0)
        return outcomes;
    maxParallel = qMax(1, maxParallel);

    // One OpenMP thread per child: Tesseract's threads buy no time on one
    // picture and take every core from the host; the output is the same.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));

    std::vector<std::unique_ptr<ChildProcess>> children(n);
    const QDeadlineTimer deadline(qMax(0, limits.timeLimitMs));
    QEventLoop loop;
    int next = 0;
    int running = 0;
    bool stopping = false;
    qint64 outputBytes = 0;

    auto stopAll = [&](Outcome::Status why) {
        stopping = true;
        for (int i = 0; i < n; ++i) {
            ChildProcess* child = children[size_t(i)].get();
            if (child && !child->ended) {
                child->ended = true;
                child->endRun();
                child->keepErrorOutput();
                outcomes[i].status = why;
                --running;
            }
        }
        loop.quit();
    };

    // What a child wrote, counted against the budget of all children.
    auto keepOutput = [&](int i) {
        ChildProcess* child = children[size_t(i)].get();
        const QByteArray chunk = child->takeOutput();
        if (chunk.isEmpty() || stopping)
            return;
        outputBytes += chunk.size();
        if (limits.maxOutputBytes > 0 && outputBytes > limits.maxOutputBytes) {
            stopAll(Outcome::OutputTooLarge);
            return;
        }
        child->output += chunk;
    };

    auto finish = [&](int i) {
        ChildProcess* child = children[size_t(i)].get();
        if (child->ended)
            return;
        keepOutput(i);
        if (child->ended)
            return; // over the budget
        child->ended = true;
        --running;
        child->keepErrorOutput();
        child->endRun();
        Outcome& o = outcomes[i];
        if (child->exitStatus() == QProcess::CrashExit) {
            o.status = Outcome::Crashed;
        } else {
            o.status = Outcome::Finished;
            o.exitCode = child->exitCode();
        }
        if (!o.succeeded() && !stopping)
            stopAll(Outcome::NotRun);
    };

    std::function<void()> startMore;
    startMore = [&]() {
        while (!stopping && running < maxParallel && next < n) {
            const int i = next++;
            auto child = std::make_unique<ChildProcess>(workFolderFd);
            child->setProgram(program);
            child->setArguments(argumentLists.at(i));
            child->setProcessEnvironment(environment);
            child->setStandardInputFile(QProcess::nullDevice());
            ChildProcess* raw = child.get();
            QObject::connect(raw, &QProcess::readyReadStandardError, raw,
                             [raw] { raw->keepErrorOutput(); });
            QObject::connect(raw, &QProcess::readyReadStandardOutput, &loop, [&keepOutput, i] { keepOutput(i); });
            QObject::connect(raw, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                             [&finish, &startMore, &running, &next, &loop, n, i] {
                                 finish(i);
                                 startMore();
                                 if (running == 0 && next >= n)
                                     loop.quit();
                             });
            children[size_t(i)] = std::move(child);
            if (!raw->startAndNoteKeeper()) {
                raw->ended = true;
                outcomes[i].status = Outcome::Cancelled;
                stopAll(Outcome::Cancelled);
                return;
            }
            if (!raw->waitForStarted(-1)) {
                raw->ended = true;
                raw->endRun();
                outcomes[i].status = Outcome::FailedToStart;
                outcomes[i].errorLine = QStringLiteral("cannot start %1: %2").arg(program, raw->errorString());
                stopAll(Outcome::NotRun);
                return;
            }
            ++running;
        }
    };

    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cancelled && cancelled->loadAcquire())
            stopAll(Outcome::Cancelled);
        else if (deadline.hasExpired())
            stopAll(Outcome::TimedOut);
    });

    startMore();
    if (!stopping && running > 0) {
        poll.start();
        loop.exec();
    }
    poll.stop();
    // Whatever is still running when the loop ends (it never should be) goes too.
    for (auto& child : children) {
        if (child && !child->ended) {
            child->ended = true;
            child->endRun();
        }
    }

    for (int i = 0; i < n; ++i) {
        Outcome& o = outcomes[i];
        ChildProcess* child = children[size_t(i)].get();
        const QByteArray errors = child ? child->errorTail : QByteArray();
        if (child && o.status == Outcome::Finished)
            o.output = std::move(child->output);
        if (o.errorLine.isEmpty())
            o.errorLine = tellingErrorLine(errors);
        switch (o.status) {
        case Outcome::Finished:
            if (o.exitCode != 0 && o.errorLine.isEmpty())
                o.errorLine = QStringLiteral("Tesseract exited with code %1").arg(o.exitCode);
            // Tesseract goes on without a language it cannot load: the run
            // did not read the picture as asked.
            if (o.exitCode == 0 && reportsMissingLanguage(errors)) {
                o.exitCode = 1;
                o.errorLine = tellingErrorLine(errors);
            }
            break;
        case Outcome::Crashed:
            o.errorLine = o.errorLine.isEmpty() ? QStringLiteral("Tesseract crashed")
                                                : QStringLiteral("Tesseract crashed: %1").arg(o.errorLine);
            break;
        case Outcome::TimedOut:
            o.errorLine = QStringLiteral("Tesseract did not finish within %1 s").arg(limits.timeLimitMs / 1000.0);
            break;
        case Outcome::OutputTooLarge:
            o.errorLine = QStringLiteral("Tesseract's results are larger than %1 MB together; not read")
                              .arg(limits.maxOutputBytes / (1024.0 * 1024.0));
            break;
        default:
            break;
        }
    }
    return outcomes;
}

} // namespace tesseractrun
