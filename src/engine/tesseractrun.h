#pragma once

#include <QAtomicInt>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace lumaread {

// Running Tesseract children: the command line, the environment, a keeper
// per child that ends everything the child started, a time limit, a budget
// for what the children write, cancelling, and what a child said when it
// failed. A child writes its result (TSV) to its standard output, which is
// handed back; there is no result file anyone could link or plant.
namespace tesseractrun {

// A dense full-HD page (1,094 words) takes one single-threaded Tesseract
// 2.3 s here and 4.3 to 4.9 s on a loaded machine of this kind; read in
// slices side by side 0.7 s. On a machine of two cores (one child at a
// time) four times slower, with small text scaled up (half as long again),
// it takes about 15 s. A child that has not ended after four times that
// hangs, and the user is told so instead of waiting on.
constexpr int kTimeLimitMs = 60000;

// Why a recognition failed that did not end within timeLimitMs, whichever
// recogniser ran it: "Tesseract did not finish within 60 s".
QString timeLimitPassed(int timeLimitMs);

// The arguments of one run on the picture imageName (in the working
// folder), writing TSV to standard output. Measured on a dense full-HD
// page: as fast as a result file (3.5 +- 0.5 s against 3.9 +- 0.6 s on a
// loaded machine, the same bytes), and the result never touches the disk.
QStringList arguments(const QString& imageName, const QStringList& languages);

struct Outcome
{
    enum Status {
        Finished,      // ended by itself; see exitCode
        FailedToStart, // the program could not be started
        Crashed,       // ended by a signal
        TimedOut,      // ended by us at the time limit
        Cancelled,     // ended by us on request
        NotRun,        // not started: another child failed first
        OutputTooLarge, // ended by us: the children wrote more than the budget together
    };
    Status status = NotRun;
    int exitCode = -1;
    // The most telling line Tesseract wrote to its error stream (or our own
    // description when it said nothing useful); empty for a clean run.
    QString errorLine;
    // What the child wrote to its standard output (its result).
    QByteArray output;

    bool succeeded() const { return status == Finished && exitCode == 0; }
};

// How a set of runs is bounded.
struct Limits
{
    int timeLimitMs = kTimeLimitMs;
    // What all children together may write to standard output.
    qint64 maxOutputBytes = 0;
};

// Runs program once per argument list in the folder workFolderFd (a
// descriptor: the folder is never reached by its path), at most maxParallel
// children at a time, and waits until all have ended. Each child runs with
// one OpenMP thread, its standard output kept as its result and the end of
// its error stream kept for the reason of a failure.
//
// Each child is started by a keeper of its own, a second process made by
// the same fork: on Linux a child subreaper (PR_SET_CHILD_SUBREAPER), so
// everything the child starts stays below it, also after setsid or a double
// fork. Whenever the child ends, or the keeper is told to end it (SIGTERM,
// and also when the thread that started it dies), the keeper kills the
// child's process group and every process left below it, waits for all of
// them and then exits as the child did. Nothing a child started outlives
// its run.
//
// When cancelled becomes non-zero, the time limit passes, the output budget
// is exceeded or a child fails, every running child is ended at once and
// the children not yet started are not run. Callable from any thread.
QList<Outcome> runAll(const QString& program, const QList<QStringList>& argumentLists,
                      int workFolderFd, int maxParallel, const Limits& limits,
                      const QAtomicInt* cancelled);

// The line of Tesseract's error output that says why a run failed: a
// language that did not load, else the first error, else the last line that
// is not one of its routine notes. Empty when there is none.
QString tellingErrorLine(const QByteArray& errorOutput);

// Whether Tesseract's error output reports a language it could not load
// (it then goes on with the others and exits 0).
bool reportsMissingLanguage(const QByteArray& errorOutput);

} // namespace tesseractrun

} // namespace lumaread
