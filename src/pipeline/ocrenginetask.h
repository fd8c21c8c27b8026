#pragma once

#include "model/ocrresultnode.h"
#include "pipeline/ocrrequest.h"

#include <QAtomicInt>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QWaitCondition>

#include <memory>

namespace lumaread {

class IOcrEngine;

// The recognition worker: a thread that takes requests one at a time and
// runs the engine on them. Owns the engine, which only this thread touches.
// A result waits here, under the lock, until the receiver of its report
// takes it: the report itself carries only values Qt copies, so that every
// access of ours to the result is ordered by our own lock (ThreadSanitizer
// sees it, not Qt's event queue). A request's private folder is
// removed as soon as its recognition has ended, whatever the outcome, and
// at once for a request that is dropped before it runs.
class OcrEngineTask : public QThread
{
    Q_OBJECT
public:
    OcrEngineTask(const QString& engineName, QObject* parent);
    // Ends a running recognition and waits for the thread: a running thread
    // object is never destroyed.
    ~OcrEngineTask() override;

    // The engine's configuration, handed to it before the next recognition.
    void setConfig(const QMap<QString, QString>& config);

    // Queues a request, replacing one that is still waiting (dropped without
    // a report), ends a recognition under way (it reports nothing), and
    // wakes the worker once.
    void enqueue(const OcrRequest& request);
    // The result taskFinished told about for key, handed over once: the
    // receiver of every such report takes it here, as the report comes.
    // Null when there is none for key.
    lumaread::OcrTree takeResult(const QString& key);
    // Takes a result nobody reads any more and lets the worker free it at
    // its next wake-up, off the host's thread (a full page's tree takes a
    // good part of a millisecond to free).
    void retire(lumaread::OcrTree result);
    // Drops the waiting request and ends the one under way, then waits
    // until the worker has let go of it: afterwards no child of ours runs.
    // A result already finished keeps its report, which is on its way.
    // The worker stays ready for new requests.
    void cancelAll();
    // Asks the loop to end at its next wake-up and wakes it; a running
    // recognition is ended at once. The worker frees the results nobody
    // took as it leaves.
    void stop();

signals:
    // A recognition ended with a result: the key, the milliseconds it took,
    // and whether it found no word. The result waits for takeResult.
    void taskFinished(const QString&, int, bool);
    // A recognition failed: the key, the milliseconds, and why.
    void taskFailed(const QString&, int, const QString&);

protected:
    void run() override;

private:
    struct Finished
    {
        QString key;
        OcrTree tree;
    };

    // Under mutex.
    void dropWaitingLocked();
    void cancelRunningLocked();
    // Every result held here, for the worker to free outside the lock.
    QList<OcrTree> takeHeldLocked();

    QList<OcrRequest> requests;                // guarded by mutex
    std::shared_ptr<QAtomicInt> runningCancel; // guarded by mutex; the request under way
    QList<Finished> finished;                  // guarded by mutex; in the order of their reports
    QList<OcrTree> retired;                    // guarded by mutex
    QMap<QString, QString> config;             // guarded by mutex
    bool configChanged = false;                // guarded by mutex
    std::unique_ptr<IOcrEngine> engine;
    QSemaphore pending;
    QAtomicInt stopFlag;
    QMutex mutex;
    QWaitCondition idle; // signalled when the request under way ends
};

} // namespace lumaread
