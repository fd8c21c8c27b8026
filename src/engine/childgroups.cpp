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
    // Set once the process is ending: no child is started any more, so none
    // can appear after the groups were ended.
    bool ending = false;
};

RunningGroups& runningGroups()
{
    static RunningGroups* r = new RunningGroups;
    return *r;
}

void killGroup(qint64 group)
{
#ifdef Q_OS_UNIX
    ::kill(pid_t(-group), SIGKILL);
#else
    Q_UNUSED(group)
#endif
}

struct ExitSweeper
{
    ~ExitSweeper()
    {
        RunningGroups& r = runningGroups();
        QMutexLocker lock(&r.mutex);
        for (qint64 group : qAsConst(r.groups))
            killGroup(group);
        r.groups.clear();
        r.ending = true;
    }
} exitSweeper;

} // namespace

void prepareChild()
{
#ifdef Q_OS_UNIX
    ::setpgid(0, 0);
#endif
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
}

bool startNoted(const std::function<qint64()>& start)
{
    RunningGroups& r = runningGroups();
    QMutexLocker lock(&r.mutex);
    if (r.ending)
        return false;
    // The child is its own group's leader from its first instruction.
    const qint64 group = start();
    if (group > 0)
        r.groups.insert(group);
    return true;
}

void endGroup(qint64 group)
{
    if (group <= 0)
        return;
    RunningGroups& r = runningGroups();
    QMutexLocker lock(&r.mutex);
    // Not there when the process is ending and it was ended already.
    if (r.groups.remove(group))
        killGroup(group);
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
