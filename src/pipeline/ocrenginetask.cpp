/*
 * Runs recognitions one at a time on a worker thread and hands their results back through a locked
 * list. enqueue stores a request and releases the semaphore; run wakes, takes the request under
 * the mutex and recognises with the mutex free. It then stores the tree in finished before
 * emitting the report, whose receiver collects it with takeResult. Trees given to retire travel
 * back to the worker to be freed there. Cancelling sets a flag shared with the running request,
 * and the worker itself clears runningCancel once that run is over.
 */
#include "pipeline/ocrenginetask.h"

#include "engine/iocrengine.h"
#include "engine/workfolder.h"
#include "platform/logging.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutexLocker>

#include <mutex>

namespace lumaread {

namespace {

// The longest cancelAll blocks its caller, in milliseconds.
constexpr int kCancelWaitMs = 5000;

} // namespace

OcrEngineTask::OcrEngineTask(const QString& engineName, QObject* parent)
    : QThread(parent)
    , engine(createOcrEngine(engineName))
{
}

OcrEngineTask::~OcrEngineTask()
{
    // The thread must have ended before the members it uses are destroyed. Requests it never took
    // still have folders, which are removed afterwards.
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
    // This just asks: the pointer stays set until the worker has finished with the request. It is
    // null when nothing runs.
    if (runningCancel)
        runningCancel->storeRelease(1);
}

void OcrEngineTask::setConfig(const QMap<QString, QString>& config)
{
    QMutexLocker lock(&mutex);
    this->config = config;
    configChanged = true;
}

QList<OcrTree> OcrEngineTask::takeHeldLocked()
{
    // The trees move into the returned list, so they are freed where the caller lets that list go,
    // not here under the lock.
    QList<OcrTree> held;
    held.swap(retired);
    for (Finished& f : finished)
        held.append(std::move(f.tree));
    finished.clear();
    return held;
}

lumaread::OcrTree OcrEngineTask::takeResult(const QString& key)
{
    QMutexLocker lock(&mutex);
    // Reports come in the order of this list: the first is the one.
    for (auto it = finished.begin(); it != finished.end(); ++it) {
        if (it->key == key) {
            OcrTree tree = std::move(it->tree);
            finished.erase(it);
            return tree;
        }
    }
    return nullptr;
}

void OcrEngineTask::retire(lumaread::OcrTree result)
{
    if (!result)
        return;
    // The semaphore isn't released here, so the tree stays until enqueue or stop wakes the worker.
    QMutexLocker lock(&mutex);
    retired.append(std::move(result));
}

void OcrEngineTask::enqueue(const OcrRequest& request)
{
    QMutexLocker lock(&mutex);
    if (!requests.isEmpty())
        qCDebug(lumaread::lcPipeline) << "a waiting request is replaced before it ran";
    if (runningCancel)
        qCDebug(lumaread::lcPipeline) << "the recognition under way is ended for a newer request";
    dropWaitingLocked();
    cancelRunningLocked();
    requests.append(request);
    // Two calls before the worker wakes leave two permits but one request; the second wake-up
    // finds the list empty and goes back to waiting.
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
    // Waiting releases the mutex, which the worker needs to clear runningCancel. The loop checks
    // again after each wake-up, since one may come without cause.
    while (runningCancel && !deadline.hasExpired())
        idle.wait(&mutex, deadline);
}

void OcrEngineTask::stop()
{
    QMutexLocker lock(&mutex);
    stopFlag.storeRelease(1);
    cancelRunningLocked();
    // One permit is enough to bring the worker to the flag, so none is added to those already
    // there.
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
        // Freed here, on the worker, whatever this wake-up brings.
        QList<OcrTree> done;
        {
            QMutexLocker lock(&mutex);
            done.swap(retired);
            if (stopFlag.loadAcquire() == 1) {
                // done is declared outside this block, so on return the lock is released before
                // the trees are freed.
                done.append(takeHeldLocked());
                return;
            }
            if (requests.isEmpty())
                continue; // the request of this wake-up was replaced or dropped
            request = requests.takeFirst();
            // Set in the same locked stretch that takes the request out of the list, so a
            // cancelling thread finds it either still waiting or already running, never in
            // between.
            runningCancel = request.cancelled;
            if (configChanged && engine)
                engine->setConfig(config);
            configChanged = false;
        }
        done.clear();
        qCDebug(lumaread::lcPipeline) << "recognising a" << request.picture.size() << "picture";
        QElapsedTimer timer;
        timer.start();
        // This outcome stands if no engine was created, and the request is then reported as
        // failed.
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
        const bool found = outcome.kind == OcrOutcome::Words || outcome.kind == OcrOutcome::NoWords;
        {
            QMutexLocker lock(&mutex);
            // Cleared under the mutex before the wake-up, so a waiting cancelAll sees the null
            // pointer. The request's folder has been removed by then.
            runningCancel.reset();
            idle.wakeAll();
            if (stopFlag.loadAcquire() == 1) {
                done = takeHeldLocked();
                return; // nobody is left to tell
            }
            // Every result appended here is reported right below, and the
            // receiver of that report takes it.
            if (found)
                finished.append({request.key, std::move(outcome.tree)});
        }
        // Reports are emitted with the mutex free: a directly connected receiver calls takeResult,
        // which locks it again and would otherwise deadlock.
        switch (outcome.kind) {
        case OcrOutcome::Words:
        case OcrOutcome::NoWords:
            qCDebug(lumaread::lcPipeline) << "recognised in" << costMs << "ms,"
                                          << (outcome.kind == OcrOutcome::NoWords ? "no words" : "with words");
            emit taskFinished(request.key, costMs, outcome.kind == OcrOutcome::NoWords);
            break;
        case OcrOutcome::Failed:
            qCWarning(lumaread::lcPipeline) << "recognition failed after" << costMs << "ms:" << outcome.error;
            emit taskFailed(request.key, costMs, outcome.error);
            break;
        case OcrOutcome::Cancelled:
            qCDebug(lumaread::lcPipeline) << "recognition ended after" << costMs << "ms: no longer wanted";
            break;
        }
    }
}

} // namespace lumaread
