// End-to-end time of one recognition through the module, from attach to the
// result report, against the bare Tesseract command line on the same PNG
// with one thread, the way one child of the module runs it. With one child
// per picture the bare run is the floor and the module's time over it is the
// cost of loading the picture, writing its copy, the worker hand-over and
// reading the result; with the picture split into regions recognised side by
// side the module is to finish in a fraction of it. Beside it, the region
// plan's own CPU time on the page (`_plan_cpu_ms`, the worker thread's time
// in planPicture, median of the repetitions); `--plan-only` measures only
// that.
#include "benchsupport.h"
#include "reportrecorder.h"
#include "samples.h"
#include "session.h"

#include "engine/ocrengine_tesseract.h"
#include "engine/recognizercount.h"
#include "engine/regionplan.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

double threadCpuMs()
{
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The plan's CPU time on picture, as the engine makes it (the recognisers'
// piece budget of this machine, pieces cut for the warm recogniser the
// module folder holds): median of reps runs after one warm-up.
Samples planCpuMs(const QImage& picture, int reps)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int budget = lumaread::recognizercount::pieceBudget(lumaread::OcrEngine_Tesseract::maxChildren());
    lumaread::planPicture(image, budget, lumaread::kWarmPiecePixels);
    Samples samples;
    for (int i = 0; i < reps; ++i) {
        const double t0 = threadCpuMs();
        const lumaread::PicturePlan plan = lumaread::planPicture(image, budget, lumaread::kWarmPiecePixels);
        samples.add(threadCpuMs() - t0);
        Q_UNUSED(plan)
    }
    return samples;
}

int recognisedWords(const QString& tsvPath)
{
    QFile file(tsvPath);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int n = 0;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() >= 12 && f.at(0) == "5" && f.at(10).toDouble() >= 30
            && !f.at(11).trimmed().isEmpty())
            ++n;
    }
    return n;
}

// The goal for the median of the per-pair ratios: text in a fraction of one
// single-threaded run on the large pages, and the small pictures no slower
// than the design of one child per picture, which costs the bare run plus
// the attach (before: 1.02-1.07).
QString goal(const QString& page)
{
    if (page.startsWith(QLatin1String("fullhd")))
        return QStringLiteral("<=0.35");
    if (page.startsWith(QLatin1String("twocolumn")) || page.startsWith(QLatin1String("dark")))
        return QStringLiteral("<=0.5");
    return QStringLiteral("<=before*1.05");
}

} // namespace

