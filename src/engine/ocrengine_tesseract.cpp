#include "engine/ocrengine_tesseract.h"

#include "engine/ocrengine_other.h"
#include "engine/pictureprep.h"
#include "engine/regionplan.h"
#include "engine/resultmerge.h"
#include "engine/tesseractrun.h"
#include "engine/tsvreader.h"
#include "engine/workfolder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImageWriter>
#include <QThread>

#include <cmath>
#include <vector>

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

// Leptonica reads a 24-bit BMP as fast as a PNG, and Qt writes one about ten
// times as fast (9 ms against 55-110 ms for full HD); Tesseract's output is
// byte for byte the same.
const char* const kCopyFormat = "BMP";

// Writes a new file in the folder (never one that is already there),
// readable by us alone, and makes sure it all reached the disk before
// Tesseract reads it.
bool writeCopy(const QImage& picture, const WorkFolder& folder, const QString& name, QString* error)
{
    QFile file;
    QString openError;
    if (!folder.createFile(name, &file, &openError)) {
        *error = QStringLiteral("cannot write the picture copy: %1").arg(openError);
        return false;
    }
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

// Tesseract's standard output from its TSV header on: a wrapper script in
// its place may say something first, and that is not the result.
QByteArray fromTsvHeader(const QByteArray& output)
{
    static const QByteArray header("level\t");
    if (output.startsWith(header))
        return output;
    const int at = output.indexOf('\n' + header);
    return at < 0 ? output : output.mid(at + 1);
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
    // The time limit covers the whole recognition, reading the results too.
    const QDeadlineTimer deadline(timeLimitMs());
    // The old tree belongs to another picture.
    root.reset();
    if (job.isCancelled())
        return {OcrOutcome::Cancelled, QString()};
    if (!job.folder || job.picture.isNull())
        return OcrOutcome::failed(QStringLiteral("no picture to recognise"));

    // The pieces Tesseract reads: each panel of the picture made ready for
    // it, and a large panel cut into slices read side by side.
    const RegionPlan plan = planRegions(job.picture);
    std::vector<PreparedPicture> panels;
    panels.reserve(size_t(plan.panels.size()));
    for (int i = 0; i < plan.panels.size(); ++i)
        panels.push_back(preparePanel(job.picture, plan, i));
    struct Piece
    {
        int panel;
        PanelSlice slice;
        QString pictureName;
    };
    std::vector<Piece> pieces;
    for (int i = 0; i < int(panels.size()); ++i) {
        const QImage& image = panels[size_t(i)].image;
        const int parts = slicesWorthFor(qint64(image.width()) * image.height(), maxChildren());
        const int lineHeight = int(std::lround(plan.panels.at(i).textHeight * panels[size_t(i)].factor));
        for (const PanelSlice& slice : slicePanel(image, lineHeight, parts)) {
            pieces.push_back({i, slice, QStringLiteral("piece-%1.bmp").arg(pieces.size() + 1)});
        }
    }

    QList<QStringList> runs;
    for (const Piece& piece : pieces) {
        if (job.isCancelled())
            return {OcrOutcome::Cancelled, QString()};
        const QImage& image = panels[size_t(piece.panel)].image;
        QString writeError;
        if (!writeCopy(piece.slice.rect == image.rect() ? image : image.copy(piece.slice.rect),
                       *job.folder, piece.pictureName, &writeError))
            return OcrOutcome::failed(writeError);
        runs.append(tesseractrun::arguments(piece.pictureName, job.languages));
    }

    const QString program = config.value(QStringLiteral("tesseract_path"));
    tesseractrun::Limits limits;
    limits.timeLimitMs = int(qMax<qint64>(1, deadline.remainingTime()));
    limits.maxOutputBytes = kMaxResultBytes;
    const QList<tesseractrun::Outcome> outcomes = tesseractrun::runAll(
        program, runs, job.folder->descriptor(), maxChildren(), limits, job.cancelled);
    if (job.isCancelled())
        return {OcrOutcome::Cancelled, QString()};
    // A folder taken away during the run (the application quitting, or
    // someone else) ends the recognition: what Tesseract read may be gone.
    if (job.folder->isGone())
        return OcrOutcome::failed(QStringLiteral("the private folder was removed during the recognition"));

    TsvBudget budget;
    budget.rowsLeft = kMaxResultRows;
    budget.wordsLeft = kMaxResultWords;
    budget.deadline = deadline;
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
        // Tesseract exits 0 also when it could not give its result: judge
        // the run by what it wrote, and by nothing else.
        if (run.output.isEmpty())
            return OcrOutcome::failed(run.errorLine.isEmpty() ? QStringLiteral("Tesseract wrote no result")
                                                              : run.errorLine);
        const PreparedPicture& panel = panels[size_t(pieces[i].panel)];
        const QRect slice = pieces[i].slice.rect;
        std::unique_ptr<OcrResultNode> tree = readTsvResult(fromTsvHeader(run.output), slice.size(), &budget);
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
        const QPoint offset = slice.topLeft();
        results.push_back({std::move(tree),
                           [&panel, offset](const QRect& box) { return panel.mapToPicture(box.translated(offset)); },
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
