// Time the host's user-interface thread spends inside attach, and the longest
// stall of its event loop while a recognition runs: the thread must never
// wait for Tesseract, and a picture the host has already loaded must not be
// paid for again.
#include "benchsupport.h"
#include "reportrecorder.h"
#include "samples.h"
#include "session.h"
#include "stallwatch.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QPixmapCache>
#include <QPoint>
#include <QWidget>

#include <cstdio>

namespace {

// A viewer of large pictures keeps several of them in the pixmap cache (its
// default of 10 MB holds one full-HD picture); with room for a few, whether
// the host's picture is in the cache depends only on this program.
constexpr int kPixmapCacheKb = 128 * 1024;
// The watch goes on this long after the report, so that the hand-over of
// the result and the repaint it asks for count too.
constexpr int kAfterReportMs = 100;

double attachMs(QWidget* layer, QWidget* host, const QString& path)
{
    const qint64 t0 = bench::nowNs();
    QMetaObject::invokeMethod(layer, "attach", Qt::DirectConnection, Q_ARG(QWidget*, host),
                              Q_ARG(QString, path), Q_ARG(QPoint, QPoint(0, 0)));
    return (bench::nowNs() - t0) / 1e6;
}

template <typename F>
double timeMs(F f)
{
    const qint64 t0 = bench::nowNs();
    f();
    return (bench::nowNs() - t0) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    bench::Session session(argc, argv, QStringLiteral("uithread"));
    const int reps = session.reps(7);
    const QString& tmp = session.tmp();
    QPixmapCache::setCacheLimit(kPixmapCacheKb);

    QWidget* layer = session.layer();
    ReportRecorder& recorder = session.recorder();
    QWidget& host = session.host(QSize(1920, 1080));

    const QString source = tmp + QStringLiteral("/fullhd.png");
    bench::savePng(bench::fullHdPage(2), source);

    Samples cachedAttach, uncachedAttach, sameAttach, stall;
    StallWatch watch;
    int fileNumber = 0;
    int missing = 0;
    int unexpected = 0;
    // A new picture (a fresh file, so neither the layer nor the cache knows
    // it), recognised to the end under the watch; then the same picture
    // again, which the layer joins to its finished result.
    auto attachNew = [&](bool inCache, bool measured) {
        const QString path = tmp + QStringLiteral("/pic-%1.png").arg(++fileNumber);
        QFile::copy(source, path);
        // As a viewer that shows the picture before it hands it over.
        QPixmap shown;
        if (inCache)
            shown = QPixmap(path);
        else
            QPixmapCache::clear();
        const int before = recorder.count();
        const double t = attachMs(layer, &host, path);
        watch.start();
        if (!recorder.waitForCount(before + 1))
            ++missing;
        bench::waitUntil([] { return false; }, kAfterReportMs);
        watch.stop();
        if (measured) {
            (inCache ? cachedAttach : uncachedAttach).add(t);
            stall.add(watch.longestMs());
        }
        for (int j = 0; j < 5; ++j) {
            const int count = recorder.count();
            const double same = attachMs(layer, &host, path);
            QCoreApplication::processEvents();
            if (recorder.count() != count)
                ++unexpected;
            if (measured)
                sameAttach.add(same);
        }
        QFile::remove(path);
    };
    // One more round than measured: the first attach also builds the
    // module's pipeline and warms the caches. The order alternates.
    for (int i = 0; i <= reps; ++i) {
        attachNew(i % 2 == 0, i > 0);
        attachNew(i % 2 != 0, i > 0);
    }

    // The parts a new attach may be made of, done here alone: decoding the
    // file, the copy the worker can take (a QImage), and writing the copy
    // for Tesseract as PNG (at the module's quality 80) or as BMP.
    Samples decodePng, toImage, encodePng, encodeBmp;
    for (int i = 0; i < reps; ++i) {
        QPixmapCache::clear();
        QPixmap pixmap;
        decodePng.add(timeMs([&] { pixmap = QPixmap(source); }));
        QImage image;
        toImage.add(timeMs([&] { image = pixmap.toImage(); }));
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        encodePng.add(timeMs([&] { pixmap.save(&png, "PNG", 80); }));
        QBuffer bmp;
        bmp.open(QIODevice::WriteOnly);
        encodeBmp.add(timeMs([&] { image.save(&bmp, "BMP"); }));
    }

    auto p95 = [](const Samples& s) {
        return QStringLiteral("p95=%1").arg(s.percentile(95), 0, 'f', 2);
    };
    printFigure(QStringLiteral("uithread_attach_new_cached_fullhd"), cachedAttach,
                QStringLiteral("ms"), p95(cachedAttach) + QStringLiteral(" goal<=16 (median)"));
    printFigure(QStringLiteral("uithread_attach_new_uncached_fullhd"), uncachedAttach,
                QStringLiteral("ms"), p95(uncachedAttach));
    printFigure(QStringLiteral("uithread_attach_same_fullhd"), sameAttach, QStringLiteral("ms"),
                QStringLiteral("p95=%1").arg(sameAttach.percentile(95), 0, 'f', 3));
    printFigure(QStringLiteral("uithread_longest_stall_during_recognition"), stall,
                QStringLiteral("ms"),
                QStringLiteral("goal<=16 (max) %1").arg(stall.max() <= 16 ? QStringLiteral("ok")
                                                                          : QStringLiteral("OVER")));
    printFigure(QStringLiteral("uithread_part_decode_fullhd_png"), decodePng, QStringLiteral("ms"));
    printFigure(QStringLiteral("uithread_part_toimage_fullhd"), toImage, QStringLiteral("ms"));
    printFigure(QStringLiteral("uithread_part_encode_fullhd_png"), encodePng, QStringLiteral("ms"),
                QStringLiteral("(quality 80)"));
    printFigure(QStringLiteral("uithread_part_encode_fullhd_bmp"), encodeBmp, QStringLiteral("ms"));
    if (missing)
        printNote(QStringLiteral("%1 recognitions did not report").arg(missing));
    if (unexpected)
        printNote(QStringLiteral("%1 re-attaches of the same picture reported").arg(unexpected));
    return missing || unexpected ? 1 : 0;
}
