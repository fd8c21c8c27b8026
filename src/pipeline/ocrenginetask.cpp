#include "pipeline/ocrenginetask.h"

#include "engine/iocrengine.h"
#include "engine/workfolder.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutexLocker>

#include <mutex>

namespace {

constexpr int kCancelWaitMs = 5000;

} // namespace

OcrEngineTask::OcrEngineTask(const QString& engineName, QObject* parent)
    : QThread(parent)
    , engine(createOcrEngine(engineName))
{
}

OcrEngineTask::~OcrEngineTask()
{
    stop();
    wait();
    QMutexLocker lock(&mutex);
    dropWaitingLocked();
}

void OcrEngineTask::dropWaitingLocked()
{
    for (OcrRequest& r : requests) {
        if (r.folder)
            r.folder->remove();
    }
    requests.clear();
}

void OcrEngineTask::cancelRunningLocked()
{
    if (runningCancel)
        runningCancel->storeRelease(1);
}

void OcrEngineTask::enqueue(const OcrRequest& request)
{
    QMutexLocker lock(&mutex);
    dropWaitingLocked();
    cancelRunningLocked();
    requests.append(request);
    pending.release();
}

void OcrEngineTask::cancelAll()
{
    QMutexLocker lock(&mutex);
    dropWaitingLocked();
    cancelRunningLocked();
    // A child notices within a few tens of milliseconds; the bound only
    // guards against an engine that waits for this very thread.
    QDeadlineTimer deadline(kCancelWaitMs);
    while (runningCancel && !deadline.hasExpired())
        idle.wait(&mutex, deadline);
}

void OcrEngineTask::stop()
{
    QMutexLocker lock(&mutex);
    stopFlag.storeRelease(1);
    cancelRunningLocked();
    if (pending.available() == 0)
        pending.release();
}

void OcrEngineTask::run()
{
    // Folders that processes killed before they could clean up left behind:
    // once per process, off the host's thread.
    static std::once_flag swept;
    std::call_once(swept, [] { sweepAbandonedWorkFolders(); });
    for (;;) {
        pending.acquire();
        OcrRequest request;
        {
            QMutexLocker lock(&mutex);
            if (stopFlag.loadAcquire() == 1)
                return;
            if (requests.isEmpty())
                continue; // the request of this wake-up was replaced or dropped
            request = requests.takeFirst();
            runningCancel = request.cancelled;
        }
        QElapsedTimer timer;
        timer.start();
        OcrOutcome outcome = OcrOutcome::failed(QStringLiteral("no engine"));
        if (engine) {
            OcrJob job;
            job.picture = request.picture;
            job.languages = request.languages;
            job.folder = request.folder.get();
            job.cancelled = request.cancelled.get();
            outcome = engine->recognize(job);
        }
        // Nothing of the picture outlives its recognition.
        if (request.folder)
            request.folder->remove();
        const int costMs = int(timer.elapsed());
        {
            QMutexLocker lock(&mutex);
            runningCancel.reset();
            idle.wakeAll();
            if (stopFlag.loadAcquire() == 1)
                return; // nobody is left to tell
        }
        switch (outcome.kind) {
        case OcrOutcome::Words:
        case OcrOutcome::NoWords:
            emit taskFinished(request.key, costMs, outcome.kind == OcrOutcome::NoWords);
            break;
        case OcrOutcome::Failed:
            emit taskFailed(request.key, costMs, outcome.error);
            break;
        case OcrOutcome::Cancelled:
            break;
        }
    }
}
