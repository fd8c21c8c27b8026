// Warm recognisers against the floors: per page, the time from attach to
// the result report through the module (the first recognition after
// start-up apart from the warm ones), the in-process floor (one
// TessBaseAPI that loaded the model once, the whole picture as the bare
// program reads it), and the bare program with one thread; the CPU and the
// peak memory summed over every process of a recognition; and the words
// against the drawn text and against the bare run. Run on all CPUs and
// under `taskset -c 0-1`, `0-3` and `0-7` (each a fresh process of this
// program, so that the module sees the mask from its start).
//
//   bench_warm [--reps N] [--module DIR] [--cpus all,0-1,0-3,0-7] [--only PAGE,...]
#include "benchsupport.h"
#include "processtree.h"
#include "reportrecorder.h"
#include "samples.h"
#include "session.h"
#include "wordscore.h"

#include "common/screenshots.h"
#include "common/testsupport.h"
#include "engine/ocrengine_tesseract.h"
#include "engine/pictureprep.h"
#include "engine/recognizercount.h"
#include "engine/workfolder.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QPixmapCache>
#include <QPoint>
#include <QProcess>
#include <QWidget>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Page
{
    QString name;
    QImage picture;
    int drawnWords = 0;
    bool small = false;
};

QList<Page> pages(const QStringList& args)
{
    QList<Page> list;
    for (const bench::SpeedPage& p : bench::selectPages(bench::speedPages(1), args))
        list.append({p.name, p.picture, p.drawnWords, bench::isSmallPage(p)});
    // The dense page of the table: small type, scaled up 2x.
    QList<testsupport::DrawnWord> words;
    const QImage small = testsupport::drawTextPage(3, QSize(1920, 1080), 12, 1.45, 30, &words);
    const QString name = QStringLiteral("fullhd12px_1920x1080");
    const int only = args.indexOf(QStringLiteral("--only"));
    bool wanted = only < 0;
    if (only >= 0 && only + 1 < args.size()) {
        for (const QString& prefix : args.at(only + 1).split(QLatin1Char(',')))
            wanted = wanted || name.startsWith(prefix);
    }
    if (wanted)
        list.append({name, small, int(words.size()), false});
    return list;
}

// CPU seconds of this thread (RUSAGE_THREAD) or of the whole process
// (RUSAGE_SELF).
double cpuOf(int who)
{
    struct rusage u = {};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

double threadCpu()
{
    return cpuOf(RUSAGE_THREAD);
}

QStringList tsvWords(const QByteArray& tsv)
{
    QStringList words;
    const QList<QByteArray> lines = tsv.split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() >= 12 && f.at(0) == "5" && f.at(10).toDouble() >= 30 && !f.at(11).trimmed().isEmpty())
            words.append(QString::fromUtf8(f.at(11).trimmed()));
    }
    return words;
}

// The words of pieces read one by one, as the module counts them.
int wordsOfPieces(const std::vector<QByteArray>& tsv)
{
    int words = 0;
    for (const QByteArray& piece : tsv)
        words += int(tsvWords(piece).size());
    return words;
}

// The floor: Tesseract in this process, set up as the program is.
class InProcess
{
public:
    bool init()
    {
        std::vector<std::string> names{"preserve_interword_spaces"};
        std::vector<std::string> values{"1"};
        char tsv[] = "tsv";
        char* configs[] = {tsv};
        if (api.Init(nullptr, "eng", tesseract::OEM_DEFAULT, configs, 1, &names, &values, false) != 0)
            return false;
        api.SetPageSegMode(tesseract::PSM_AUTO);
        return true;
    }
    // Reads the PNG; returns the wall milliseconds and the thread's CPU.
    double read(const QByteArray& png, double* cpu, QByteArray* tsv)
    {
        const double cpu0 = threadCpu();
        QElapsedTimer timer;
        timer.start();
        *tsv = recognise(png, "page");
        const double ms = timer.nsecsElapsed() / 1e6;
        *cpu = threadCpu() - cpu0;
        return ms;
    }

