// CPU time of recognitions. Per page of the end-to-end set: the module's
// whole recognition (the CPU of every child it ran, user + system, and that
// of this process's own threads beside it) against one bare Tesseract run
// with one thread, alternated. On the full-HD page also the bare run with
// Tesseract's default OpenMP threads, which is why the module limits them.
#include "benchsupport.h"
#include "reportrecorder.h"
#include "samples.h"
#include "session.h"

#include <QApplication>
#include <QFile>
#include <QPoint>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>

namespace {

// A file that cannot be opened gives the same empty bytes as an empty one, so the TSV comparison
// in main() asks for content before it calls two outputs equal.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// User plus system time of all threads of this process since it started; child processes are not
// in it. Only the difference between two calls says something about one recognition.
double selfCpuSeconds()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
           + usage.ru_stime.tv_usec / 1e6;
}

// The goal for the module's CPU over one single-threaded run: at most half
// as much again while regions run side by side on the large pages.
QString goal(const QString& page)
{
    if (page.startsWith(QLatin1String("fullhd")) || page.startsWith(QLatin1String("twocolumn"))
        || page.startsWith(QLatin1String("dark")))
        return QStringLiteral("goal<=1.5");
    // This text is only printed beside the pair ratio; nothing in the program compares a figure
    // with it.
    return QStringLiteral("goal<=before*1.05");
}

} // namespace

