#pragma once

#include <QByteArray>

namespace lumaread {

// How many recognisers one recognition runs side by side: one per core this
// process may use, less one for the host. The cores are those of the
// process's CPU affinity mask (sched_getaffinity; taskset, cpusets) and of
// a cgroup v2 CPU quota (cpu.max of its cgroup and every cgroup above it)
// when there is one: QThread::idealThreadCount() counts every CPU of the
// machine and starts a child per CPU under `taskset -c 0-1` too.
namespace recognizercount {

// The count for a process that may use affinityCpus CPUs under a quota of
// quotaCpus CPUs (0: no quota). One core is left to the host, except on
// two cores or fewer, where the host's thread only waits while Tesseract
// reads, and leaving a core idle would double the time of a large picture.
int countFor(int affinityCpus, double quotaCpus);

// The CPUs a cgroup v2 cpu.max line ("QUOTA PERIOD", or "max PERIOD")
// allows: QUOTA / PERIOD; 0 for "max" and for a line that is not one.
double quotaCpus(const QByteArray& cpuMax);

// The CPUs of this thread's affinity mask (what a child started from it
// inherits); the machine's count when the mask cannot be read.
int affinityCpus();

// The smallest quota of this process's cgroup and its ancestors, in CPUs;
// 0 when there is none (or no cgroup v2).
double cgroupQuotaCpus();

// countFor(affinityCpus(), cgroupQuotaCpus()).
int count();

// How many pieces a large panel may be cut into for that many recognisers.
// Pieces handed out largest first as recognisers free up keep them all busy
// only when there are more pieces than recognisers: on two cores, a dense
// full-HD page of 12 px type cut in two took 0.95x a bare run where 14
// pieces took 0.48x (bench_warm, cpus 0-1). Three per recogniser, and never
// more than the 14 that one piece per recogniser gives on 15 cores, where
// the slicing was measured.
int pieceBudget(int recognizers);

} // namespace recognizercount

} // namespace lumaread