    // Reads each piece as the warm recogniser's workers do (the BMP the
    // module sends, lumaread::encodePiece); returns the summed wall
    // milliseconds, the thread's CPU, each piece's milliseconds and TSV.
    double readPieces(const QList<QByteArray>& bmps, double* cpu, QList<double>* eachMs,
                      std::vector<QByteArray>* tsv)
    {
        const double cpu0 = threadCpu();
        double total = 0;
        eachMs->clear();
        tsv->assign(size_t(bmps.size()), QByteArray());
        for (int i = 0; i < bmps.size(); ++i) {
            QElapsedTimer timer;
            timer.start();
            (*tsv)[size_t(i)] = recognise(bmps.at(i), "piece");
            const double ms = timer.nsecsElapsed() / 1e6;
            eachMs->append(ms);
            total += ms;
        }
        *cpu = threadCpu() - cpu0;
        return total;
    }

    // Recognises one encoded picture (PNG or BMP) and returns its TSV; the
    // next picture starts afresh, as a new run of the program would.
    QByteArray recognise(const QByteArray& encoded, const char* title)
    {
        Pix* pix = pixReadMem(reinterpret_cast<const l_uint8*>(encoded.constData()), size_t(encoded.size()));
        api.ProcessPage(pix, 0, title, nullptr, 0, nullptr);
        std::unique_ptr<char[]> text(api.GetTSVText(0));
        pixDestroy(&pix);
        api.Clear();
        api.ClearAdaptiveClassifier();
        return QByteArray(text.get());
    }

private:
    tesseract::TessBaseAPI api;
};

// The floor with the same pieces on as many threads as the module runs
// recognisers: one InProcess per thread, each with the model loaded before
// the timing starts, the pieces handed out largest first to whichever
// thread is free, all in this one process. Unlike the scheduled floor it
// pays what busy cores cost each other (shared caches, memory bandwidth,
// lower clocks), as the module's recognisers do; unlike the module it has no
// processes, pipes or preparation.
class ThreadedFloor
{
public:
    bool init(int threads)
    {
        for (int i = 0; i < threads; ++i) {
            readers.push_back(std::make_unique<InProcess>());
            if (!readers.back()->init())
                return false;
        }
        return true;
    }
    int threads() const { return int(readers.size()); }

    // Reads the BMPs in that order side by side; returns the milliseconds
    // from the start of the hand-out to the last piece's TSV, the process's
    // CPU over that span and each piece's TSV.
    double read(const QList<QByteArray>& bmps, const QList<int>& order, double* cpu, std::vector<QByteArray>* tsv)
    {
        tsv->assign(size_t(bmps.size()), QByteArray());
        std::vector<qint64> lastNs(readers.size(), 0);
        std::atomic<int> next{0};
        std::atomic<int> ready{0};
        std::promise<void> start;
        const std::shared_future<void> started = start.get_future().share();
        std::vector<std::thread> running;
        for (size_t t = 0; t < readers.size(); ++t) {
            running.emplace_back([&, t] {
                ++ready;
                started.wait();
                for (int k = next++; k < order.size(); k = next++) {
                    const int i = order.at(k);
                    (*tsv)[size_t(i)] = readers[t]->recognise(bmps.at(i), "piece");
                    lastNs[t] = bench::nowNs();
                }
            });
        }
        // Every thread waits at the start line before the clock starts.
        while (ready.load() < threads())
            std::this_thread::yield();
        const double cpu0 = cpuOf(RUSAGE_SELF);
        const qint64 t0 = bench::nowNs();
        start.set_value();
        for (std::thread& thread : running)
            thread.join();
        *cpu = cpuOf(RUSAGE_SELF) - cpu0;
        return (std::max(t0, *std::max_element(lastNs.begin(), lastNs.end())) - t0) / 1e6;
    }

private:
    std::vector<std::unique_ptr<InProcess>> readers;
};

// The pieces the module hands its recognisers for a picture: the engine's
// own plan and preparation, caught where they would be read.
class PieceCatcher : public lumaread::OcrEngine_Tesseract
{
public:
    QList<QImage> pieces;

protected:
    lumaread::RecognizerResult readPieces(const lumaread::RecognizerJob& run) override
    {
        pieces = run.pieces;
        return lumaread::RecognizerResult::failed(QStringLiteral("caught"));
    }
};

