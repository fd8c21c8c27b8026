// Word accuracy on drawn screenshots: UI text at 9 to 16 px on light, dark
// and coloured themes, pictures of several panels, large text and pages.
// For each case: the words of getFullText (through the module loaded as a
// host loads it) and of the bare Tesseract with the module's arguments,
// against the drawn words in reading order, and the time from attach to the
// result report and of the bare run.
//
//   bench_screenshots [--plan] [--only PREFIX] [--reps N] [--details] [--keep DIR]
//                     [--factor F]
//
// --plan also runs the region plan by hand: each prepared panel read by the
// bare Tesseract, its words mapped back to picture pixels and the panels
// joined in order; --factor F forces every panel's scale factor (to measure
// the factor rule). --only keeps the cases whose names start with PREFIX.
// --details prints, per case, the words each run got wrong. --keep DIR saves
// the drawn pictures (and with --plan the prepared panels) there.
#include "benchsupport.h"
#include "freshattach.h"
#include "reportrecorder.h"
#include "samples.h"
#include "session.h"
#include "wordscore.h"

#include "common/screenshots.h"
#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"
#include "engine/pictureprep.h"
#include "engine/regionplan.h"
#include "engine/tsvreader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QPoint>
#include <QWidget>

#include <cstdio>
#include <memory>

using namespace lumaread;

namespace {

using testsupport::Screenshot;
using testsupport::ScreenshotKind;

// A timed read of one picture: the words in the order the reader gave them.
struct Reading
{
    QStringList words;
    double ms = qQNaN();
};

// The words Tesseract's TSV gives, kept as the module keeps them (the
// module's own reader: blank words and confidences below 30 dropped), in
// document order, with their boxes.
QList<OcrResultNode*> tsvWords(const QString& path, std::unique_ptr<OcrResultNode>* tree)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    *tree = parseTsv(file.readAll());
    return itemsAtLevel(tree->get(), OcrLevel::Word);
}

struct Options
{
    bool plan = false;
    bool details = false;
    double factor = 0; // forced plan factor; 0: the plan's own
    int reps = 1;
    QString keepDir;
};

class Runner
{
public:
    Runner(const QString& tmp, QWidget* layer, ReportRecorder* recorder, QWidget* host)
        : tmp(tmp), layer(layer), recorder(recorder), host(host)
    {
    }

    // attach of a fresh copy of source (so that the layer sees a new
    // picture), to the result report; then getFullText.
    Reading module(const QString& source)
    {
        const bench::AttachedReading attached =
            bench::attachFreshCopy(layer, host, recorder, source, tmp, &fileNumber);
        Reading reading;
        reading.words = attached.words;
        reading.ms = attached.ms;
        return reading;
    }

    // The module's command line on the host's file, one thread.
    Reading bare(const QString& source)
    {
        Reading reading;
        const QString base = tmp + QStringLiteral("/bare");
        const bench::ChildRun run = bench::runChild(bench::realTesseract(),
                                                    bench::tesseractArguments(source, base),
                                                    bench::tesseractEnvironment(true));
        std::unique_ptr<OcrResultNode> tree;
        for (const OcrResultNode* w : tsvWords(base + QStringLiteral(".tsv"), &tree))
            reading.words.append(w->text);
        QFile::remove(base + QStringLiteral(".tsv"));
        if (run.exitCode == 0)
            reading.ms = run.wallMs;
        return reading;
    }

