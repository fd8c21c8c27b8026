#include "engine/programrecognizer.h"

#include "engine/pictureprep.h"
#include "engine/tesseractrun.h"
#include "engine/workfolder.h"

#include <QFile>

namespace lumaread {

namespace {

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
    for (int k = 0; k < order.size(); ++k) {
        if (isCancelled())
            return {RecognizerResult::Cancelled, {}, QString()};
        const int i = order.at(k);
        const QString name = QStringLiteral("piece-%1.bmp").arg(i + 1);
        QString writeError;
        if (!writeCopy(job.pieces.at(i), *job.folder, name, &writeError))
            return RecognizerResult::failed(writeError);
        runs.append(tesseractrun::arguments(name, job.languages));
    }

    tesseractrun::Limits limits;
    limits.timeLimitMs = job.timeLimitMs;
    limits.maxOutputBytes = job.maxResultBytes;
    const QList<tesseractrun::Outcome> outcomes =
        tesseractrun::runAll(program, runs, job.folder->descriptor(), job.parallel, limits, job.cancelled);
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
        // Tesseract exits 0 also when it could not give its result: judge
        // the run by what it wrote, and by nothing else.
        if (run.output.isEmpty())
            return RecognizerResult::failed(run.errorLine.isEmpty() ? QStringLiteral("Tesseract wrote no result")
                                                                    : run.errorLine);
        result.tsv[order.at(k)] = fromTsvHeader(run.output);
    }
    return result;
}

} // namespace lumaread
