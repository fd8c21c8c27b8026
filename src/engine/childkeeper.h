#pragma once

// The keeper of a run: a process that starts the run's program below itself
// as a child subreaper (PR_SET_CHILD_SUBREAPER), so that whatever the
// program starts stays below it, also after setsid or a double fork, and
// that ends all of it when the run ends. Used in two ways: in the child that
// QProcess forks, before exec (Qt 5, see childgroups::prepareKeptChild), and
// as the lumaread-keeper program (src/keeper), where the child's set-up runs
// with vfork semantics and nothing can stay behind in it (Qt 6).
//
// Plain POSIX with no Qt: the keeper program builds this file as well, and
// everything here runs between fork and exec, where only system calls are
// allowed. Linux only; elsewhere there is nothing here.

#ifdef __linux__
#include <csignal>
#include <sys/types.h>

namespace lumaread {

namespace childkeeper {

// The signals that tell the keeper to end its run; SIGCHLD besides.
void waitSignals(sigset_t* set);

// Makes this process the keeper and forks the run: in the run (the return
// value is 0) a process group of its own, death with the keeper, and the
// signal mask of before; in the keeper the run's process id (or -1 when
// the fork failed), with waitSet (see waitSignals) blocked.
pid_t startRun(sigset_t* waitSet);

// The keeper's life once the run is started: closes every descriptor from
// firstToClose on (the keeper holds none of the run's pipes), waits for the
// run to end or for a signal of waitSet to end it, then kills the run's
// group and every process left below the keeper, waits for all of them
// and exits as the run did: with its exit code, or killed by the same
// signal.
[[noreturn]] void keepRun(pid_t run, const sigset_t& waitSet, int firstToClose);

} // namespace childkeeper

} // namespace lumaread
#endif
