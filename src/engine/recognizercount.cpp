/*
 * Turns the CPUs this process may use into a number of recognisers, and a number of recognisers
 * into a number of pieces. count() reads the affinity mask and the tightest cgroup quota and hands
 * both to countFor(), which is plain arithmetic. A quota of 0 means no limit throughout, so
 * unreadable files simply drop out of the reckoning.
 */
#include "engine/recognizercount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QThread>

#include <cmath>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

namespace lumaread {

namespace recognizercount {

int countFor(int affinityCpus, double quotaCpus)
{
    // The 1e-9 taken off below keeps a rounding error just above 2 from being rounded up to 3.
    int cpus = qMax(1, affinityCpus);
    // A quota of 1.5 CPUs keeps two recognisers busy half the time each.
    if (quotaCpus > 0)
        cpus = qMin(cpus, qMax(1, int(std::ceil(quotaCpus - 1e-9))));
    // With 8 CPUs and a quota of 2.5, cpus is 3 here and the answer 2.
    return cpus <= 2 ? cpus : cpus - 1;
}

double quotaCpus(const QByteArray& cpuMax)
{
    const QList<QByteArray> fields = cpuMax.simplified().split(' ');
    if (fields.size() != 2 || fields.at(0) == "max")
        return 0;
    bool quotaOk = false;
    bool periodOk = false;
    const qint64 quota = fields.at(0).toLongLong(&quotaOk);
    const qint64 period = fields.at(1).toLongLong(&periodOk);
    if (!quotaOk || !periodOk || quota <= 0 || period <= 0)
        return 0;
    // "150000 100000" gives 1.5.
    return double(quota) / double(period);
}

int affinityCpus()
{
#ifdef Q_OS_LINUX
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return qMax(1, CPU_COUNT(&set));
#endif
    return qMax(1, QThread::idealThreadCount());
}

double cgroupQuotaCpus()
{
    // cgroup v2: one line "0::/path" names the process's cgroup.
    QFile self(QStringLiteral("/proc/self/cgroup"));
    if (!self.open(QIODevice::ReadOnly))
        return 0;
    QString path;
    const QList<QByteArray> lines = self.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // Lines of cgroup v1 hierarchies start with other numbers and are passed over.
        if (line.startsWith("0::"))
            path = QString::fromLocal8Bit(line.mid(3)).trimmed();
    }
    if (path.isEmpty())
        return 0;
    double smallest = 0;
    // Every cgroup up to the root may limit it.
    for (QString dir = QDir::cleanPath(QStringLiteral("/sys/fs/cgroup/") + path);
         dir.startsWith(QLatin1String("/sys/fs/cgroup")); dir = QFileInfo(dir).path()) {
        QFile cpuMax(dir + QStringLiteral("/cpu.max"));
        // A level without a readable cpu.max sets no limit, and the walk goes on upwards.
        if (cpuMax.open(QIODevice::ReadOnly)) {
            const double q = quotaCpus(cpuMax.readAll());
            if (q > 0 && (smallest == 0 || q < smallest))
                smallest = q;
        }
        if (dir == QLatin1String("/sys/fs/cgroup"))
            break;
    }
    return smallest;
}

int count()
{
    return countFor(affinityCpus(), cgroupQuotaCpus());
}

int pieceBudget(int recognizers)
{
    constexpr int kPiecesPerRecognizer = 3;
    constexpr int kMostPieces = 14;
    recognizers = qMax(1, recognizers);
    // 2 recognisers get 6 pieces, 5 get 14 instead of 15, and 20 get 20, so none is left without a
    // piece.
    return qMax(recognizers, qMin(kPiecesPerRecognizer * recognizers, kMostPieces));
}

} // namespace recognizercount

} // namespace lumaread
