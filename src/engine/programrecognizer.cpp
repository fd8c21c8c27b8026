#include "engine/programrecognizer.h"

#include "engine/pictureprep.h"
#include "engine/tesseractrun.h"
#include "engine/workfolder.h"

#include <QFile>

namespace lumaread {

namespace {

// A result file larger than this is not Tesseract's: a dense full-HD page
// gives about 100 KB.
constexpr qint64 kMaxResultBytes = 64 * 1024 * 1024;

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
    const QByteArray bytes = encodePiece(picture);
    if (bytes.isEmpty()) {
        *error = QStringLiteral("cannot write the picture copy: it cannot be encoded");
        return false;
    }
    const qint64 taken = file.write(bytes);
    const bool written = taken == bytes.size() && file.flush();
    if (!written) {
        // A write the disk took only part of fails without a reason
        // ("Unknown error"); writing the rest again tells it ("No space
        // left on device").
        if (taken >= 0 && taken < bytes.size())
            file.write(bytes.constData() + taken, bytes.size() - taken);
        file.flush();
    }
    if (!written || file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot write the picture copy: %1")
                     .arg(file.errorString());
        return false;
    }
    return true;
}

} // namespace

ProgramRecognizer::ProgramRecognizer(const QString& program, const QString& programError)
    : program(program)
    , programError(programError)
{
}

RecognizerResult ProgramRecognizer::read(const RecognizerJob& job)
{
    auto isCancelled = [&job] { return job.cancelled && job.cancelled->loadAcquire() != 0; };
    if (!job.folder)
        return RecognizerResult::failed(QStringLiteral("no folder for the picture copies"));

    // The runs in the order they start: largest piece first.
    const QList<int> order = largestFirst(job.pieces);
    QList<QStringList> runs;
    QStringList outputBases;
    for (int k = 0; k < order.size(); ++k) {
        if (isCancelled())
            return {RecognizerResult::Cancelled, {}, QString()};
        const int i = order.at(k);
        const QString name = QStringLiteral("piece-%1").arg(i + 1);
        const QString picturePath = job.folder->filePath(name + QStringLiteral(".bmp"));
        QString writeError;
        if (!writeCopy(job.pieces.at(i), picturePath, &writeError))
            return RecognizerResult::failed(writeError);
        outputBases.append(job.folder->filePath(name));
        runs.append(tesseractrun::arguments(picturePath, outputBases.last(), job.languages));
    }

    const QList<tesseractrun::Outcome> outcomes =
        tesseractrun::runAll(program, runs, job.parallel, job.timeLimitMs, job.cancelled);
    if (isCancelled())
        return {RecognizerResult::Cancelled, {}, QString()};

    RecognizerResult result{RecognizerResult::Read, {}, QString()};
    for (int i = 0; i < job.pieces.size(); ++i)
        result.tsv.append(QByteArray());
    for (int k = 0; k < order.size(); ++k) {
        const tesseractrun::Outcome& run = outcomes.at(k);
        if (run.status == tesseractrun::Outcome::Cancelled)
            return {RecognizerResult::Cancelled, {}, QString()};
        if (run.status == tesseractrun::Outcome::NotRun)
            continue; // another piece failed first and says why
        if (run.status == tesseractrun::Outcome::FailedToStart && !programError.isEmpty())
            return RecognizerResult::failed(programError);
        if (!run.succeeded())
            return RecognizerResult::failed(run.errorLine);
        // Tesseract exits 0 also when it could not write its result: judge
        // the run by the file it wrote in our folder, and by nothing else.
        QString readError;
        if (!readOwnResultFile(outputBases.at(k) + QStringLiteral(".tsv"), run.started, kMaxResultBytes,
                               &result.tsv[order.at(k)], &readError))
            return RecognizerResult::failed(run.errorLine.isEmpty() ? readError : run.errorLine);
    }
    return result;
}

} // namespace lumaread
