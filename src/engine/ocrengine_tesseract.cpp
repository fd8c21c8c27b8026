#include "engine/ocrengine_tesseract.h"

#include "engine/panelfinder.h"
#include "engine/pictureprep.h"
#include "engine/programrecognizer.h"
#include "engine/recognizercount.h"
#include "engine/regionplan.h"
#include "engine/resultmerge.h"
#include "engine/rowjoin.h"
#include "engine/tesseractrun.h"
#include "engine/tsvreader.h"
#include "engine/warmrecognizer.h"
#include "engine/workfolder.h"
#include "platform/logging.h"

#include <QDeadlineTimer>
#include <QThreadPool>

#include <cmath>
#include <future>
#include <vector>

namespace lumaread {

void OcrEngine_Tesseract::setConfig(const QMap<QString, QString>& config)
{
    this->config = config;
}

namespace {

// What one recognition reads of Tesseract's results, all pieces together.
// A dense full-HD page gives 1,094 words in about 1,300 rows and 100 KB;
// the limits leave 45 times as many words and about 75 times the rows and
// the bytes, and bound what a flooding or hostile program costs: the bytes
// are counted as they arrive (the runs are ended once over), the rows
// before a piece is split, the words as they are kept.
constexpr qint64 kMaxResultBytes = 8 * 1024 * 1024;
constexpr qint64 kMaxResultRows = 100000;
constexpr qint64 kMaxResultWords = 50000;

} // namespace

int OcrEngine_Tesseract::timeLimitMs() const
{
    bool ok = false;
    const int configured = config.value(QStringLiteral("time_limit_ms")).toInt(&ok);
    return ok && configured > 0 ? configured : tesseractrun::kTimeLimitMs;
}

OcrOutcome OcrEngine_Tesseract::recognize(const OcrJob& job)
{
    // The time limit covers the whole recognition, reading the results too.
    const QDeadlineTimer deadline(timeLimitMs());
    if (job.isCancelled())
        return OcrOutcome::cancelled();
    if (!job.folder || job.picture.isNull())
        return OcrOutcome::failed(QStringLiteral("no picture to recognise"));

    // The picture turned, straightened, evened out or reduced first when
    // it needs it; the plan is made on what Tesseract will see: its panels,
    // each in one or more pieces, every piece made ready for it. Most
    // pictures are screenshots, which need nothing: their plan is made on
    // the picture meanwhile, on another core (the preparation's look at a
    // full-HD screenshot takes 12 ms, the plan 20 ms, on a quiet machine),
    // and made again only when the preparation changes the picture.
    const int recognizers = maxChildren();
    const int pieceBudget = recognizercount::pieceBudget(recognizers);
    const qint64 pixelsPerPiece = piecePixels();
    std::future<PicturePlan> pictureAsItIs =
        std::async(std::launch::async, [&job, pieceBudget, pixelsPerPiece] {
            return planPicture(job.picture, pieceBudget, pixelsPerPiece);
        });
    PreparedPicture page = preparePicture(job.picture, job.languages);
    if (!page.isPicture && showsWindows(job.picture)) {
        // Windows of flat colour over a gradient or a photo: a screenshot,
        // which goes on as it is (one such desktop was taken for a photo
        // and turned upside down, bench_realscreens desktop_gradient).
        qCDebug(lumaread::lcEngine) << "windows of flat colour: read as a screenshot, not turned or evened out";
        page = PreparedPicture();
        page.image = job.picture;
        page.isPicture = true;
        page.panelRect = job.picture.rect();
    }
    const PicturePlan plan = page.isPicture ? pictureAsItIs.get() : planPicture(page.image, pieceBudget, pixelsPerPiece);
    qCDebug(lumaread::lcEngine) << "plan of a" << page.image.size() << "picture:" << plan.panels.size()
                                << "panel(s)";
    // How the boxes of each piece go back to the picture (its prepared
    // pixels go to the recogniser).
    struct PieceWay
    {
        int panel = 0;                // in plan.panels
        const Piece* piece = nullptr; // in that panel's pieces
        PreparedPiece prepared;
        QSize size;
    };
    std::vector<PieceWay> pieces;
    for (int i = 0; i < plan.panels.size(); ++i) {
        const Panel& panel = plan.panels.at(i);
        qCDebug(lumaread::lcEngine).nospace()
            << "panel " << i + 1 << ": " << panel.rect << (panel.dark ? ", dark" : ", light")
            << ", text height " << panel.textHeight << " px, factor " << panel.factor << ", "
            << panel.covered.size() << " part(s) covered, " << panel.bars.size() << " bar(s)";
        for (const Piece& piece : panel.pieces)
            pieces.push_back({i, &piece, {}, {}});
    }
    if (job.isCancelled())
        return OcrOutcome::cancelled();
    RecognizerJob run;
    run.languages = job.languages;
    run.parallel = recognizers;
    // The runs have the whole limit; reading their results counts against
    // the same deadline, begun before the pieces were made.
    run.timeLimitMs = timeLimitMs();
    run.maxResultBytes = kMaxResultBytes;
    run.cancelled = job.cancelled;
    run.folder = job.folder;
    expectPieces(run, int(pieces.size()));
    // Returned before the pieces are read: none come.
    struct Unexpect
    {
        OcrEngine_Tesseract* engine;
        const RecognizerJob& run;
        bool read = false;
        ~Unexpect()
        {
            if (!read)
                engine->expectPieces(run, 0);
        }
    } unexpect{this, run};
    // The pieces are made side by side on the cores the recognisers are
    // about to use: scaling and cutting out the 14 pieces of a full-HD page
    // of 12 px type took 21 ms one after another, before any was read.
    {
        QThreadPool preparers;
        preparers.setMaxThreadCount(qMax(1, recognizers));
        for (PieceWay& way : pieces) {
            preparers.start([&page, &plan, &way] {
                way.prepared = preparePiece(page, plan.panels.at(way.panel), *way.piece);
                way.size = way.prepared.image.size();
            });
        }
        preparers.waitForDone();
    }
    if (job.isCancelled())
        return OcrOutcome::cancelled();
    for (size_t k = 0; k < pieces.size(); ++k) {
        qCDebug(lumaread::lcEngine).nospace()
            << "piece " << k + 1 << ": panel " << pieces[k].panel + 1 << ", " << pieces[k].piece->rect
            << ", read as " << pieces[k].size << (pieces[k].piece->continuesFlow ? ", continues" : "");
        run.pieces.append(pieces[k].prepared.image);
        pieces[k].prepared.image = QImage();
    }
    qCDebug(lumaread::lcEngine) << run.pieces.size() << "piece(s)," << recognizers
                                << "at a time, languages" << job.languages.join(QLatin1Char('+'));
    unexpect.read = true;
    RecognizerResult read = readPieces(run);
    if (read.kind == RecognizerResult::Read)
        qCDebug(lumaread::lcEngine) << pieces.size() << "piece(s) read, up to" << recognizers << "at a time";
    if (read.kind == RecognizerResult::Cancelled || job.isCancelled())
        return OcrOutcome::cancelled();
    if (read.kind != RecognizerResult::Read)
        return OcrOutcome::failed(read.error);
    // A folder taken away during the run (the application quitting, or
    // someone else) ends the recognition: what Tesseract read may be gone.
    if (job.folder->isGone())
        return OcrOutcome::failed(QStringLiteral("the private folder was removed during the recognition"));
    qint64 resultBytes = 0;
    for (const QByteArray& tsv : qAsConst(read.tsv))
        resultBytes += tsv.size();
    if (resultBytes > kMaxResultBytes)
        return OcrOutcome::failed(QStringLiteral("Tesseract's results are larger than %1 MB together; not read")
                                      .arg(kMaxResultBytes / (1024.0 * 1024.0)));

    TsvBudget budget;
    budget.rowsLeft = kMaxResultRows;
    budget.wordsLeft = kMaxResultWords;
    budget.deadline = deadline;

    std::vector<PieceResult> results;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const PreparedPiece& prepared = pieces[i].prepared;
        std::unique_ptr<OcrResultNode> tree = readTsvResult(read.tsv.at(int(i)), pieces[i].size, &budget);
        switch (budget.exceeded) {
        case TsvBudget::Rows:
            return OcrOutcome::failed(QStringLiteral("Tesseract's results hold more than %1 rows together; not read")
                                          .arg(kMaxResultRows));
        case TsvBudget::Words:
            return OcrOutcome::failed(QStringLiteral("Tesseract's results hold more than %1 words together; not read")
                                          .arg(kMaxResultWords));
        case TsvBudget::Time:
            return OcrOutcome::failed(QStringLiteral("reading Tesseract's results did not finish within %1 s")
                                          .arg(timeLimitMs() / 1000.0));
        case TsvBudget::Nothing:
            break;
        }
        if (!tree)
            return OcrOutcome::failed(QStringLiteral("Tesseract's result could not be read"));
        // Within the piece: columns of a page are pieces of their own.
        joinRows(tree.get());
        results.push_back({std::move(tree),
                           [&prepared, bounds = job.picture.rect()](const QRect& box) {
                               // A straightened word near a corner may reach past the picture.
                               return prepared.mapToPicture(box).intersected(bounds);
                           },
                           pieces[i].piece->continuesFlow});
    }

