#include "engine/ocrengine_tesseract.h"

#include "engine/ocrengine_other.h"
#include "engine/pictureprep.h"
#include "engine/regionplan.h"
#include "engine/resultmerge.h"
#include "engine/tesseractrun.h"
#include "engine/tsvreader.h"
#include "engine/workfolder.h"

#include <QThread>

#include <cmath>
#include <vector>

namespace {

// A result file larger than this is not Tesseract's: a dense full-HD page
// gives about 100 KB.
constexpr qint64 kMaxResultBytes = 64 * 1024 * 1024;

// Words of the picture read as it is keep the floor of 30
// (kWordConfidenceFloor); of a prepared piece (cut out, a negative, scaled)
// every word Tesseract gives is kept. Measured: floors of 0 / 10 / 30 read
// 0.888 / 0.890 / 0.889 in order and 0.927 / 0.925 / 0.924 of the words of
// bench_realscreens, 0.994 / 0.992 / 0.992 of bench_screenshots' composites,
// where a word read right at confidence 0 ("morning" on a dark desktop)
// was lost at 30.
constexpr double kPreparedConfidenceFloor = 0.0;

} // namespace

int OcrEngine_Tesseract::timeLimitMs() const
{
    bool ok = false;
    const int configured = config.value(QStringLiteral("time_limit_ms")).toInt(&ok);
    return ok && configured > 0 ? configured : tesseractrun::kTimeLimitMs;
}

OcrOutcome OcrEngine_Tesseract::recognize(const OcrJob& job)
{
    // The old tree belongs to another picture.
    root.reset();
    if (job.isCancelled())
        return {OcrOutcome::Cancelled, QString()};
    if (!job.folder || job.picture.isNull())
        return OcrOutcome::failed(QStringLiteral("no picture to recognise"));

    // The pieces Tesseract reads: the panels of the picture, each in one
    // or more pieces, every piece made ready for it and written as a copy.
    const PicturePlan plan = planPicture(job.picture, maxChildren());
    // A piece on its way: how its boxes go back to the picture, once its
    // copy is written (the prepared pixels are not kept).
    struct PieceRun
    {
        PreparedPiece prepared;
        QSize size;
        bool continuesFlow = false;
        QString outputBase;
    };
    std::vector<PieceRun> pieces;
    QList<QStringList> runs;
    for (const Panel& panel : plan.panels) {
        for (const Piece& piece : panel.pieces) {
            if (job.isCancelled())
                return {OcrOutcome::Cancelled, QString()};
            const QString name = QStringLiteral("piece-%1").arg(pieces.size() + 1);
            const QString picturePath = job.folder->filePath(name + QStringLiteral(".bmp"));
            PieceRun run{preparePiece(job.picture, panel, piece), QSize(), piece.continuesFlow,
                         job.folder->filePath(name)};
            run.size = run.prepared.image.size();
            QString writeError;
            if (!writeCopy(run.prepared.image, picturePath, &writeError))
                return OcrOutcome::failed(writeError);
            run.prepared.image = QImage();
            runs.append(tesseractrun::arguments(picturePath, run.outputBase, job.languages));
            pieces.push_back(std::move(run));
        }
    }

    const QString program = config.value(QStringLiteral("tesseract_path"));
    const QList<tesseractrun::Outcome> outcomes =
        tesseractrun::runAll(program, runs, maxChildren(), timeLimitMs(), job.cancelled);
    if (job.isCancelled())
        return {OcrOutcome::Cancelled, QString()};

    std::vector<PieceResult> results;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const tesseractrun::Outcome& run = outcomes.at(int(i));
        if (run.status == tesseractrun::Outcome::Cancelled)
            return {OcrOutcome::Cancelled, QString()};
        if (run.status == tesseractrun::Outcome::NotRun)
            continue; // another piece failed first and says why
        if (run.status == tesseractrun::Outcome::FailedToStart
            && !config.value(QStringLiteral("tesseract_error")).isEmpty())
            return OcrOutcome::failed(config.value(QStringLiteral("tesseract_error")));
        if (!run.succeeded())
            return OcrOutcome::failed(run.errorLine);
        // Tesseract exits 0 also when it could not write its result: judge
        // the run by the file it wrote in our folder, and by nothing else.
        QByteArray bytes;
        QString readError;
        if (!readOwnResultFile(pieces[i].outputBase + QStringLiteral(".tsv"), run.started,
                               kMaxResultBytes, &bytes, &readError))
            return OcrOutcome::failed(run.errorLine.isEmpty() ? readError : run.errorLine);
        const PreparedPiece& prepared = pieces[i].prepared;
        std::unique_ptr<OcrResultNode> tree = readTsvResult(
            bytes, pieces[i].size, prepared.isPicture ? kWordConfidenceFloor : kPreparedConfidenceFloor);
        if (!tree)
            return OcrOutcome::failed(QStringLiteral("Tesseract's result could not be read"));
        results.push_back({std::move(tree), [&prepared](const QRect& box) { return prepared.mapToPicture(box); },
                           pieces[i].continuesFlow});
    }

    // One piece that is the picture itself (preparePiece hands it back
    // untouched): its tree is the result exactly as Tesseract gave it.
    const bool untouched = results.size() == 1 && pieces.size() == 1 && pieces.front().prepared.isPicture;
    std::unique_ptr<OcrResultNode> tree =
        untouched ? std::move(results.front().tree) : mergeResults(results, job.picture.size());
    const bool words = hasWords(tree.get());
    root = std::move(tree);
    return {words ? OcrOutcome::Words : OcrOutcome::NoWords, QString()};
}

int OcrEngine_Tesseract::maxChildren()
{
    // One core stays the host's.
    return qMax(1, QThread::idealThreadCount() - 1);
}

bool OcrEngine_Tesseract::reservedOperation()
{
    showNotImplemented();
    return false;
}

QList<OcrResultNode*> OcrEngine_Tesseract::itemsAtLevel(int level) const
{
    return ::itemsAtLevel(root.get(), level);
}