int main(int argc, char** argv)
{
    bench::Session session(argc, argv, QStringLiteral("endtoend"));
    const QStringList& args = session.args();
    const int reps = session.reps(7);
    const QString& tmp = session.tmp();
    // --keep DIR: also save the drawn pictures there, to look at them.
    const QString keepDir = session.stringOption(QStringLiteral("--keep"));

    QWidget* layer = session.layer();
    ReportRecorder& recorder = session.recorder();
    QWidget& host = session.host(QSize(1920, 1080));

    const QList<bench::SpeedPage> pages = bench::selectPages(bench::speedPages(1), args);
    printNote(QStringLiteral("%1 repetitions (label and dialog %2)").arg(reps).arg(reps * 2));

    const QString tesseract = bench::realTesseract();
    const QString outBase = tmp + QStringLiteral("/bare");
    int fileNumber = 0;

    // Through the module: a fresh file each time, so that attach sees a new
    // picture and starts a recognition.
    auto moduleRun = [&](const QString& source, double* engineMs) -> double {
        const QString path = tmp + QStringLiteral("/pic-%1.png").arg(++fileNumber);
        QFile::copy(source, path);
        const int before = recorder.count();
        const qint64 t0 = bench::nowNs();
        QMetaObject::invokeMethod(layer, "attach", Qt::DirectConnection, Q_ARG(QWidget*, &host),
                                  Q_ARG(QString, path), Q_ARG(QPoint, QPoint(0, 0)));
        if (!recorder.waitForCount(before + 1)) {
            std::fprintf(stderr, "no result report for %s\n", qPrintable(path));
            return qQNaN();
        }
        const ReportRecorder::Report& report = recorder.reports().at(before);
        *engineMs = report.map.value(QStringLiteral("costtime")).toDouble();
        QFile::remove(path);
        return (report.ns - t0) / 1e6;
    };
    auto bareRun = [&](const QString& source, bool limit) -> double {
        const bench::ChildRun run = bench::runChild(
            tesseract, bench::tesseractArguments(source, outBase), bench::tesseractEnvironment(limit));
        QFile::remove(outBase + QStringLiteral(".tsv"));
        return run.exitCode == 0 ? run.wallMs : qQNaN();
    };

    const bool planOnly = args.contains(QStringLiteral("--plan-only"));
    for (const bench::SpeedPage& page : pages) {
        printFigure(QStringLiteral("endtoend_") + page.name + QStringLiteral("_plan_cpu_ms"),
                    planCpuMs(page.picture, qMax(reps, 5)), QStringLiteral("ms"));
        if (planOnly)
            continue;
        const QString source = tmp + QLatin1Char('/') + page.name + QStringLiteral(".png");
        bench::savePng(page.picture, source);
        if (!keepDir.isEmpty())
            bench::savePng(page.picture, keepDir + QLatin1Char('/') + page.name + QStringLiteral(".png"));
        const int pageReps = bench::isSmallPage(page) ? reps * 2 : reps;

        // Warm-up: program, model and picture in the page cache.
        double engineMs = 0;
        moduleRun(source, &engineMs);
        bench::runChild(tesseract, bench::tesseractArguments(source, outBase),
                        bench::tesseractEnvironment(true));
        const int words = recognisedWords(outBase + QStringLiteral(".tsv"));
        QFile::remove(outBase + QStringLiteral(".tsv"));

        Samples module, bareLimited, bareDefault, pairRatio, engine, outside;
        for (int i = 0; i < pageReps; ++i) {
            double m = 0;
            double b1 = 0;
            double b0 = 0;
            // Alternate the order so that neither side always runs first.
            if (i % 2 == 0) {
                m = moduleRun(source, &engineMs);
                b1 = bareRun(source, true);
                b0 = bareRun(source, false);
            } else {
                b0 = bareRun(source, false);
                b1 = bareRun(source, true);
                m = moduleRun(source, &engineMs);
            }
            module.add(m);
            bareLimited.add(b1);
            bareDefault.add(b0);
            pairRatio.add(m / b1);
            engine.add(engineMs);
            outside.add(m - engineMs);
        }
        const QString prefix = QStringLiteral("endtoend_") + page.name;
        printNote(QStringLiteral("%1: %2 words drawn, %3 recognised by the bare run")
                      .arg(page.name)
                      .arg(page.drawnWords)
                      .arg(words));
        printFigure(prefix + QStringLiteral("_module"), module, QStringLiteral("ms"),
                    ratioText(module.median() / bareLimited.median(),
                                     prefix + QStringLiteral("_bare_omp1"))
                        + QLatin1Char(' ')
                        + ratioText(module.median() / bareDefault.median(),
                                           prefix + QStringLiteral("_bare_default")));
        printFigure(prefix + QStringLiteral("_bare_omp1"), bareLimited, QStringLiteral("ms"));
        printFigure(prefix + QStringLiteral("_bare_default"), bareDefault, QStringLiteral("ms"));
        printFigure(prefix + QStringLiteral("_pair_ratio"), pairRatio, QStringLiteral("x"),
                    QStringLiteral("goal%1 (module/bare_omp1 per repetition)").arg(goal(page.name)));
        printFigure(prefix + QStringLiteral("_module_costtime"), engine, QStringLiteral("ms"));
        // The module's own share, free of Tesseract's run-to-run noise: what
        // lies outside the engine's measured time, over the bare run.
        printFigure(prefix + QStringLiteral("_module_outside_engine"), outside, QStringLiteral("ms"),
                    QStringLiteral("ratio=%1 ((bare_omp1+this)/bare_omp1)")
                        .arg(1 + outside.median() / bareLimited.median(), 0, 'f', 3));
    }
    return 0;
}
