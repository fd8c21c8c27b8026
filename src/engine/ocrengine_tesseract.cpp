#include "engine/ocrengine_tesseract.h"

#include "engine/ocrengine_other.h"
#include "engine/pictureprep.h"
#include "engine/regionplan.h"
#include "engine/resultmerge.h"
#include "engine/tesseractrun.h"
#include "engine/tsvreader.h"
#include "engine/workfolder.h"

#include <QFile>
#include <QImageWriter>
#include <QThread>

#include <cmath>
#include <vector>

namespace {

// A result file larger than this is not Tesseract's: a dense full-HD page
// gives about 100 KB.
constexpr qint64 kMaxResultBytes = 64 * 1024 * 1024;

// Leptonica reads a 24-bit BMP as fast as a PNG, and Qt writes one about ten
// times as fast (9 ms against 55-110 ms for full HD); Tesseract's output is
// byte for byte the same.
const char* const kCopyFormat = "BMP";

// Writes a new file (never one that is already there), readable by us
// alone, and makes sure it all reached the disk before Tesseract reads it.
bool writeCopy(const QImage& picture, const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = QStringLiteral("cannot write the picture copy: %1").arg(file.errorString());
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QImageWriter writer(&file, kCopyFormat);
    const bool written = writer.write(picture) && file.flush();
    if (!written) {
        // A write the disk took only part of fails without a reason
        // ("Unknown error"); writing the rest again tells it ("No space
        // left on device").
        file.flush();
    }
    if (!written || file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot write the picture copy: %1")
                     .arg(file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString());
        return false;
    }
    return true;
}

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

    // The pieces Tesseract reads: each panel of the picture made ready for
    // it, and a large panel cut into slices read side by side.
    // The picture turned, straightened, evened out or reduced first when
    // it needs it; the plan is made on what Tesseract will see.
    const PreparedPicture picture = preparePicture(job.picture);
    const RegionPlan plan = planRegions(picture.image);
    std::vector<PreparedPicture> panels;
    panels.reserve(size_t(plan.panels.size()));
    for (int i = 0; i < plan.panels.size(); ++i)
        panels.push_back(preparePanel(picture, plan, i));
    struct Piece
    {
        int panel;
        PanelSlice slice;
        QString picturePath;
        QString outputBase;
    };
    std::vector<Piece> pieces;
    for (int i = 0; i < int(panels.size()); ++i) {
        const QImage& image = panels[size_t(i)].image;
        const int parts = slicesWorthFor(qint64(image.width()) * image.height(), maxChildren());
        const int lineHeight = int(std::lround(plan.panels.at(i).textHeight * panels[size_t(i)].factor));
        for (const PanelSlice& slice : slicePanel(image, lineHeight, parts)) {
            const QString name = QStringLiteral("piece-%1").arg(pieces.size() + 1);
            pieces.push_back({i, slice, job.folder->filePath(name + QStringLiteral(".bmp")),
                              job.folder->filePath(name)});
        }
    }

    QList<QStringList> runs;
    for (const Piece& piece : pieces) {
        if (job.isCancelled())
            return {OcrOutcome::Cancelled, QString()};
        const QImage& image = panels[size_t(piece.panel)].image;
        QString writeError;
        if (!writeCopy(piece.slice.rect == image.rect() ? image : image.copy(piece.slice.rect),
                       piece.picturePath, &writeError))
            return OcrOutcome::failed(writeError);
        runs.append(tesseractrun::arguments(piece.picturePath, piece.outputBase, job.languages));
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
        const PreparedPicture& panel = panels[size_t(pieces[i].panel)];
        const QRect slice = pieces[i].slice.rect;
        std::unique_ptr<OcrResultNode> tree = readTsvResult(bytes, slice.size());
        if (!tree)
            return OcrOutcome::failed(QStringLiteral("Tesseract's result could not be read"));
        const QPoint offset = slice.topLeft();
        results.push_back({std::move(tree),
                           [&panel, offset, bounds = job.picture.rect()](const QRect& box) {
                               // A straightened word near a corner may reach past the picture.
                               return panel.mapToPicture(box.translated(offset)).intersected(bounds);
                           },
                           pieces[i].slice.continuesFlow});
    }

    // One piece that is the picture itself (preparePanel hands it back
    // untouched): its tree is the result exactly as Tesseract gave it.
    const bool untouched = results.size() == 1 && pieces.size() == 1
                           && panels.front().image.cacheKey() == job.picture.cacheKey();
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
