#include "engine/childgroups.h"

#include "engine/childkeeper.h"
#include "platform/moduledir.h"
#include "platform/tesseractprogram.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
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
    sigset_t waitSet;
    const pid_t run = childkeeper::startRun(&waitSet);
    if (run < 0)
        ::_exit(127);
    if (run == 0)
        return; // on to exec the program
    // The keeper holds nothing of the parent's: not the pipes of the run's
    // output (their end comes when the run's last process ends), nor the
    // one through which the run tells that it started.
    childkeeper::keepRun(run, waitSet, 1);
#else
    Q_UNUSED(parent)
#endif
#else
    Q_UNUSED(workFolderFd)
    Q_UNUSED(parent)
#endif
}

Start keptStart(const QString& program, const QStringList& arguments)
{
#if defined(Q_OS_LINUX) && QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    return {program, arguments, Kept};
#else
    const QString keeper = keeperHelper(moduleDir());
    const QFileInfo run(program);
    if (keeper.isEmpty() || program.isEmpty() || !run.isFile() || !run.isExecutable())
        return {program, arguments, Plain};
    return {keeper, QStringList{program} + arguments, Kept};
#endif
}

void prepareChildIn(int workFolderFd, Leader leader, qint64 parent)
{
#ifdef Q_OS_UNIX
    if (workFolderFd >= 0 && ::fchdir(workFolderFd) != 0)
        ::_exit(127);
#else
    Q_UNUSED(workFolderFd)
#endif
#ifdef Q_OS_LINUX
    if (leader == Kept) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != pid_t(parent))
            ::_exit(127); // the starting thread is gone already
        return;
    }
#else
    Q_UNUSED(leader)
#endif
    Q_UNUSED(parent)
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
#ifdef Q_OS_LINUX
            // Not ended with the thread that started it: the helper serves
            // every thread of the process, and leaves when its socket
            // closes, which the end of this process closes too.
            ::prctl(PR_SET_PDEATHSIG, 0);
#endif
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