    // The region plan by hand: the picture as the module's copy has it,
    // planned, each panel prepared whole and read by the bare Tesseract, its words
    // mapped back and the panels joined in plan order. Checks that every
    // mapped box lies inside its panel.
    Reading plan(const QString& source, const Options& options, const QString& keepPrefix,
                 QString* planText)
    {
        Reading reading;
        const qint64 t0 = bench::nowNs();
        const QImage picture = QImage(source).convertToFormat(QImage::Format_RGB32);
        PicturePlan regions = planPicture(picture, 1);
        if (options.factor > 0) {
            for (Panel& panel : regions.panels)
                panel.factor = options.factor;
        }
        QStringList described;
        for (int i = 0; i < regions.panels.size(); ++i) {
            const Panel& panel = regions.panels.at(i);
            const PreparedPiece prepared = preparePiece(picture, panel, Piece{panel.rect, false});
            const QString path = tmp + QStringLiteral("/panel.png");
            const QString base = tmp + QStringLiteral("/panel");
            prepared.image.save(path, "PNG", 80);
            if (!keepPrefix.isEmpty())
                prepared.image.save(keepPrefix + QStringLiteral("-panel%1.png").arg(i));
            bench::runChild(bench::realTesseract(), bench::tesseractArguments(path, base),
                            bench::tesseractEnvironment(true));
            std::unique_ptr<OcrResultNode> tree;
            for (const OcrResultNode* w : tsvWords(base + QStringLiteral(".tsv"), &tree)) {
                const QRect box = prepared.mapToPicture(w->rect);
                if (!panel.rect.adjusted(-1, -1, 1, 1).contains(box))
                    std::fprintf(stderr, "%s: \"%s\" mapped outside its panel\n",
                                 qPrintable(source), qPrintable(w->text));
                reading.words.append(w->text);
            }
            QFile::remove(path);
            QFile::remove(base + QStringLiteral(".tsv"));
            described.append(QStringLiteral("%1,%2 %3x%4 %5 h%6 x%7")
                                 .arg(panel.rect.x())
                                 .arg(panel.rect.y())
                                 .arg(panel.rect.width())
                                 .arg(panel.rect.height())
                                 .arg(panel.dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                 .arg(panel.textHeight)
                                 .arg(panel.factor));
        }
        reading.ms = (bench::nowNs() - t0) / 1e6;
        *planText = described.join(QStringLiteral("; "));
        return reading;
    }

private:
    QString tmp;
    QWidget* layer;
    ReportRecorder* recorder;
    QWidget* host;
    int fileNumber = 0;
};

// What a run got wrong: the drawn words it lacks and the words it has that
// were not drawn (as multisets), for --details.
QString mistakes(const QStringList& reference, const QStringList& read)
{
    QMap<QString, int> count;
    for (const QString& w : reference)
        ++count[w];
    for (const QString& w : read)
        --count[w];
    QStringList missing, extra;
    for (auto it = count.cbegin(); it != count.cend(); ++it) {
        for (int i = 0; i < it.value(); ++i)
            missing.append(it.key());
        for (int i = 0; i < -it.value(); ++i)
            extra.append(it.key());
    }
    return QStringLiteral("missing [%1] extra [%2]")
        .arg(missing.join(QLatin1Char(' ')), extra.join(QLatin1Char(' ')));
}

struct Column
{
    WordScore score;
    Samples ms;
};

QString accuracyText(const WordScore& s)
{
    return QString::number(s.accuracy(), 'f', 3);
}

} // namespace

