#include "engine/ocrengine_tesseract.h"

#include "engine/ocrengine_other.h"
#include "engine/tesseractrun.h"
#include "engine/tsvreader.h"
#include "engine/workfolder.h"

#include <QFile>
#include <QImageWriter>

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

    const QString picturePath = job.folder->filePath(QStringLiteral("picture.bmp"));
    const QString outputBase = job.folder->filePath(QStringLiteral("result"));
    QString writeError;
    if (!writeCopy(job.picture, picturePath, &writeError))
        return OcrOutcome::failed(writeError);

    const QString program = config.value(QStringLiteral("tesseract_path"));
    const QList<tesseractrun::Outcome> runs = tesseractrun::runAll(
        program, {tesseractrun::arguments(picturePath, outputBase, job.languages)}, 1, timeLimitMs(),
        job.cancelled);
    const tesseractrun::Outcome& run = runs.first();
    if (job.isCancelled() || run.status == tesseractrun::Outcome::Cancelled)
        return {OcrOutcome::Cancelled, QString()};
    if (run.status == tesseractrun::Outcome::FailedToStart
        && !config.value(QStringLiteral("tesseract_error")).isEmpty())
        return OcrOutcome::failed(config.value(QStringLiteral("tesseract_error")));
    if (!run.succeeded())
        return OcrOutcome::failed(run.errorLine);

    // Tesseract exits 0 also when it could not write its result: judge the
    // run by the file it wrote in our folder, and by nothing else.
    QByteArray bytes;
    QString readError;
    if (!readOwnResultFile(outputBase + QStringLiteral(".tsv"), run.started, kMaxResultBytes, &bytes,
                           &readError))
        return OcrOutcome::failed(run.errorLine.isEmpty() ? readError : run.errorLine);
    std::unique_ptr<OcrResultNode> tree = readTsvResult(bytes, job.picture.size());
    if (!tree)
        return OcrOutcome::failed(QStringLiteral("Tesseract's result could not be read"));
    const bool words = hasWords(tree.get());
    root = std::move(tree);
    return {words ? OcrOutcome::Words : OcrOutcome::NoWords, QString()};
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