// recognizerPath: the warm recogniser of the module folder, empty when it
// has none: the pieces are cut for the recogniser that reads them.
QList<QImage> modulePieces(const QImage& picture, const QString& recognizerPath)
{
    PieceCatcher catcher;
    if (!recognizerPath.isEmpty())
        catcher.setConfig({{QStringLiteral("recognizer_path"), recognizerPath}});
    QString error;
    const std::unique_ptr<lumaread::WorkFolder> folder = lumaread::WorkFolder::create(&error);
    lumaread::OcrJob job;
    job.picture = picture;
    job.languages = QStringList{QStringLiteral("eng")};
    job.folder = folder.get();
    catcher.recognize(job);
    return catcher.pieces;
}

// How long pieces that take eachMs take on recognizers side by side, handed
// out largest first to whichever is free first, as the module hands them.
double scheduledMs(const QList<QImage>& pieces, const QList<double>& eachMs, int recognizers)
{
    std::vector<double> busyUntil(size_t(qMax(1, recognizers)), 0.0);
    for (const int i : lumaread::Recognizer::largestFirst(pieces)) {
        auto first = std::min_element(busyUntil.begin(), busyUntil.end());
        *first += eachMs.value(i);
    }
    return *std::max_element(busyUntil.begin(), busyUntil.end());
}

