/*
 * Measures the processes below this one from snapshots of /proc. Each snapshot maps process ids to
 * parent and CPU time, and the tree is rebuilt from the parent ids and walked down from this
 * process. CPU marks pair such a snapshot with the kernel's totals for reaped children, and the
 * sampler repeats the walk on its own thread. The sampler's peaks are plain fields written by that
 * thread, so read them after stop() has joined it.
 */
#include "processtree.h"

#include <QDir>
#include <QFile>
#include <QMultiHash>
#include <QSet>

#include <sys/resource.h>
#include <unistd.h>

namespace bench {

namespace {

struct Stat
{
    qint64 parent = 0;
    double cpu = 0;
};

bool readStat(qint64 pid, Stat* stat)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = file.readAll();
    // The process name stands in parentheses and may itself hold spaces or parentheses, so
    // splitting starts after the last one.
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return false;
    // After the name: state (3), ppid (4), ..., utime (14), stime (15).
    const QList<QByteArray> f = line.mid(close + 2).split(' ');
    // f starts at field 3, so f.at(11) and f.at(12) are fields 14 and 15, and 13 entries are
    // needed. Zombies are left out.
    if (f.size() < 13 || f.at(0) == "Z")
        return false;
    static const double tick = double(::sysconf(_SC_CLK_TCK));
    stat->parent = f.at(1).toLongLong();
    stat->cpu = (f.at(11).toLongLong() + f.at(12).toLongLong()) / tick;
    return true;
}

QHash<qint64, Stat> allStats()
{
    QHash<qint64, Stat> stats;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        Stat s;
        if (ok && readStat(pid, &s))
            stats.insert(pid, s);
    }
    return stats;
}

// Walks the tree with a stack, working on one snapshot so that parents and children belong
// together. This process itself is not in the result.
QList<qint64> descendantsOf(const QHash<qint64, Stat>& stats)
{
    QMultiHash<qint64, qint64> children;
    for (auto it = stats.cbegin(); it != stats.cend(); ++it)
        children.insert(it.value().parent, it.key());
    QList<qint64> found;
    QList<qint64> todo{qint64(::getpid())};
    while (!todo.isEmpty()) {
        const qint64 p = todo.takeLast();
        const QList<qint64> kids = children.values(p);
        found += kids;
        todo += kids;
    }
    return found;
}

// Gives 0 when the file cannot be opened or has no such line, so a process that ends during a
// sample adds nothing to the sum.
qint64 statusField(qint64 pid, const char* file, const QByteArray& name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

double rusageSeconds(int who)
{
    struct rusage u = {};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

} // namespace

QList<qint64> descendants()
{
    return descendantsOf(allStats());
}

QHash<qint64, double> descendantsCpu()
{
    const QHash<qint64, Stat> stats = allStats();
    QHash<qint64, double> cpu;
    for (qint64 pid : descendantsOf(stats))
        cpu.insert(pid, stats.value(pid).cpu);
    return cpu;
}

CpuMark cpuMark()
{
    CpuMark mark;
    mark.live = descendantsCpu();
    mark.reaped = rusageSeconds(RUSAGE_CHILDREN);
    mark.self = rusageSeconds(RUSAGE_SELF);
    return mark;
}

// For example, a child with 2 s at a that ends with 5 s and is reaped counts 5 - 2 = 3. One still
// alive that goes from 1 s to 4 s adds 3, and one started after a adds its whole time.
double descendantsCpuBetween(const CpuMark& a, const CpuMark& b)
{
    // A child reaped in between counts whole through RUSAGE_CHILDREN; what
    // it had used before a is taken off again.
    double cpu = b.reaped - a.reaped;
    for (auto it = a.live.cbegin(); it != a.live.cend(); ++it) {
        if (!b.live.contains(it.key()))
            cpu -= it.value();
    }
    for (auto it = b.live.cbegin(); it != b.live.cend(); ++it)
        cpu += it.value() - a.live.value(it.key(), 0.0);
    return cpu;
}

ProcessTreeSampler::ProcessTreeSampler(int intervalMs)
    : intervalMs(intervalMs)
{
}

ProcessTreeSampler::~ProcessTreeSampler()
{
    stop();
}

void ProcessTreeSampler::sample()
{
    qint64 rss = 0;
    qint64 pss = 0;
    const QHash<qint64, Stat> stats = allStats();
    // Built from every process in the snapshot: a descendant whose id is nobody's parent is a
    // leaf.
    QSet<qint64> parents;
    for (const Stat& st : stats)
        parents.insert(st.parent);
    int leaves = 0;
    for (qint64 pid : descendantsOf(stats)) {
        if (leftOut.contains(pid))
            continue;
        rss += statusField(pid, "status", "VmRSS:");
        pss += statusField(pid, "smaps_rollup", "Pss:");
        leaves += parents.contains(pid) ? 0 : 1;
    }
    rssPeak = qMax(rssPeak, rss);
    pssPeak = qMax(pssPeak, pss);
    leavesPeak = qMax(leavesPeak, leaves);
}

void ProcessTreeSampler::start(bool onlyNew)
{
    // A run still going must be joined first, since assigning to a joinable std::thread ends the
    // program. It also leaves the fields below free to reset before the new thread uses them.
    stop();
    leftOut = onlyNew ? descendants() : QList<qint64>();
    rssPeak = 0;
    pssPeak = 0;
    leavesPeak = 0;
    samplerCpu = 0;
    running = true;
    worker = std::thread([this] {
        while (running) {
            sample();
            ::usleep(useconds_t(intervalMs) * 1000);
        }
        // One more sample after the flag drops, so that even a run stopped at once has a sample.
        sample();
        // RUSAGE_THREAD means the calling thread, so this must be read here and not in stop().
        samplerCpu = rusageSeconds(RUSAGE_THREAD);
    });
}

void ProcessTreeSampler::stop()
{
    if (!worker.joinable())
        return;
    running = false;
    worker.join();
}

} // namespace bench
