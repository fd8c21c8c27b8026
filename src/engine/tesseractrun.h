#pragma once

#include <QAtomicInt>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace lumaread {

// Running Tesseract children: the command line, the environment, a process
// group per child, a time limit, cancelling, and what the child said when
// it failed. Nothing here reads results; the caller judges a run by the file
// it wrote.
namespace tesseractrun {

// A dense full-HD page (1,094 words) takes one single-threaded Tesseract
// 2.3 s here and 4.3 to 4.9 s on a loaded machine of this kind; read in
// slices side by side 0.7 s. On a machine of two cores (one child at a
// time) four times slower, with small text scaled up (half as long again),
// it takes about 15 s. A child that has not ended after four times that
// hangs, and the user is told so instead of waiting on.
constexpr int kTimeLimitMs = 60000;

// The arguments of one run on imagePath, writing outputBase + ".tsv".
QStringList arguments(const QString& imagePath, const QString& outputBase,
                      const QStringList& languages);

struct Outcome
{
    enum Status {
        Finished,      // ended by itself; see exitCode
        FailedToStart, // the program could not be started
        Crashed,       // ended by a signal
        TimedOut,      // ended by us at the time limit
        Cancelled,     // ended by us on request
        NotRun,        // not started: another child failed first
    };
    Status status = NotRun;
    int exitCode = -1;
    // The most telling line Tesseract wrote to its error stream (or our own
    // description when it said nothing useful); empty for a clean run.
    QString errorLine;
    // When the child was started: its result must be younger.
    QDateTime started;

    bool succeeded() const { return status == Finished && exitCode == 0; }
};

// Runs program once per argument list, at most maxParallel children at a
// time, and waits until all have ended. Each child runs in a process group
// of its own, with one OpenMP thread, its standard output discarded and its
// error stream kept; whenever a child ends, its whole group is ended, so
// nothing it started outlives it. When cancelled becomes non-zero, the time
// limit passes or a child fails, every running child is ended at once and
// the children not yet started are not run. Callable from any thread.
QList<Outcome> runAll(const QString& program, const QList<QStringList>& argumentLists,
                      int maxParallel, int timeLimitMs, const QAtomicInt* cancelled);

// The line of Tesseract's error output that says why a run failed: a
// language that did not load, else the first error, else the last line that
// is not one of its routine notes. Empty when there is none.
QString tellingErrorLine(const QByteArray& errorOutput);

// Whether Tesseract's error output reports a language it could not load
// (it then goes on with the others and exits 0).
bool reportsMissingLanguage(const QByteArray& errorOutput);

} // namespace tesseractrun

} // namespace lumaread
