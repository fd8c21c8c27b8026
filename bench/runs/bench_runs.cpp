// What running Tesseract children costs and what bounds them. The start and
// end of one child through the module's runner (a keeper process, a child
// subreaper, per run) against a bare QProcess of the same program; and a
// Tesseract that floods: every piece of a full-HD page writes a 60 MB
// result, the module loaded as a host does: the time to the "ocrfail"
// report and the extra peak memory of the process.
#include "benchsupport.h"
#include "modulefolder.h"
#include "reportrecorder.h"
#include "samples.h"
#include "session.h"

#include "engine/tesseractrun.h"

#include <QApplication>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QWidget>

#include <cstdio>

namespace {

// The whole recognition's result budget is 8 MB; a flood is ended once over
// it, so the process holds little more than that, whatever the children
// write.
constexpr qint64 kFloodTargetKb = 500 * 1024;
constexpr int kFloodMiB = 60;

QString verdict(bool ok)
{
    return ok ? QStringLiteral("ok") : QStringLiteral("OVER");
}

} // namespace

int main(int argc, char** argv)
{
    bench::Session session(argc, argv, QStringLiteral("runs"));
    const int reps = session.reps(7);
    const QString& tmp = session.tmp();

    // Start and end of a child that does nothing.
    const QString program = QStringLiteral("/bin/true");
    Samples kept, plain;
    for (int i = 0; i < reps * 10; ++i) {
        const qint64 t0 = bench::nowNs();
        lumaread::tesseractrun::Limits limits;
        const QList<lumaread::tesseractrun::Outcome> outcomes = lumaread::tesseractrun::runAll(program, {QStringList()}, -1, 1, limits, nullptr);
        const qint64 t1 = bench::nowNs();
        QProcess process;
        process.start(program, QStringList());
        process.waitForFinished(-1);
        const qint64 t2 = bench::nowNs();
        if (outcomes.value(0).succeeded())
            kept.add((t1 - t0) / 1e6);
        plain.add((t2 - t1) / 1e6);
    }
    printFigure(QStringLiteral("runs_child_start_to_end_kept"), kept, QStringLiteral("ms"),
                ratioText(kept.median() / plain.median(), QStringLiteral("plain QProcess")));
    printFigure(QStringLiteral("runs_child_start_to_end_plain_qprocess"), plain, QStringLiteral("ms"));

    // A flood on every piece of the dense full-HD page.
    ModuleFolder folder(bench::moduleDir(), bench::fakeTesseract());
    QString error;
    QWidget* layer = folder.isValid() ? bench::loadLayer(folder.path(), &error) : nullptr;
    if (!layer) {
        std::fprintf(stderr, "cannot load the module: %s\n", qPrintable(error));
        return 2;
    }
    ReportRecorder recorder(layer);
    QWidget host;
    host.resize(800, 600);
    host.show();
    const QString log = tmp + QStringLiteral("/runs.log");
    qputenv("FAKE_TESSERACT_FLOOD_MB", QByteArray::number(kFloodMiB));
    qputenv("FAKE_TESSERACT_LOG", QFile::encodeName(log));
    const bool peakPerRun = bench::resetVmHwm();
    Samples toReport, extraKb;
    int wrong = 0;
    int pieces = 0;
    for (int i = 0; i < qMax(1, reps / 2); ++i) {
        const QString path = tmp + QStringLiteral("/page-%1.png").arg(i);
        bench::savePng(bench::fullHdPage(i), path);
        QFile::remove(log);
        const int before = recorder.count();
        if (peakPerRun)
            bench::resetVmHwm();
        const qint64 peakBefore = bench::vmHwmKb();
        const qint64 t0 = bench::nowNs();
        QMetaObject::invokeMethod(layer, "attach", Qt::DirectConnection, Q_ARG(QWidget*, &host),
                                  Q_ARG(QString, path), Q_ARG(QPoint, QPoint(0, 0)));
        const bool reported = recorder.waitForCount(before + 1, 120000);
        const qint64 t1 = bench::nowNs();
        toReport.add((t1 - t0) / 1e6);
        if (peakPerRun || i == 0)
            extraKb.add(double(bench::vmHwmKb() - peakBefore));
        const QVariantMap report = reported ? recorder.reports().last().map : QVariantMap();
        if (report.value(QStringLiteral("reason")).toString() != QLatin1String("ocrfail")
            || !report.value(QStringLiteral("error")).toString().contains(QLatin1String("together"))) {
            ++wrong;
            printNote(QStringLiteral("flood %1: reason \"%2\", error \"%3\"")
                          .arg(i)
                          .arg(report.value(QStringLiteral("reason")).toString(),
                               report.value(QStringLiteral("error")).toString()));
        } else if (i == 0) {
            printNote(QStringLiteral("flood: \"%1\"").arg(report.value(QStringLiteral("error")).toString()));
        }
        QFile logFile(log);
        if (logFile.open(QIODevice::ReadOnly))
            pieces = qMax(pieces, int(logFile.readAll().count("\n--\n")));
        QMetaObject::invokeMethod(layer, "detach", Qt::DirectConnection);
        QCoreApplication::processEvents();
    }
    qunsetenv("FAKE_TESSERACT_FLOOD_MB");
    qunsetenv("FAKE_TESSERACT_LOG");
    printNote(QStringLiteral("flood: up to %1 pieces started, %2 MB each").arg(pieces).arg(kFloodMiB));
    printFigure(QStringLiteral("runs_flood_60mb_per_piece_to_report"), toReport, QStringLiteral("ms"),
                QStringLiteral("goal<60000 (max) %1").arg(verdict(toReport.max() < 60000)));
    printFigure(QStringLiteral("runs_flood_60mb_per_piece_extra_peak"), extraKb, QStringLiteral("kB"),
                QStringLiteral("goal<%1 (max) %2").arg(kFloodTargetKb).arg(verdict(extraKb.max() < kFloodTargetKb)));
    printCount(QStringLiteral("runs_flood_wrong_reports"), wrong, QStringLiteral("count"), QStringLiteral("goal=0"));
    return wrong ? 1 : 0;
}
