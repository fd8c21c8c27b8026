// Time the host's user-interface thread spends inside attach, and the longest
// stall of its event loop while a recognition runs: the thread must never
// wait for Tesseract.
#include "benchsupport.h"
#include "reportrecorder.h"
#include "samples.h"
#include "stallwatch.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QPixmapCache>
#include <QPoint>
#include <QTemporaryFile>
#include <QWidget>

#include <cstdio>

namespace {

double attachMs(QWidget* layer, QWidget* host, const QString& path)
{
    const qint64 t0 = bench::nowNs();
    QMetaObject::invokeMethod(layer, "attach", Qt::DirectConnection, Q_ARG(QWidget*, host),
                              Q_ARG(QString, path), Q_ARG(QPoint, QPoint(0, 0)));
    return (bench::nowNs() - t0) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    bench::initEnvironment();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int reps = bench::intOption(args, QStringLiteral("--reps"), "BENCH_REPS", 7);
    const QString tmp = bench::usePrivateTempDir(QStringLiteral("uithread"));

    QWidget* layer = bench::requireLayer();
    ReportRecorder recorder(layer);
    QWidget host;
    host.resize(1920, 1080);
    host.show();

    const QString source = tmp + QStringLiteral("/fullhd.png");
    bench::savePng(bench::fullHdPage(2), source);

    Samples newAttach, sameAttach, stall, loadPng, savePng;
    StallWatch watch;
    int fileNumber = 0;
    int missing = 0;
    int unexpected = 0;
    // One more round than measured: the first attach also builds the
    // module's pipeline and warms the caches.
    for (int i = 0; i <= reps; ++i) {
        const QString path = tmp + QStringLiteral("/pic-%1.png").arg(++fileNumber);
        QFile::copy(source, path);
        const int before = recorder.count();
        const double t = attachMs(layer, &host, path);
        watch.start();
        if (!recorder.waitForCount(before + 1))
            ++missing;
        watch.stop();
        if (i > 0) {
            newAttach.add(t);
            stall.add(watch.longestMs());
        }
        // The same unchanged picture again: served from the pixmap cache,
        // joined to the finished result, no recognition and no report.
        for (int j = 0; j < 5; ++j) {
            const int count = recorder.count();
            const double same = attachMs(layer, &host, path);
            QCoreApplication::processEvents();
            if (recorder.count() != count)
                ++unexpected;
            if (i > 0)
                sameAttach.add(same);
        }
        QFile::remove(path);
    }

    // What a new attach is made of, done here the same way: decoding the
    // file and writing the PNG copy.
    for (int i = 0; i < reps; ++i) {
        const QString path = tmp + QStringLiteral("/part-%1.png").arg(i);
        QFile::copy(source, path);
        qint64 t0 = bench::nowNs();
        const QPixmap pixmap(path);
        loadPng.add((bench::nowNs() - t0) / 1e6);
        QTemporaryFile copy(tmp + QStringLiteral("/part"));
        copy.open();
        t0 = bench::nowNs();
        pixmap.save(&copy, "PNG", -1);
        savePng.add((bench::nowNs() - t0) / 1e6);
        QFile::remove(path);
        QPixmapCache::clear();
    }

    printFigure(QStringLiteral("uithread_attach_new_fullhd"), newAttach, QStringLiteral("ms"),
                QStringLiteral("p95=%1").arg(newAttach.percentile(95), 0, 'f', 2));
    printFigure(QStringLiteral("uithread_attach_same_fullhd"), sameAttach, QStringLiteral("ms"),
                QStringLiteral("p95=%1").arg(sameAttach.percentile(95), 0, 'f', 3));
    printFigure(QStringLiteral("uithread_longest_stall_during_recognition"), stall,
                QStringLiteral("ms"),
                QStringLiteral("limit=16 %1").arg(stall.max() < 16 ? QStringLiteral("ok")
                                                                   : QStringLiteral("OVER")));
    printFigure(QStringLiteral("uithread_part_decode_fullhd_png"), loadPng, QStringLiteral("ms"));
    printFigure(QStringLiteral("uithread_part_encode_fullhd_png"), savePng, QStringLiteral("ms"));
    if (missing)
        printNote(QStringLiteral("%1 recognitions did not report").arg(missing));
    if (unexpected)
        printNote(QStringLiteral("%1 re-attaches of the same picture reported").arg(unexpected));
    return missing || unexpected ? 1 : 0;
}
