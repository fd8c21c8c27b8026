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
// end). Callable from any thread.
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
bool startNoted(const std::function<qint64()>& start);

// Kills every process of group (SIGKILL) and forgets it. Nothing happens
// when the group was ended already (at exit).
void endGroup(qint64 group);

// Starts program with arguments in a process group of its own (noted as
// running), with socketFd as its standard input and output, its error output
// discarded, and this process's environment plus extraEnvironment
// ("NAME=value" entries). Returns the child's process id; 0, with the reason
// in error, when it could not be started (also when the program cannot be
// executed). The caller ends it with endGroup() and reaps it with reap().
qint64 startWithSocket(const QString& program, const QStringList& arguments,
                       const QStringList& extraEnvironment, int socketFd, QString* error);

// Waits for the ended child pid and returns how it ended: the exit code,
// or -signal when a signal ended it.
int reap(qint64 pid);

} // namespace childgroups

} // namespace lumaread
