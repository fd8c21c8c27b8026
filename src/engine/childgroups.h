#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace lumaread {

// The one place that starts and ends the processes recognitions run: the
// Tesseract program (through QProcess) and the warm recogniser helper
// (started here directly, since it outlives the thread that started it).
// Every child runs in a process group of its own, noted here while it
// runs, so that ending the group ends whatever the child started, and so
// that every group still running is ended when the process ends or the
// module is unloaded (a host that leaves through exit() never lets a run
// end). A run of the tesseract program is led by a keeper (see
// prepareKeptChild), so that also what leaves its group ends with it.
// Callable from any thread.
namespace childgroups {

// Runs in a child between fork and exec: a process group of its own, and,
// on Linux, death with the thread that started it, so that a host that
// crashes does not leave it running. Async-signal-safe.
void prepareChild();

// Calls start (which starts a child that is the leader of its own group and
// returns its process id, or 0 when it did not start) and notes the group
// as running, in one step against the end of the process: a child either is
// started before the groups are ended at exit, and ended with them, or not
// at all. False, without calling start, when the process is ending.
enum Leader {
    Plain, // the child itself (prepareChild)
    Kept,  // a keeper (prepareKeptChild)
};
bool startNoted(const std::function<qint64()>& start, Leader leader = Plain);

// Runs in a child between fork and exec, in place of prepareChild: works in
// the folder of workFolderFd (a descriptor; -1 to stay), and, on Linux,
// makes the child a keeper: a child subreaper (PR_SET_CHILD_SUBREAPER) that
// forks once more and lets that second child return to exec the program
// (it dies with the keeper), while the keeper itself waits. Whatever the
// program starts stays below the keeper, also after setsid or a double
// fork. When the program ends, or the keeper is told to end it (SIGTERM,
// SIGINT, SIGHUP, and SIGTERM also when the thread that started it dies),
// the keeper kills the program's group and every process left below it,
// waits for all of them and exits as the program did. parent is
// currentProcess() of the starting process. Async-signal-safe: the keeper
// makes nothing but system calls.
void prepareKeptChild(int workFolderFd, qint64 parent);

// What QProcess is to start for a run of program with arguments, and what
// leads the run's group. Where the child's set-up can make the keeper
// (prepareKeptChild: Qt 5 on Linux), program itself, Kept. Where it cannot
// (Qt 6 runs a child's set-up with vfork semantics, the parent suspended
// and its memory shared until exec), the keeper program beside the module
// (lumaread-keeper, doing the same in a process of its own) with program
// and arguments as its arguments, Kept; without the keeper program, or
// when program is no file that can be run (so that the caller's "cannot
// start" names it as before), program itself, Plain.
struct Start
{
    QString program;
    QStringList arguments;
    Leader leader = Plain;
};
Start keptStart(const QString& program, const QStringList& arguments);

// The set-up of a child started as keptStart said where the set-up cannot
// make the keeper: prepareChild in the folder of workFolderFd (-1 to stay);
// for the keeper program (leader Kept) the same, but told to end (SIGTERM)
// rather than killed when the thread that started it dies, so that it ends
// what is below it. parent is currentProcess() of the starting process.
// Async-signal-safe, and safe with vfork semantics: it only makes system
// calls that change the child alone.
void prepareChildIn(int workFolderFd, Leader leader, qint64 parent);

// This process's id (read before fork, for prepareKeptChild).
qint64 currentProcess();

// Ends group and forgets it: a keeper's group by telling the keeper to end
// everything below it (SIGTERM), any other by killing every process in it
// (SIGKILL). When leaderEnded (the child was reaped), a keeper's group is
// only forgotten: the keeper ended everything before it exited, and its pid
// may be another process's by now; any other group is killed, so that what
// the child left in it goes too. Nothing happens when the group was ended
// already (at exit).
void endGroup(qint64 group, bool leaderEnded = false);

// Starts program with arguments in a process group of its own (noted as
// running), with socketFd as its standard input and output, its error output
// discarded, and this process's environment plus extraEnvironment
// ("NAME=value" entries). Unlike prepareChild's children it outlives the
// thread that started it (it serves the whole process): it is to leave by
// itself when its socket closes. Returns the child's process id; 0, with the reason
// in error, when it could not be started (also when the program cannot be
// executed). The caller ends it with endGroup() and reaps it with reap().
qint64 startWithSocket(const QString& program, const QStringList& arguments,
                       const QStringList& extraEnvironment, int socketFd, QString* error);

// Waits for the ended child pid and returns how it ended: the exit code,
// or -signal when a signal ended it.
int reap(qint64 pid);

} // namespace childgroups

} // namespace lumaread