// One child run of this program per CPU set, each under taskset.
int runMasks(const QStringList& args, const QStringList& masks)
{
    const int cpus = int(::sysconf(_SC_NPROCESSORS_ONLN));
    int status = 0;
    for (const QString& mask : masks) {
        QStringList childArgs = args.mid(1);
        const int at = childArgs.indexOf(QStringLiteral("--cpus"));
        if (at >= 0)
            childArgs.erase(childArgs.begin() + at, childArgs.begin() + qMin(at + 2, int(childArgs.size())));
        childArgs << QStringLiteral("--mask") << mask;
        QString program = args.first();
        if (mask != QLatin1String("all")) {
            const int last = mask.section(QLatin1Char('-'), -1).toInt();
            if (last >= cpus) {
                printNote(QStringLiteral("cpus %1: skipped, this machine has %2").arg(mask).arg(cpus));
                continue;
            }
            childArgs.prepend(program);
            childArgs.prepend(mask);
            childArgs.prepend(QStringLiteral("-c"));
            program = QStringLiteral("taskset");
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The floor runs one OpenMP thread, as the module's recognisers do;
        // libgomp reads it when it is loaded, before main.
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(program, childArgs);
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            status = 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList rawArgs;
    for (int i = 0; i < argc; ++i)
        rawArgs << QString::fromLocal8Bit(argv[i]);
    const int maskAt = rawArgs.indexOf(QStringLiteral("--mask"));
    if (maskAt < 0) {
        const int cpusAt = rawArgs.indexOf(QStringLiteral("--cpus"));
        const QString masks = cpusAt >= 0 && cpusAt + 1 < rawArgs.size() ? rawArgs.at(cpusAt + 1)
                                                                          : QStringLiteral("all,0-7,0-3,0-1");
        QCoreApplication app(argc, argv);
        return runMasks(rawArgs, masks.split(QLatin1Char(',')));
    }
    const QString mask = rawArgs.value(maskAt + 1);

    bench::Session session(argc, argv, QStringLiteral("warm-") + mask);
    // Room for the shown picture beside the layer's, as the demo viewer
    // makes it (Qt's default 10 MB keeps one full-HD picture).
    QPixmapCache::setCacheLimit(64 * 1024);
    const QStringList& args = session.args();
    const int reps = session.reps(3);
    const QString& tmp = session.tmp();
    const QString chosenModule = session.stringOption(QStringLiteral("--module"));
    const QString moduleDir = chosenModule.isEmpty() ? bench::moduleDir() : chosenModule;
    const bool warmHelper = QFileInfo(moduleDir + QStringLiteral("/lumaread-recognizer")).isExecutable();

    QWidget* layer = session.layer(moduleDir);
    ReportRecorder& recorder = session.recorder();
    QWidget& host = session.host(QSize(1920, 1080));

    InProcess floor;
    if (!floor.init()) {
        std::fprintf(stderr, "cannot load the English model in-process\n");
        return 2;
    }
    // As many threads as the module runs recognisers in this process (under
    // taskset the count follows the mask, and the threads with it).
    const int recognizers = lumaread::recognizercount::count();
    ThreadedFloor threadedFloor;
    if (!threadedFloor.init(recognizers)) {
        std::fprintf(stderr, "cannot load the English model in-process on %d threads\n", recognizers);
        return 2;
    }
    // On every CPU set but all, the pages the ceilings name: on two
    // CPUs the small and the full-HD pages, on four and eight the label and
    // the dense page. The floors and the bare run use one thread whatever
    // the set: measured on all CPUs only, and elsewhere the bare run and the
    // pieces floor once (for the words, the ratios and the scheduled floor),
    // so that the whole benchmark stays within a few minutes. The threaded
    // floor follows the set: measured on each, every repetition.
    const bool allCpus = mask == QLatin1String("all");
    const bool twoCpus = mask == QLatin1String("0-1");
    QList<Page> list = pages(args);
    if (!allCpus) {
        QList<Page> kept;
        for (const Page& p : list) {
            const bool fullHd = p.name.startsWith(QLatin1String("fullhd")) || p.name.startsWith(QLatin1String("dark"))
                                || p.name.startsWith(QLatin1String("twocolumn"));
            if (twoCpus ? (p.small || fullHd)
                        : (p.name.startsWith(QLatin1String("label")) || p.name == QLatin1String("fullhd_1920x1080")))
                kept.append(p);
        }
        list = kept;
    }
    cpu_set_t usable;
    CPU_ZERO(&usable);
    sched_getaffinity(0, sizeof usable, &usable);
    std::printf("# cpus %s: %d of %d usable, module %s (%s), %d repetitions (small pages %d), load %s\n",
                qPrintable(mask), CPU_COUNT(&usable), int(::sysconf(_SC_NPROCESSORS_ONLN)), qPrintable(moduleDir),
                warmHelper ? "warm recogniser" : "program only", reps, reps * 2,
                qPrintable(QString::fromLatin1([] {
                    QFile f(QStringLiteral("/proc/loadavg"));
                    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
                }())));
    std::fflush(stdout);

    const QString tesseract = bench::realTesseract();
    const QString outBase = tmp + QStringLiteral("/bare");
    int fileNumber = 0;
    bench::ProcessTreeSampler sampler;

    struct Measured
    {
        double wallMs = 0;
        double cpu = 0;    // every process, this one's own threads included
        qint64 rssKb = 0;  // peak, summed over the descendants
        qint64 pssKb = 0;
        int readers = 0; // most processes that read at once
        QString text;
    };
    // Times and CPU come from runs without the memory sampler: reading
    // every process's /proc entries each 10 ms, and each process's page
    // tables for its PSS, cost the module a share of its cores and stalled
    // its workers' memory calls (dense full HD on two CPUs: 1306 ms
    // sampled, 1091 ms not; the in-process floors are never sampled).
    // Memory and the readers at once come from sampled runs of their own.
    auto moduleRun = [&](const Page& page, const QString& source, bool sampled) -> Measured {
        Measured m;
        const QString path = tmp + QStringLiteral("/pic-%1.png").arg(++fileNumber);
        QFile::copy(source, path);
        // The host shows the picture before it attaches the layer, as a
        // viewer does: the layer takes the decoded picture from the pixmap
        // cache, and the time is the layer's, not the PNG decoder's (15 to
        // 25 ms for a full-HD page, which the floors do not pay either).
        const QPixmap shown(path);
        const int before = recorder.count();
        const bench::CpuMark a = bench::cpuMark();
        if (sampled)
            sampler.start();
        const qint64 t0 = bench::nowNs();
        QMetaObject::invokeMethod(layer, "attach", Qt::DirectConnection, Q_ARG(QWidget*, &host),
                                  Q_ARG(QString, path), Q_ARG(QPoint, QPoint(0, 0)));
        const bool reported = recorder.waitForCount(before + 1);
        const qint64 t1 = reported ? recorder.reports().at(before).ns : bench::nowNs();
        if (sampled)
            sampler.stop();
        const bench::CpuMark b = bench::cpuMark();
        QFile::remove(path);
        if (!reported || recorder.reports().at(before).map.value(QStringLiteral("status")) != QLatin1String("success")) {
            std::fprintf(stderr, "%s: no text\n", qPrintable(page.name));
            m.wallMs = qQNaN();
            return m;
        }
        m.wallMs = (t1 - t0) / 1e6;
        m.cpu = bench::descendantsCpuBetween(a, b) + (b.self - a.self) - (sampled ? sampler.samplerCpuSeconds() : 0.0);
        if (sampled) {
            m.rssKb = sampler.peakRssKb();
            m.pssKb = sampler.peakPssKb();
            m.readers = sampler.peakLeaves();
        }
        QMetaObject::invokeMethod(layer, "getFullText", Qt::DirectConnection, Q_RETURN_ARG(QString, m.text));
        return m;
    };
    auto bareRun = [&](const QString& source, QStringList* words, bool sampled) -> Measured {
        Measured m;
        if (sampled)
            sampler.start(true);
        const bench::ChildRun run = bench::runChild(tesseract, bench::tesseractArguments(source, outBase),
                                                    bench::tesseractEnvironment(true));
        if (sampled) {
            sampler.stop();
            m.rssKb = sampler.peakRssKb();
            m.pssKb = sampler.peakPssKb();
        }
        m.wallMs = run.exitCode == 0 ? run.wallMs : qQNaN();
        m.cpu = run.cpuSeconds;
        if (words) {
            QFile f(outBase + QStringLiteral(".tsv"));
            if (f.open(QIODevice::ReadOnly))
                *words = tsvWords(f.readAll());
        }
        QFile::remove(outBase + QStringLiteral(".tsv"));
        return m;
    };

    bool firstRecognition = true;
    for (const Page& page : list) {
        const QString source = tmp + QLatin1Char('/') + page.name + QStringLiteral(".png");
        bench::savePng(page.picture, source);
        QFile png(source);
        png.open(QIODevice::ReadOnly);
        const QByteArray pngBytes = png.readAll();
        const int pageReps = page.small ? reps * 2 : reps;
        const QString prefix = QStringLiteral("warm_cpus%1_%2").arg(mask == QLatin1String("all") ? QStringLiteral("All") : mask, page.name);

        // The first recognition of this process: the recogniser starts.
        const Measured first = moduleRun(page, source, false);
        if (firstRecognition)
            printValue(prefix + QStringLiteral("_first_after_startup"), first.wallMs, QStringLiteral("ms"),
                       QStringLiteral("(the first recognition of the process; later pages are warm)"));
        firstRecognition = false;
        QStringList bareWords;
        const Measured firstBare = bareRun(source, &bareWords, false);
        // The floor over the very pieces the module reads (same plan, same
        // preparation), in this process on one thread.
        const QList<QImage> pieces =
            modulePieces(QImage(source), warmHelper ? moduleDir + QStringLiteral("/lumaread-recognizer") : QString());
        QList<QByteArray> bmps;
        for (const QImage& piece : pieces)
            bmps.append(lumaread::encodePiece(piece));
        const QList<int> order = lumaread::Recognizer::largestFirst(pieces);
        Samples module, moduleCpu, moduleRss, modulePss, bare, bareCpu, bareRss, floorMs, floorCpu, pairRatio, cpuRatio;
        Samples piecesMs, piecesCpu, piecesScheduled, piecesCpuRatio, threadsMs, threadsCpu, threadsPairRatio;
        QString moduleText = first.text;
        QByteArray floorTsv;
        int piecesWords = -1;
        int threadsWords = -1;
        int readers = 0;
        for (int i = 0; i < pageReps; ++i) {
            Measured m;
            Measured b = firstBare;
            std::vector<QByteArray> tsv;
            double tc = 0;
            double tm = 0;
            // The module and the threaded floor run one right after the
            // other, in turns first: the machine's speed drifts over seconds
            // (the 12 px page's floor read in 0.82 s and 1.06 s five minutes
            // apart), and a bare run between them would make the pair
            // seconds apart.
            if (!allCpus) {
                m = moduleRun(page, source, false);
                tm = threadedFloor.read(bmps, order, &tc, &tsv);
            } else if (i % 2 == 0) {
                m = moduleRun(page, source, false);
                tm = threadedFloor.read(bmps, order, &tc, &tsv);
                b = bareRun(source, nullptr, false);
            } else {
                b = bareRun(source, nullptr, false);
                tm = threadedFloor.read(bmps, order, &tc, &tsv);
                m = moduleRun(page, source, false);
            }
            threadsMs.add(tm);
            threadsCpu.add(tc);
            threadsWords = wordsOfPieces(tsv);
            threadsPairRatio.add(m.wallMs / tm);
            // Memory: a sampled run of the module's of its own each time,
            // the bare run's once (its peak is the same to 0.1 MB).
            const Measured ms = moduleRun(page, source, true);
            readers = qMax(readers, ms.readers);
            moduleRss.add(ms.rssKb / 1024.0);
            modulePss.add(ms.pssKb / 1024.0);
            if (i == 0)
                bareRss.add(bareRun(source, nullptr, true).rssKb / 1024.0);
            module.add(m.wallMs);
            moduleCpu.add(m.cpu);
            bare.add(b.wallMs);
            bareCpu.add(b.cpu);
            pairRatio.add(m.wallMs / b.wallMs);
            cpuRatio.add(m.cpu / b.cpu);
            if (!m.text.isEmpty())
                moduleText = m.text;
            if (!allCpus && i > 0)
                continue;
            QList<double> eachMs;
            double pc = 0;
            piecesMs.add(floor.readPieces(bmps, &pc, &eachMs, &tsv));
            piecesCpu.add(pc);
            piecesScheduled.add(scheduledMs(pieces, eachMs, recognizers));
            piecesCpuRatio.add(m.cpu / pc);
            piecesWords = wordsOfPieces(tsv);
            if (!allCpus)
                continue;
            double fc = 0;
            floorMs.add(floor.read(pngBytes, &fc, &floorTsv));
            floorCpu.add(fc);
        }
        QString moduleRatios = ratioText(module.median() / bare.median(), prefix + QStringLiteral("_bare_omp1"));
        if (allCpus)
            moduleRatios = ratioText(module.median() / floorMs.median(), prefix + QStringLiteral("_floor"))
                           + QLatin1Char(' ') + moduleRatios;
        moduleRatios += QLatin1Char(' ')
                        + ratioText(module.median() / piecesScheduled.median(),
                                    prefix + QStringLiteral("_floor_pieces_scheduled"))
                        + QLatin1Char(' ')
                        + ratioText(module.median() / threadsMs.median(), prefix + QStringLiteral("_floor_pieces_threads"));
        printFigure(prefix + QStringLiteral("_module"), module, QStringLiteral("ms"), moduleRatios);
        printCount(prefix + QStringLiteral("_module_readers_peak"), readers, QStringLiteral("n"),
                   QStringLiteral("(most of the module's processes reading at once; %1 piece(s))").arg(pieces.size()));
        if (allCpus)
            printFigure(prefix + QStringLiteral("_floor"), floorMs, QStringLiteral("ms"),
                        QStringLiteral("(in-process, model loaded once, one thread, whole picture)"));
        const QString once = allCpus ? QString() : QStringLiteral(", once");
        printFigure(prefix + QStringLiteral("_floor_pieces"), piecesMs, QStringLiteral("ms"),
                    QStringLiteral("(in-process, one thread, the module's %1 piece(s) summed%2)")
                        .arg(pieces.size())
                        .arg(once));
        printFigure(prefix + QStringLiteral("_floor_pieces_scheduled"), piecesScheduled, QStringLiteral("ms"),
                    QStringLiteral("(each piece's in-process time, laid largest first over %1 recogniser(s)%2)")
                        .arg(recognizers)
                        .arg(once));
        printFigure(prefix + QStringLiteral("_floor_pieces_threads"), threadsMs, QStringLiteral("ms"),
                    QStringLiteral("(in-process, the same pieces largest first on %1 thread(s) side by side; "
                                   "words=%2 floor_pieces=%3%4)")
                        .arg(threadedFloor.threads())
                        .arg(threadsWords)
                        .arg(piecesWords)
                        .arg(threadsWords == piecesWords ? QString() : QStringLiteral(" DIFFER")));
        printFigure(prefix + QStringLiteral("_threads_pair_ratio"), threadsPairRatio, QStringLiteral("x"),
                    QStringLiteral("(module/floor_pieces_threads per repetition, run one right after the other)"));
        printFigure(prefix + QStringLiteral("_floor_pieces_threads_cpu"), threadsCpu, QStringLiteral("s"),
                    QStringLiteral("(this process over the timed span)"));
        printFigure(prefix + QStringLiteral("_floor_pieces_cpu"), piecesCpu, QStringLiteral("s"));
        printFigure(prefix + QStringLiteral("_pieces_cpu_ratio"), piecesCpuRatio, QStringLiteral("x"),
                    QStringLiteral("(module CPU/floor_pieces CPU%1)")
                        .arg(allCpus ? QStringLiteral(" per repetition") : QStringLiteral(", first repetition")));
        if (allCpus)
            printFigure(prefix + QStringLiteral("_floor_cpu"), floorCpu, QStringLiteral("s"));
        printFigure(prefix + QStringLiteral("_bare_omp1"), bare, QStringLiteral("ms"));
        printFigure(prefix + QStringLiteral("_pair_ratio"), pairRatio, QStringLiteral("x"),
                    allCpus ? QStringLiteral("(module/bare_omp1 per repetition)")
                            : QStringLiteral("(module per repetition/the one bare_omp1 run)"));
        printFigure(prefix + QStringLiteral("_module_cpu"), moduleCpu, QStringLiteral("s"),
                    QStringLiteral("(all processes: this one, recognisers, workers)"));
        printFigure(prefix + QStringLiteral("_bare_cpu"), bareCpu, QStringLiteral("s"));
        printFigure(prefix + QStringLiteral("_cpu_ratio"), cpuRatio, QStringLiteral("x"),
                    QStringLiteral("(module/bare per repetition)"));
        printFigure(prefix + QStringLiteral("_module_rss"), moduleRss, QStringLiteral("MB"),
                    ratioText(moduleRss.median() / bareRss.median(), prefix + QStringLiteral("_bare_rss"))
                        + QStringLiteral(" (peak summed over the module's processes)"));
        printFigure(prefix + QStringLiteral("_module_pss"), modulePss, QStringLiteral("MB"),
                    ratioText(modulePss.median() / bareRss.median(), prefix + QStringLiteral("_bare_rss"))
                        + QStringLiteral(" (shared pages split)"));
        printFigure(prefix + QStringLiteral("_bare_rss"), bareRss, QStringLiteral("MB"));
        // What the module's processes hold while they wait for the next
        // picture (a warm recogniser and its workers; nothing for the program).
        sampler.start();
        sampler.stop();
        printValue(prefix + QStringLiteral("_idle_rss"), sampler.peakRssKb() / 1024.0, QStringLiteral("MB"),
                   QStringLiteral("pss=%1 MB (the module's processes while they wait, after this page)")
                       .arg(sampler.peakPssKb() / 1024.0, 0, 'f', 1));
        const QStringList moduleWords = wordsOf(moduleText);
        const WordScore vsBare = scoreWords(bareWords, moduleWords);
        printCount(prefix + QStringLiteral("_words"), moduleWords.size(), QStringLiteral("n"),
                   QStringLiteral("drawn=%1 bare=%2 floor=%3 floor_pieces=%4 floor_pieces_threads=%5 "
                                  "distance_vs_bare=%6")
                       .arg(page.drawnWords)
                       .arg(bareWords.size())
                       .arg(allCpus ? QString::number(tsvWords(floorTsv).size()) : QStringLiteral("-"))
                       .arg(piecesWords)
                       .arg(threadsWords)
                       .arg(vsBare.distance));
        std::fflush(stdout);
    }
    return 0;
}
