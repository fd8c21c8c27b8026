#pragma once

#include <QHash>
#include <QList>

#include <atomic>
#include <thread>

// This process's descendants as /proc shows them, their CPU time, and the
// peak of their memory summed: what all the processes of a recognition
// cost, also those that outlive it (a warm recogniser and its workers).
namespace bench {

// The live (not yet reaped) descendants of this process.
QList<qint64> descendants();

// User + system CPU seconds of each live descendant, by process id.
QHash<qint64, double> descendantsCpu();

// CPU seconds spent by this process's descendants between two
// descendantsCpu() snapshots, those that ended and were waited for in
// between included (through RUSAGE_CHILDREN, taken beside each snapshot).
struct CpuMark
{
    QHash<qint64, double> live;
    double reaped = 0; // RUSAGE_CHILDREN
    double self = 0;   // RUSAGE_SELF
};
CpuMark cpuMark();
// Descendants' CPU from a to b.
double descendantsCpuBetween(const CpuMark& a, const CpuMark& b);

// Samples, every intervalMs on a thread of its own, the resident (RSS) and
// proportional (PSS: shared pages split among the processes that share
// them) memory summed over this process's descendants, and keeps the
// peaks. The sampling thread's own CPU is kept apart (samplerCpuSeconds).
class ProcessTreeSampler
{
public:
    explicit ProcessTreeSampler(int intervalMs = 10);
    ~ProcessTreeSampler();
    // onlyNew: leave out the descendants alive now (a warm recogniser that
    // waits while the bare program runs).
    void start(bool onlyNew = false);
    void stop();
    qint64 peakRssKb() const { return rssPeak; }
    qint64 peakPssKb() const { return pssPeak; }
    // The most descendants at once that had no children of their own: the
    // processes that read (a warm recogniser's workers, or the tesseract
    // runs below their keepers), the waiting recogniser itself before its
    // first worker.
    int peakLeaves() const { return leavesPeak; }
    double samplerCpuSeconds() const { return samplerCpu; }

private:
    void sample();
    int intervalMs;
    std::atomic<bool> running{false};
    std::thread worker;
    QList<qint64> leftOut;
    qint64 rssPeak = 0;
    qint64 pssPeak = 0;
    int leavesPeak = 0;
    double samplerCpu = 0;
};

} // namespace bench
