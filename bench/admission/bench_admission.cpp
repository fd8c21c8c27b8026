// Attaching a picture that is far too large, as a host does: the time the
// host's thread spends inside attach, and the memory it takes on top of what
// the process held, for small files that decode to gigabytes. The layer
// must read their size from the header and turn them away ("toolarge")
// without decoding them: PNG bombs, and top-down BMPs (24-bit and RLE),
// whose size Qt 5's reader does not tell. A vector picture that takes
// minutes to render is turned away ("notsupport") without being rendered.
#include "benchsupport.h"
#include "bombs.h"
#include "reportrecorder.h"
#include "samples.h"
#include "session.h"

#include <QApplication>
#include <QFile>
#include <QPoint>
#include <QWidget>

#include <cstdio>

namespace {

// What a host may spend on a picture it cannot use: well inside a frame of
// a viewer stepping through a folder, and no more memory than a few full-HD
// pictures take.
constexpr double kTargetMs = 100;
constexpr qint64 kTargetKb = 50 * 1024;

// The pictures whose header tells no size to Qt, or which only rendering
// would measure: a frame of a 60 Hz display.
constexpr double kHeaderlessTargetMs = 16;

struct Bomb
{
    QString name;
    QByteArray bytes;
    QString suffix;
    QString reason;
    double targetMs;
};

QString verdict(bool ok)
{
    return ok ? QStringLiteral("ok") : QStringLiteral("OVER");
}

} // namespace

int main(int argc, char** argv)
{
    bench::Session session(argc, argv, QStringLiteral("admission"));
    const int reps = session.reps(7);
    const QString& tmp = session.tmp();

    QWidget* layer = session.layer();
    ReportRecorder& recorder = session.recorder();
    QWidget& host = session.host(QSize(800, 600));

    // A first attach of a small picture builds what every later attach
    // finds ready, so that it is not counted against the first bomb.
    const QString warmUp = tmp + QStringLiteral("/warm-up.png");
    bench::savePng(bench::smallTextPicture(0, 200, 40), warmUp);
    QMetaObject::invokeMethod(layer, "attach", Qt::DirectConnection, Q_ARG(QWidget*, &host),
                              Q_ARG(QString, warmUp), Q_ARG(QPoint, QPoint(0, 0)));
    recorder.waitForCount(1);
    QMetaObject::invokeMethod(layer, "detach", Qt::DirectConnection);
    QCoreApplication::processEvents();

    const bool peakPerAttach = bench::resetVmHwm();
    if (!peakPerAttach)
        printNote(QStringLiteral("VmHWM cannot be reset here: the peak of the first attach only"));

    const QList<Bomb> bombs{
        {QStringLiteral("png_1bit_40000x40000"), bench::pngBomb(40000, 40000, 1, 0), QStringLiteral("png"),
         QStringLiteral("toolarge"), kTargetMs},
        {QStringLiteral("png_16bit_12000x12000"), bench::pngBomb(12000, 12000, 16, 2), QStringLiteral("png"),
         QStringLiteral("toolarge"), kTargetMs},
        {QStringLiteral("bmp_topdown_16000x16000"), bench::topDownBmpBomb(16000, 16000, false),
         QStringLiteral("bmp"), QStringLiteral("toolarge"), kHeaderlessTargetMs},
        {QStringLiteral("bmp_topdown_rle8_16000x16000"), bench::topDownBmpBomb(16000, 16000, true),
         QStringLiteral("bmp"), QStringLiteral("toolarge"), kHeaderlessTargetMs},
        {QStringLiteral("svg_3000_paths"), bench::heavySvg(3000, 200), QStringLiteral("svg"),
         QStringLiteral("notsupport"), kHeaderlessTargetMs},
    };
    int wrongReports = 0;
    int fileNumber = 0;
    for (const Bomb& bomb : bombs) {
        printNote(QStringLiteral("%1: a file of %2 bytes").arg(bomb.name).arg(bomb.bytes.size()));
        Samples attachMs, extraKb;
        for (int i = 0; i < reps; ++i) {
            // A new file each time: the layer never takes it for one it knows.
            const QString path = tmp + QStringLiteral("/bomb-%1.%2").arg(++fileNumber).arg(bomb.suffix);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bomb.bytes) != bomb.bytes.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 2;
            }
            file.close();

            const int before = recorder.count();
            if (peakPerAttach)
                bench::resetVmHwm();
            const qint64 peakBefore = bench::vmHwmKb();
            const qint64 t0 = bench::nowNs();
            QMetaObject::invokeMethod(layer, "attach", Qt::DirectConnection, Q_ARG(QWidget*, &host),
                                      Q_ARG(QString, path), Q_ARG(QPoint, QPoint(0, 0)));
            const qint64 t1 = bench::nowNs();
            const qint64 peakAfter = bench::vmHwmKb();
            attachMs.add((t1 - t0) / 1e6);
            if (peakPerAttach || i == 0)
                extraKb.add(double(peakAfter - peakBefore));

            // The rejection is reported from within attach.
            const bool oneReport = recorder.count() == before + 1;
            const QVariantMap report = oneReport ? recorder.reports().last().map : QVariantMap();
            if (!oneReport || report.value(QStringLiteral("reason")).toString() != bomb.reason) {
                ++wrongReports;
                printNote(QStringLiteral("%1: attach %2 reported %3 times, reason \"%4\"")
                              .arg(bomb.name)
                              .arg(i + 1)
                              .arg(recorder.count() - before)
                              .arg(report.value(QStringLiteral("reason")).toString()));
            }
            QMetaObject::invokeMethod(layer, "detach", Qt::DirectConnection);
            QCoreApplication::processEvents();
            QFile::remove(path);
        }
        const bool fast = attachMs.max() < bomb.targetMs;
        const bool small = extraKb.max() < kTargetKb;
        printFigure(QStringLiteral("admission_%1_attach").arg(bomb.name), attachMs, QStringLiteral("ms"),
                    QStringLiteral("goal<%1 (max) %2").arg(bomb.targetMs).arg(verdict(fast)));
        printFigure(QStringLiteral("admission_%1_extra_peak").arg(bomb.name), extraKb, QStringLiteral("kB"),
                    QStringLiteral("goal<%1 (max) %2").arg(kTargetKb).arg(verdict(small)));
    }
    printCount(QStringLiteral("admission_wrong_reports"), wrongReports, QStringLiteral("count"),
               QStringLiteral("goal=0"));
    return wrongReports ? 1 : 0;
}