    // One piece that is the picture itself (preparePiece hands it back
    // untouched): its tree is the result exactly as Tesseract gave it.
    const bool untouched = results.size() == 1 && pieces.size() == 1 && pieces.front().prepared.isPicture;
    std::unique_ptr<OcrResultNode> tree =
        untouched ? std::move(results.front().tree) : mergeResults(results, job.picture.size());
    const bool words = hasWords(tree.get());
    return {words ? OcrOutcome::Words : OcrOutcome::NoWords, QString(), std::move(tree)};
}

qint64 OcrEngine_Tesseract::piecePixels() const
{
    // Pieces are cut for the recogniser that reads them first; when the warm
    // one turns out unavailable, the program reads the same pieces.
    return config.value(QStringLiteral("recognizer_path")).isEmpty() ? kProgramPiecePixels : kWarmPiecePixels;
}

WarmRecognizer* OcrEngine_Tesseract::warmRecognizer()
{
    const QString helper = config.value(QStringLiteral("recognizer_path"));
    if (helper.isEmpty())
        return nullptr;
    if (!warm || warmPath != helper) {
        warm = std::make_unique<WarmRecognizer>(helper);
        warmPath = helper;
    }
    return warm.get();
}

void OcrEngine_Tesseract::expectPieces(const RecognizerJob& run, int pieces)
{
    if (WarmRecognizer* warm = warmRecognizer())
        warm->expect(run, pieces);
}

RecognizerResult OcrEngine_Tesseract::readPieces(const RecognizerJob& run)
{
    // The warm helper when the module has one; the program when it has none
    // or the helper cannot run (not built, not startable, languages it
    // cannot load: the program then says why in its own words).
    if (WarmRecognizer* warm = warmRecognizer()) {
        RecognizerResult read = warm->read(run);
        if (read.kind != RecognizerResult::Unavailable)
            return read;
        qCDebug(lumaread::lcEngine) << "the warm recogniser is unavailable; running the program";
    }
    ProgramRecognizer program(config.value(QStringLiteral("tesseract_path")),
                              config.value(QStringLiteral("tesseract_error")));
    return program.read(run);
}

OcrEngine_Tesseract::OcrEngine_Tesseract() = default;
OcrEngine_Tesseract::~OcrEngine_Tesseract() = default;

int OcrEngine_Tesseract::maxChildren()
{
    return recognizercount::count();
}

} // namespace lumaread
