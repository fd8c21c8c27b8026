// Resident memory of a host without a viewer window across many attaches of
// different pictures: after the first few it must stay flat.
#include "benchsupport.h"
#include "reportrecorder.h"
#include "samples.h"
#include "session.h"

#include <QApplication>
#include <QFile>
#include <QPoint>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    bench::Session session(argc, argv, QStringLiteral("memory"));
    const QStringList& args = session.args();
    const int attaches = bench::intOption(args, QStringLiteral("--attaches"), "BENCH_ATTACHES", 200);
    const int batch = 20;
    const QString& tmp = session.tmp();

    QWidget* layer = session.layer();
    ReportRecorder& recorder = session.recorder();
    // Never shown: a host without a viewer window.
    QWidget& host = session.host(QSize(400, 100), false);

    // Large enough (half a megabyte each as pixmaps) that the 10 MB pixmap
    // cache, which holds every attached picture for a while, is full after
    // the first batch: growth after that is the module's own.
    QStringList paths;
    for (int i = 0; i < attaches; ++i) {
        const QString path = tmp + QStringLiteral("/small-%1.png").arg(i);
        bench::savePng(bench::smallTextPicture(i, 480, 270), path);
        paths.append(path);
    }

    Samples rssAfterBatch, recognitionMs;
    qint64 rssAfterFirst = 0;
    qint64 hwmAfterFirst = 0;
    int missing = 0;
    for (int i = 0; i < attaches; ++i) {
        const int before = recorder.count();
        const qint64 t0 = bench::nowNs();
        QMetaObject::invokeMethod(layer, "attach", Qt::DirectConnection, Q_ARG(QWidget*, &host),
                                  Q_ARG(QString, paths.at(i)), Q_ARG(QPoint, QPoint(0, 0)));
        if (recorder.waitForCount(before + 1))
            recognitionMs.add((recorder.reports().at(before).ns - t0) / 1e6);
        else
            ++missing;
        if ((i + 1) % batch == 0) {
            QCoreApplication::processEvents();
            const qint64 rss = bench::vmRssKb();
            const qint64 hwm = bench::vmHwmKb();
            rssAfterBatch.add(rss / 1024.0);
            if (i + 1 == batch) {
                rssAfterFirst = rss;
                hwmAfterFirst = hwm;
            }
            printNote(QStringLiteral("after %1 attaches: VmRSS %2 kB, VmHWM %3 kB, %4 threads, %5 fds")
                          .arg(i + 1)
                          .arg(rss)
                          .arg(hwm)
                          .arg(bench::threadCount())
                          .arg(bench::openFdCount()));
        }
        recorder.clear();
    }
    const qint64 rssGrowth = bench::vmRssKb() - rssAfterFirst;
    const qint64 hwmGrowth = bench::vmHwmKb() - hwmAfterFirst;
    // Flat: no more than 2 MB over the level reached after the first batch.
    const qint64 flatKb = 2048;
    printFigure(QStringLiteral("memory_vmrss_after_each_batch_of_%1").arg(batch), rssAfterBatch,
                QStringLiteral("MB"));
    printValue(QStringLiteral("memory_vmhwm_after_%1_attaches").arg(attaches),
               bench::vmHwmKb() / 1024.0, QStringLiteral("MB"));
    printValue(QStringLiteral("memory_vmrss_growth_after_first_batch"), rssGrowth / 1024.0,
               QStringLiteral("MB"),
               rssGrowth <= flatKb ? QStringLiteral("flat") : QStringLiteral("GROWS"));
    printValue(QStringLiteral("memory_vmhwm_growth_after_first_batch"), hwmGrowth / 1024.0,
               QStringLiteral("MB"),
               hwmGrowth <= flatKb ? QStringLiteral("flat") : QStringLiteral("GROWS"));
    printFigure(QStringLiteral("memory_480x270_attach_to_report"), recognitionMs,
                QStringLiteral("ms"));
    for (const QString& path : qAsConst(paths))
        QFile::remove(path);
    if (missing)
        printNote(QStringLiteral("%1 recognitions did not report").arg(missing));
    return missing ? 1 : 0;
}
