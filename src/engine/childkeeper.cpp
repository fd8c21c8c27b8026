/*
 * Forks a run, then stays as its parent until no child is left, and ends the way the run ended.
 * startRun blocks the signals of waitSignals before it forks, and keepRun needs them still
 * blocked, since it takes them one at a time with sigwaitinfo. Once the run is over or a signal
 * asks for its end, each wake-up kills and looks for orphans again, so nested processes go layer
 * by layer.
 */
#include "engine/childkeeper.h"

#ifdef __linux__
#include <cerrno>
#include <initializer_list>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumaread {

namespace childkeeper {

namespace {

// Kills every process whose parent is this one (processes left below a
// subreaper become its children).
void killAdoptedChildren()
{
    char path[64];
    char digits[24];
    int length = 0;
    // Digits come out lowest first (1234 gives 4, 3, 2, 1), so appendPid walks them backwards.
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
    // Kept outside the read loop, since a number may be split between two reads: 12 then 34 must
    // give 1234.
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

} // namespace

void waitSignals(sigset_t* set)
{
    ::sigemptyset(set);
    for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP})
        ::sigaddset(set, sig);
}

pid_t startRun(sigset_t* waitSet)
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    struct sigaction dfl = {};
    // An inherited SIG_IGN would let the kernel reap children itself, and waitpid would lose the
    // run's status.
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &dfl, nullptr);
    sigset_t previous;
    waitSignals(waitSet);
    ::sigprocmask(SIG_BLOCK, waitSet, &previous);
    const pid_t keeper = ::getpid();
    const pid_t run = ::fork();
    if (run == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the keeper died before prctl took effect, no death signal will come; the changed
        // parent shows it.
        if (::getppid() != keeper)
            ::_exit(127);
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        return 0;
    }
    // Set on both sides, so the group exists whichever process gets to run first.
    if (run > 0)
        ::setpgid(run, run);
    return run;
}

void keepRun(pid_t run, const sigset_t& waitSet, int firstToClose)
{
    closeFromDescriptor(firstToClose);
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
        // Pending SIGCHLDs merge into one, so a single wake-up may stand for several ended
        // children.
        while ((p = ::waitpid(-1, &st, WNOHANG)) > 0) {
            if (p == run) {
                status = st;
                runEnded = true;
            }
        }
        // No child is left; zero from waitpid means some still run.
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
    // Signals of waitSet are still blocked here, and a blocked one would stay pending instead of
    // killing the keeper.
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::kill(::getpid(), sig);
    ::_exit(128 + sig);
}

} // namespace childkeeper

} // namespace lumaread
#endif
