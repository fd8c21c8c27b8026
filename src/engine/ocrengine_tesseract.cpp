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

#include <cmath>
#include <vector>

namespace lumaread {

void OcrEngine_Tesseract::setConfig(const QMap<QString, QString>& config)
{
    this->config = config;
}

int OcrEngine_Tesseract::timeLimitMs() const
{
    bool ok = false;
    const int configured = config.value(QStringLiteral("time_limit_ms")).toInt(&ok);
    return ok && configured > 0 ? configured : tesseractrun::kTimeLimitMs;
}

OcrOutcome OcrEngine_Tesseract::recognize(const OcrJob& job)
{
    if (job.isCancelled())
        return OcrOutcome::cancelled();
    if (!job.folder || job.picture.isNull())
        return OcrOutcome::failed(QStringLiteral("no picture to recognise"));

    // The picture turned, straightened, evened out or reduced first when
    // it needs it; the plan is made on what Tesseract will see: its panels,
    // each in one or more pieces, every piece made ready for it.
    PreparedPicture page = preparePicture(job.picture);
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
    const int recognizers = maxChildren();
    const PicturePlan plan = planPicture(page.image, recognizers);
    qCDebug(lumaread::lcEngine) << "plan of a" << page.image.size() << "picture:" << plan.panels.size()
                                << "panel(s)";
    // How the boxes of each piece go back to the picture (its prepared
    // pixels go to the recogniser).
    struct PieceWay
    {
        PreparedPiece prepared;
        QSize size;
        bool continuesFlow = false;
    };
    std::vector<PieceWay> pieces;
    RecognizerJob run;
    for (int i = 0; i < plan.panels.size(); ++i) {
        const Panel& panel = plan.panels.at(i);
        qCDebug(lumaread::lcEngine).nospace()
            << "panel " << i + 1 << ": " << panel.rect << (panel.dark ? ", dark" : ", light")
            << ", text height " << panel.textHeight << " px, factor " << panel.factor << ", "
            << panel.covered.size() << " part(s) covered, " << panel.bars.size() << " bar(s)";
        for (const Piece& piece : panel.pieces) {
            if (job.isCancelled())
                return OcrOutcome::cancelled();
            PieceWay way{preparePiece(page, panel, piece), QSize(), piece.continuesFlow};
            way.size = way.prepared.image.size();
            qCDebug(lumaread::lcEngine).nospace()
                << "piece " << pieces.size() + 1 << ": panel " << i + 1 << ", " << piece.rect << ", read as "
                << way.size << (piece.continuesFlow ? ", continues" : "");
            run.pieces.append(way.prepared.image);
            way.prepared.image = QImage();
            pieces.push_back(std::move(way));
        }
    }
    run.languages = job.languages;
    run.parallel = recognizers;
    run.timeLimitMs = timeLimitMs();
    run.cancelled = job.cancelled;
    run.folder = job.folder;
    qCDebug(lumaread::lcEngine) << run.pieces.size() << "piece(s)," << recognizers
                                << "at a time, languages" << job.languages.join(QLatin1Char('+'));
    RecognizerResult read = readPieces(run);
    if (read.kind == RecognizerResult::Read)
        qCDebug(lumaread::lcEngine) << pieces.size() << "piece(s) read, up to" << recognizers << "at a time";
    else if (read.kind != RecognizerResult::Cancelled)
        qCWarning(lumaread::lcEngine) << "the pieces could not be read:" << read.error;
    if (read.kind == RecognizerResult::Cancelled || job.isCancelled())
        return OcrOutcome::cancelled();
    if (read.kind != RecognizerResult::Read)
        return OcrOutcome::failed(read.error);

    std::vector<PieceResult> results;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const PreparedPiece& prepared = pieces[i].prepared;
        std::unique_ptr<OcrResultNode> tree = readTsvResult(read.tsv.at(int(i)), pieces[i].size);
        if (!tree)
            return OcrOutcome::failed(QStringLiteral("Tesseract's result could not be read"));
        // Within the piece: columns of a page are pieces of their own.
        joinRows(tree.get());
        results.push_back({std::move(tree),
                           [&prepared, bounds = job.picture.rect()](const QRect& box) {
                               // A straightened word near a corner may reach past the picture.
                               return prepared.mapToPicture(box).intersected(bounds);
                           },
                           pieces[i].continuesFlow});
    }

    // One piece that is the picture itself (preparePiece hands it back
    // untouched): its tree is the result exactly as Tesseract gave it.
    const bool untouched = results.size() == 1 && pieces.size() == 1 && pieces.front().prepared.isPicture;
    std::unique_ptr<OcrResultNode> tree =
        untouched ? std::move(results.front().tree) : mergeResults(results, job.picture.size());
    const bool words = hasWords(tree.get());
    return {words ? OcrOutcome::Words : OcrOutcome::NoWords, QString(), std::move(tree)};
}

RecognizerResult OcrEngine_Tesseract::readPieces(const RecognizerJob& run)
{
    // The warm helper when the module has one; the program when it has none
    // or the helper cannot run (not built, not startable, languages it
    // cannot load: the program then says why in its own words).
    const QString helper = config.value(QStringLiteral("recognizer_path"));
    if (!helper.isEmpty()) {
        if (!warm || warmPath != helper) {
            warm = std::make_unique<WarmRecognizer>(helper);
            warmPath = helper;
        }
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