int main(int argc, char** argv)
{
    bench::Session session(argc, argv, QStringLiteral("screenshots"));
    const QStringList& args = session.args();
    Options options;
    options.plan = args.contains(QStringLiteral("--plan"));
    options.details = args.contains(QStringLiteral("--details"));
    options.factor = bench::doubleOption(args, QStringLiteral("--factor"), nullptr, 0);
    options.reps = qMax(1, bench::intOption(args, QStringLiteral("--reps"), "BENCH_REPS", 1));
    options.keepDir = session.stringOption(QStringLiteral("--keep"));
    const QString only = session.stringOption(QStringLiteral("--only"));
    const QString& tmp = session.tmp();

    QWidget* layer = session.layer();
    ReportRecorder& recorder = session.recorder();
    QWidget& host = session.host(QSize(1920, 1080));
    Runner runner(tmp, layer, &recorder, &host);

    QList<Screenshot> cases = testsupport::screenshotCases();
    if (!only.isEmpty()) {
        cases.erase(std::remove_if(cases.begin(), cases.end(),
                                   [&](const Screenshot& s) { return !s.name.startsWith(only); }),
                    cases.end());
    }
    printNote(QStringLiteral("word accuracy = 1 - word edit distance / drawn words, in reading "
                             "order; times from attach to the result report (module) and of the "
                             "bare run, ms; median of %1 repetition(s), the dense page at least 3")
                  .arg(options.reps));
    printNote(QStringLiteral("%1 %2 %3 %4 %5 %6 | %7 %8 %9")
                  .arg(QStringLiteral("case"), -44)
                  .arg(QStringLiteral("words"), 5)
                  .arg(QStringLiteral("bare"), 6)
                  .arg(QStringLiteral("module"), 6)
                  .arg(options.plan ? QStringLiteral("plan") : QString(), 6)
                  .arg(QString(), 0)
                  .arg(QStringLiteral("bare_ms"), 8)
                  .arg(QStringLiteral("module_ms"), 9)
                  .arg(options.plan ? QStringLiteral("plan_ms") : QString(), 8));

    // Per kind and over everything: bare, module, plan.
    QMap<QString, Column> totals[3];
    for (const Screenshot& shot : qAsConst(cases)) {
        const QString source =
            tmp + QLatin1Char('/') + shot.name + QStringLiteral(".png");
        testsupport::saveScreenshot(shot, source);
        if (!options.keepDir.isEmpty())
            testsupport::saveScreenshot(shot, options.keepDir + QLatin1Char('/') + shot.name
                                                  + QStringLiteral(".png"));
        const QStringList reference = shot.text();
        const int reps = shot.name == QLatin1String("page_fullhd_dense") ? qMax(3, options.reps)
                                                                         : options.reps;
        Reading readings[3];
        Samples ms[3];
        QString planText;
        for (int r = 0; r < reps; ++r) {
            // Alternate the order so that neither side always runs first.
            const bool moduleFirst = r % 2 == 0;
            if (moduleFirst)
                readings[1] = runner.module(source);
            readings[0] = runner.bare(source);
            if (!moduleFirst)
                readings[1] = runner.module(source);
            if (options.plan) {
                const QString keep = options.keepDir.isEmpty() || r > 0
                                         ? QString()
                                         : options.keepDir + QLatin1Char('/') + shot.name;
                readings[2] = runner.plan(source, options, keep, &planText);
            }
            for (int c = 0; c < 3; ++c)
                ms[c].add(readings[c].ms);
        }
        WordScore scores[3];
        for (int c = 0; c < (options.plan ? 3 : 2); ++c) {
            scores[c] = scoreWords(reference, readings[c].words);
            for (const QString& key : {testsupport::kindName(shot.kind), QStringLiteral("all")}) {
                Column& column = totals[c][key];
                column.score += scores[c];
                column.ms.add(ms[c].median());
            }
        }
        printNote(QStringLiteral("%1 %2 %3 %4 %5 %6 | %7 %8 %9")
                      .arg(shot.name, -44)
                      .arg(reference.size(), 5)
                      .arg(accuracyText(scores[0]), 6)
                      .arg(accuracyText(scores[1]), 6)
                      .arg(options.plan ? accuracyText(scores[2]) : QString(), 6)
                      .arg(QString(), 0)
                      .arg(ms[0].median(), 8, 'f', 0)
                      .arg(ms[1].median(), 9, 'f', 0)
                      .arg(options.plan ? QString::number(ms[2].median(), 'f', 0) : QString(), 8));
        if (options.details) {
            const char* names[] = {"bare", "module", "plan"};
            for (int c = 0; c < (options.plan ? 3 : 2); ++c) {
                if (scores[c].distance > 0)
                    printNote(QStringLiteral("  %1: %2")
                                  .arg(QLatin1String(names[c]),
                                       mistakes(reference, readings[c].words)));
            }
            if (options.plan)
                printNote(QStringLiteral("  panels: ") + planText);
        }
        if (shot.name == QLatin1String("page_fullhd_dense")) {
            printFigure(QStringLiteral("screenshots_fullhd_dense_module_ms"), ms[1],
                        QStringLiteral("ms"),
                        ratioText(ms[1].median() / ms[0].median(),
                                  QStringLiteral("screenshots_fullhd_dense_bare_ms")));
            printFigure(QStringLiteral("screenshots_fullhd_dense_bare_ms"), ms[0],
                        QStringLiteral("ms"));
            if (options.plan)
                printFigure(QStringLiteral("screenshots_fullhd_dense_plan_ms"), ms[2],
                            QStringLiteral("ms"),
                            ratioText(ms[2].median() / ms[1].median(),
                                      QStringLiteral("screenshots_fullhd_dense_module_ms")));
        }
    }

    // Totals: accuracy over all words of a kind, and the summed medians of
    // its cases' times.
    const char* columns[] = {"bare", "module", "plan"};
    for (auto it = totals[1].cbegin(); it != totals[1].cend(); ++it) {
        const QString& kind = it.key();
        for (int c = 0; c < (options.plan ? 3 : 2); ++c) {
            const Column column = totals[c].value(kind);
            QString ratio;
            if (c != 0)
                ratio = QStringLiteral("bare=%1").arg(accuracyText(totals[0].value(kind).score));
            printValue(QStringLiteral("screenshots_%1_accuracy_%2").arg(kind, QLatin1String(columns[c])),
                       column.score.accuracy(), QStringLiteral("acc"), ratio);
        }
        auto sum = [](const Samples& samples) {
            double total = 0;
            for (double v : samples.all())
                total += v;
            return total;
        };
        const double bareMs = sum(totals[0].value(kind).ms);
        for (int c = 0; c < (options.plan ? 3 : 2); ++c) {
            const double ms = sum(totals[c].value(kind).ms);
            printValue(QStringLiteral("screenshots_%1_time_%2").arg(kind, QLatin1String(columns[c])),
                       ms, QStringLiteral("ms"),
                       c == 0 ? QString() : ratioText(ms / bareMs, QStringLiteral("bare")));
        }
    }
    return 0;
}