// Works through the selected pages one by one: a warm-up, the alternated repetitions, then the
// page's figures. The exit status tells whether every run came through, not whether a goal was
// met.
int main(int argc, char** argv)
{
    bench::Session session(argc, argv, QStringLiteral("cpu"));
    const QStringList& args = session.args();
    const int reps = session.reps(7);
    const QString& tmp = session.tmp();

    QWidget* layer = session.layer();
    ReportRecorder& recorder = session.recorder();
    QWidget& host = session.host(QSize(1920, 1080), false);

    const QString tesseract = bench::realTesseract();
    // Two output bases keep the TSVs of the limited and the default run side by side, so they can
    // be compared after both have run.
    const QString outLimited = tmp + QStringLiteral("/limited");
    const QString outDefault = tmp + QStringLiteral("/default");
    int failures = 0;
    int fileNumber = 0;
    auto bare = [&](const QString& source, bool limit) {
        const QString out = limit ? outLimited : outDefault;
        const bench::ChildRun run = bench::runChild(tesseract, bench::tesseractArguments(source, out),
                                                    bench::tesseractEnvironment(limit));
        if (run.exitCode != 0)
            ++failures;
        return run;
    };
    struct ModuleRun
    {
        double childrenCpu = 0;
        double selfCpu = 0;
        double wallSeconds = 0;
    };
    auto viaModule = [&](const QString& source) {
        // Every run gets a path not used before (pic-1.png, pic-2.png and so on), so attach is
        // handed a new picture each time. The copy is made before the clocks are read and stays
        // out of the figures.
        const QString path = tmp + QStringLiteral("/pic-%1.png").arg(++fileNumber);
        QFile::copy(source, path);
        // The count before the run is also the index of the report to come: with 3 reports in
        // hand, the wait is for a fourth, read at index 3.
        const int before = recorder.count();
        const double children0 = bench::childrenCpuSeconds();
        const double self0 = selfCpuSeconds();
        const qint64 t0 = bench::nowNs();
        // A direct connection runs attach in this thread before the call returns, so its own cost
        // falls inside both the wall time and the process's CPU time.
        QMetaObject::invokeMethod(layer, "attach", Qt::DirectConnection, Q_ARG(QWidget*, &host),
                                  Q_ARG(QString, path), Q_ARG(QPoint, QPoint(0, 0)));
        ModuleRun run;
        if (!recorder.waitForCount(before + 1)) {
            ++failures;
            return run;
        }
        // Ends at the time stamped on the report, not when the wait returned, so a late wake-up of
        // this loop does not lengthen the wall time.
        run.wallSeconds = (recorder.reports().at(before).ns - t0) / 1e9;
        run.childrenCpu = bench::childrenCpuSeconds() - children0;
        run.selfCpu = selfCpuSeconds() - self0;
        QFile::remove(path);
        return run;
    };

    const QList<bench::SpeedPage> pages = bench::selectPages(bench::speedPages(4), args);
    for (const bench::SpeedPage& page : pages) {
        const QString source = tmp + QLatin1Char('/') + page.name + QStringLiteral(".png");
        bench::savePng(page.picture, source);
        const bool fullHd = page.name.startsWith(QLatin1String("fullhd"));
        // Small pages get twice the repetitions: 14 instead of 7 by default.
        const int pageReps = bench::isSmallPage(page) ? reps * 2 : reps;

        Samples moduleChildren, moduleSelf, moduleWall, bareCpu, bareWall, pairRatio;
        Samples defaultCpu, defaultWall, limitRatio, limitWallRatio;
        bool identical = true;
        // The figures of both warm-up runs are dropped, but a failure in them still counts.
        bare(source, true); // warm-up: program, model and picture in the page cache
        viaModule(source);  // and the module's pipeline
        for (int i = 0; i < pageReps; ++i) {
            // Alternate the order so that neither side always runs first.
            ModuleRun m;
            bench::ChildRun limited, byDefault;
            // Even repetitions run module, limited, default; odd ones limited, default, module.
            // The two bare runs keep their order between themselves.
            if (i % 2 == 0)
                m = viaModule(source);
            limited = bare(source, true);
            if (fullHd)
                byDefault = bare(source, false);
            if (i % 2 != 0)
                m = viaModule(source);
            moduleChildren.add(m.childrenCpu);
            moduleSelf.add(m.selfCpu);
            moduleWall.add(m.wallSeconds);
            bareCpu.add(limited.cpuSeconds);
            bareWall.add(limited.wallMs / 1000);
            // Both runs of a pair lie close together in time, so a slow spell of the machine tends
            // to touch both sides. The ratio printed with the module's children CPU is a different
            // one: it divides the two medians.
            pairRatio.add(m.childrenCpu / limited.cpuSeconds);
            if (fullHd) {
                const QByteArray a = readAll(outLimited + QStringLiteral(".tsv"));
                // One differing repetition turns this false for the rest of the page, and two
                // empty outputs do not pass as the same.
                identical = identical && !a.isEmpty()
                            && a == readAll(outDefault + QStringLiteral(".tsv"));
                defaultCpu.add(byDefault.cpuSeconds);
                defaultWall.add(byDefault.wallMs / 1000);
                // Below 1 the limited run used less: 2 s against 8 s gives 0.25.
                limitRatio.add(limited.cpuSeconds / byDefault.cpuSeconds);
                limitWallRatio.add(limited.wallMs / byDefault.wallMs);
            }
        }
        // Clears the outputs so that the next page cannot be compared with what this one left
        // behind.
        QFile::remove(outLimited + QStringLiteral(".tsv"));
        QFile::remove(outDefault + QStringLiteral(".tsv"));

        const QString prefix = QStringLiteral("cpu_") + page.name;
        printFigure(prefix + QStringLiteral("_module_children_cpu"), moduleChildren,
                    QStringLiteral("s"),
                    ratioText(moduleChildren.median() / bareCpu.median(),
                              prefix + QStringLiteral("_bare_omp1_cpu")));
        printFigure(prefix + QStringLiteral("_module_self_cpu"), moduleSelf, QStringLiteral("s"),
                    QStringLiteral("(this process, its waiting event loop among it)"));
        printFigure(prefix + QStringLiteral("_bare_omp1_cpu"), bareCpu, QStringLiteral("s"));
        printFigure(prefix + QStringLiteral("_pair_ratio_cpu"), pairRatio, QStringLiteral("x"),
                    goal(page.name) + QStringLiteral(" (module children/bare_omp1 per repetition)"));
        printFigure(prefix + QStringLiteral("_module_wall"), moduleWall, QStringLiteral("s"),
                    ratioText(moduleWall.median() / bareWall.median(),
                              prefix + QStringLiteral("_bare_omp1_wall")));
        printFigure(prefix + QStringLiteral("_bare_omp1_wall"), bareWall, QStringLiteral("s"));
        // The default-thread samples are filled on full-HD pages alone; elsewhere their rows would
        // show "-" in each number column.
        if (!fullHd)
            continue;
        // A difference in the TSVs is only noted here and leaves the exit status as it is.
        printNote(QStringLiteral("TSV with and without the thread limit byte for byte the same: %1")
                      .arg(identical ? QStringLiteral("yes") : QStringLiteral("NO")));
        printFigure(prefix + QStringLiteral("_bare_default_cpu"), defaultCpu, QStringLiteral("s"));
        printFigure(prefix + QStringLiteral("_bare_default_wall"), defaultWall, QStringLiteral("s"));
        printFigure(prefix + QStringLiteral("_limit_ratio_cpu"), limitRatio, QStringLiteral("x"),
                    QStringLiteral("expected<=0.4 (omp1/default per repetition)"));
        printFigure(prefix + QStringLiteral("_limit_ratio_wall"), limitWallRatio, QStringLiteral("x"),
                    QStringLiteral("expected<=1.02 (omp1/default per repetition)"));
    }
    if (failures)
        printNote(QStringLiteral("%1 runs failed").arg(failures));
    return failures ? 1 : 0;
}
