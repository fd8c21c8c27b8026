#include "engine/childgroups.h"

#include <QByteArray>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace lumaread {

namespace childgroups {

namespace {

// The process groups of the children running now. Allocated once and never
// freed: a worker thread may still reach it while static objects are being
// destroyed at exit.
struct RunningGroups
{
    QMutex mutex;
    QSet<qint64> groups;
    // Of them, those led by a keeper (see prepareKeptChild).
    QSet<qint64> keepers;
    // Set once the process is ending: no child is started any more, so none
    // can appear after the groups were ended.
    bool ending = false;
};

RunningGroups& runningGroups()
{
    static RunningGroups* r = new RunningGroups;
    return *r;
}

// Ends the group: a keeper is told to end its run and everything below it
// (killing it would set free what left the group); any other group is
// killed. Under the registry's mutex.
void killGroupLocked(RunningGroups& r, qint64 group)
{
#if defined(Q_OS_LINUX)
    if (r.keepers.remove(group)) {
        ::kill(pid_t(group), SIGTERM);
        return;
    }
#endif
#ifdef Q_OS_UNIX
    r.keepers.remove(group);
    ::kill(pid_t(-group), SIGKILL);
#else
    Q_UNUSED(r)
    Q_UNUSED(group)
#endif
}

struct ExitSweeper
{
    ~ExitSweeper()
    {
        RunningGroups& r = runningGroups();
        QMutexLocker lock(&r.mutex);
        const QSet<qint64> groups = r.groups;
        for (qint64 group : groups)
            killGroupLocked(r, group);
        r.groups.clear();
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


} // namespace

void prepareKeptChild(int workFolderFd, qint64 parent)
{
#ifdef Q_OS_UNIX
    if (workFolderFd >= 0 && ::fchdir(workFolderFd) != 0)
        ::_exit(127);
    ::setpgid(0, 0);
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != pid_t(parent))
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
#else
    Q_UNUSED(workFolderFd)
    Q_UNUSED(parent)
#endif
}

void prepareChildIn(int workFolderFd)
{
#ifdef Q_OS_UNIX
    if (workFolderFd >= 0 && ::fchdir(workFolderFd) != 0)
        ::_exit(127);
#else
    Q_UNUSED(workFolderFd)
#endif
    prepareChild();
}

qint64 currentProcess()
{
#ifdef Q_OS_UNIX
    return ::getpid();
#else
    return 0;
#endif
}

void prepareChild()
{
#ifdef Q_OS_UNIX
    ::setpgid(0, 0);
#endif
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
}

bool startNoted(const std::function<qint64()>& start, Leader leader)
{
    RunningGroups& r = runningGroups();
    QMutexLocker lock(&r.mutex);
    if (r.ending)
        return false;
    // The child is its own group's leader from its first instruction.
    const qint64 group = start();
    if (group > 0) {
        r.groups.insert(group);
        if (leader == Kept)
            r.keepers.insert(group);
    }
    return true;
}

void endGroup(qint64 group, bool leaderEnded)
{
    if (group <= 0)
        return;
    RunningGroups& r = runningGroups();
    QMutexLocker lock(&r.mutex);
    // Not there when the process is ending and it was ended already.
    if (!r.groups.remove(group))
        return;
    if (leaderEnded && r.keepers.remove(group))
        return;
    killGroupLocked(r, group);
}

qint64 startWithSocket(const QString& program, const QStringList& arguments,
                       const QStringList& extraEnvironment, int socketFd, QString* error)
{
#ifdef Q_OS_UNIX
    // Everything the child needs is made before fork: between fork and exec
    // only async-signal-safe calls are allowed.
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> argStore{path};
    for (const QString& a : arguments)
        argStore.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStore;
    for (const QString& e : extraEnvironment)
        envStore.push_back(e.toLocal8Bit());
    for (char** e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        bool replaced = false;
        for (const QByteArray& extra : envStore)
            replaced = replaced || entry.startsWith(extra.left(extra.indexOf('=') + 1));
        if (!replaced)
            envStore.push_back(entry);
    }
    std::vector<char*> envp;
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The child writes errno here when exec fails; the pipe closes on a
    // successful exec.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        *error = QStringLiteral("cannot start %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(errno)));
        return 0;
    }
    pid_t pid = -1;
    int forkErrno = 0;
    const bool allowed = startNoted([&]() -> qint64 {
        pid = ::fork();
        if (pid == 0) {
            prepareChild();
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(socketFd, 0);
            ::dup2(socketFd, 1);
            if (devNull >= 0)
                ::dup2(devNull, 2);
            // Nothing else of the host reaches the child.
            for (int fd = 3; fd < 1024; ++fd) {
                if (fd != report[1])
                    ::close(fd);
            }
            ::execve(argv[0], argv.data(), envp.data());
            const int e = errno;
            ssize_t ignored = ::write(report[1], &e, sizeof e);
            (void)ignored;
            ::_exit(127);
        }
        forkErrno = errno;
        return pid > 0 ? pid : 0;
    });
    ::close(report[1]);
    if (!allowed || pid < 0) {
        ::close(report[0]);
        *error = allowed ? QStringLiteral("cannot start %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(forkErrno)))
                         : QStringLiteral("cannot start %1: the process is ending").arg(program);
        return 0;
    }
    int childErrno = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == ssize_t(sizeof childErrno)) {
        endGroup(pid);
        reap(pid);
        *error = QStringLiteral("cannot start %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(childErrno)));
        return 0;
    }
    return pid;
#else
    Q_UNUSED(arguments)
    Q_UNUSED(extraEnvironment)
    Q_UNUSED(socketFd)
    *error = QStringLiteral("cannot start %1 on this system").arg(program);
    return 0;
#endif
}

int reap(qint64 pid)
{
#ifdef Q_OS_UNIX
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_t(pid), &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r != pid_t(pid))
        return -1;
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
#else
    Q_UNUSED(pid)
    return -1;
#endif
}

} // namespace childgroups

} // namespace lumaread
