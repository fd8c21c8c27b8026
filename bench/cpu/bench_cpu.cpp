// CPU and wall time of one recognition of the full-HD page: the bare
// Tesseract with its default OpenMP threads and with OMP_THREAD_LIMIT=1,
// alternated in one run, and the module's own child (which runs with the
// limit).
#include "benchsupport.h"
#include "reportrecorder.h"
#include "samples.h"

#include <QApplication>
#include <QFile>
#include <QPoint>
#include <QWidget>

#include <cstdio>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv)
{
    bench::initEnvironment();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int reps = bench::intOption(args, QStringLiteral("--reps"), "BENCH_REPS", 7);
    const QString tmp = bench::usePrivateTempDir(QStringLiteral("cpu"));

    QWidget* layer = bench::requireLayer();
    ReportRecorder recorder(layer);
    QWidget host;
    host.resize(1920, 1080);

    const QString source = tmp + QStringLiteral("/fullhd.png");
    bench::savePng(bench::fullHdPage(4), source);
    const QString tesseract = bench::realTesseract();
    const QString outLimited = tmp + QStringLiteral("/limited");
    const QString outDefault = tmp + QStringLiteral("/default");

    Samples cpuDefault, cpuLimited, wallDefault, wallLimited, cpuRatio, wallRatio;
    Samples moduleCpu, moduleWall;
    bool identical = true;
    int failures = 0;
    int fileNumber = 0;
    auto bare = [&](bool limit) {
        const QString out = limit ? outLimited : outDefault;
        const bench::ChildRun run = bench::runChild(tesseract, bench::tesseractArguments(source, out),
                                                    bench::tesseractEnvironment(limit));
        if (run.exitCode != 0)
            ++failures;
        return run;
    };
    auto viaModule = [&] {
        const QString path = tmp + QStringLiteral("/pic-%1.png").arg(++fileNumber);
        QFile::copy(source, path);
        const int before = recorder.count();
        const double cpu0 = bench::childrenCpuSeconds();
        const qint64 t0 = bench::nowNs();
        QMetaObject::invokeMethod(layer, "attach", Qt::DirectConnection, Q_ARG(QWidget*, &host),
                                  Q_ARG(QString, path), Q_ARG(QPoint, QPoint(0, 0)));
        if (!recorder.waitForCount(before + 1)) {
            ++failures;
            return;
        }
        moduleWall.add((recorder.reports().at(before).ns - t0) / 1e9);
        moduleCpu.add(bench::childrenCpuSeconds() - cpu0);
        QFile::remove(path);
    };

    bare(true); // warm-up
    for (int i = 0; i <= reps; ++i) {
        bench::ChildRun limited, byDefault;
        if (i % 2 == 0) {
            byDefault = bare(false);
            limited = bare(true);
        } else {
            limited = bare(true);
            byDefault = bare(false);
        }
        const QByteArray a = readAll(outLimited + QStringLiteral(".tsv"));
        const QByteArray b = readAll(outDefault + QStringLiteral(".tsv"));
        identical = identical && !a.isEmpty() && a == b;
        viaModule();
        if (i == 0)
            continue; // the first round warms the module's pipeline
        cpuDefault.add(byDefault.cpuSeconds);
        cpuLimited.add(limited.cpuSeconds);
        wallDefault.add(byDefault.wallMs / 1000);
        wallLimited.add(limited.wallMs / 1000);
        cpuRatio.add(limited.cpuSeconds / byDefault.cpuSeconds);
        wallRatio.add(limited.wallMs / byDefault.wallMs);
    }
    QFile::remove(outLimited + QStringLiteral(".tsv"));
    QFile::remove(outDefault + QStringLiteral(".tsv"));

    printNote(QStringLiteral("TSV with and without the limit byte for byte the same: %1")
                  .arg(identical ? QStringLiteral("yes") : QStringLiteral("NO")));
    printFigure(QStringLiteral("cpu_fullhd_bare_default_cpu"), cpuDefault, QStringLiteral("s"));
    printFigure(QStringLiteral("cpu_fullhd_bare_omp1_cpu"), cpuLimited, QStringLiteral("s"),
                ratioText(cpuLimited.median() / cpuDefault.median(),
                          QStringLiteral("cpu_fullhd_bare_default_cpu; expected <=0.4")));
    printFigure(QStringLiteral("cpu_fullhd_bare_default_wall"), wallDefault, QStringLiteral("s"));
    printFigure(QStringLiteral("cpu_fullhd_bare_omp1_wall"), wallLimited, QStringLiteral("s"),
                ratioText(wallLimited.median() / wallDefault.median(),
                          QStringLiteral("cpu_fullhd_bare_default_wall; expected <=1.02")));
    printFigure(QStringLiteral("cpu_fullhd_pair_ratio_cpu"), cpuRatio, QStringLiteral("x"),
                QStringLiteral("(omp1/default per repetition)"));
    printFigure(QStringLiteral("cpu_fullhd_pair_ratio_wall"), wallRatio, QStringLiteral("x"),
                QStringLiteral("(omp1/default per repetition)"));
    printFigure(QStringLiteral("cpu_fullhd_module_child_cpu"), moduleCpu, QStringLiteral("s"),
                ratioText(moduleCpu.median() / cpuDefault.median(),
                          QStringLiteral("cpu_fullhd_bare_default_cpu")));
    printFigure(QStringLiteral("cpu_fullhd_module_attach_to_report"), moduleWall, QStringLiteral("s"),
                ratioText(moduleWall.median() / wallDefault.median(),
                          QStringLiteral("cpu_fullhd_bare_default_wall")));
    if (failures)
        printNote(QStringLiteral("%1 runs failed").arg(failures));
    return failures ? 1 : 0;
}
