#include "engine/ocrengine_tesseract.h"

#include "engine/ocrengine_other.h"
#include "engine/tsvreader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryFile>

namespace {

// How often a running child is checked for cancellation. Short enough that
// closing the host never waits noticeably, long enough to cost nothing.
constexpr int kCancelPollMs = 50;

} // namespace

QStringList OcrEngine_Tesseract::arguments(const QString& imagePath, const QString& outputBase,
                                           const QStringList& languages)
{
    return {imagePath,
            outputBase,
            QStringLiteral("-l"),
            languages.join(QLatin1Char('+')),
            QStringLiteral("--psm"),
            QStringLiteral("3"),
            QStringLiteral("-c"),
            QStringLiteral("preserve_interword_spaces=1"),
            QStringLiteral("tsv")};
}

int OcrEngine_Tesseract::run(const QString& program, const QStringList& arguments)
{
    if (cancelled.loadAcquire())
        return -1;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // Tesseract's OpenMP threads buy no time on one picture and take every
    // core from the host; one thread gives the same output.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return -2;
    while (!process.waitForFinished(kCancelPollMs)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (cancelled.loadAcquire()) {
            process.kill();
            process.waitForFinished(-1);
            return -1;
        }
    }
    return process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
}

bool OcrEngine_Tesseract::recognize(const QString& imagePath, const QStringList& languages)
{
    if (!QFile::exists(imagePath))
        return false;
    const QString program = config.value(QStringLiteral("tesseract_path"));

    QTemporaryFile outputBase(QDir::tempPath() + QStringLiteral("/lumaread"));
    outputBase.open();
    const QString base = outputBase.fileName();

    // A run that gives no result clears the previous one: the caller judges
    // this picture by the tree, and the old tree belongs to another picture.
    std::unique_ptr<OcrResultNode> tree;
    if (run(program, arguments(imagePath, base, languages)) == 0) {
        QFile result(base + QStringLiteral(".tsv"));
        if (result.open(QIODevice::ReadOnly)) {
            tree = parseTsv(result.readAll());
            pruneEmpty(tree.get());
        }
    }
    const bool produced = bool(tree);
    root = std::move(tree);
    // The result holds the text of the user's picture: leave none of it in
    // the shared temporary folder.
    if (!base.isEmpty())
        QFile::remove(base + QStringLiteral(".tsv"));
    // A picture that vanished while Tesseract was reading it was replaced by
    // a newer one: like one gone before the run, it is nothing to report, not
    // a picture without text.
    if (!produced && !QFile::exists(imagePath))
        return false;
    return true;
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

void OcrEngine_Tesseract::cancel()
{
    cancelled.storeRelease(1);
}
