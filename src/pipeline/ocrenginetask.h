#pragma once

#include "pipeline/ocrrequest.h"

#include <QAtomicInt>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <memory>

class IOcrEngine;

// The recognition worker: a thread that takes requests one at a time and
// runs the engine on them. Owns the engine.
class OcrEngineTask : public QThread
{
    Q_OBJECT
public:
    OcrEngineTask(const QString& engineName, QObject* parent);
    // Ends a running recognition and waits for the thread: a running thread
    // object is never destroyed.
    ~OcrEngineTask() override;

    IOcrEngine* ocrEngine() const { return engine.get(); }

    // Queues a request, replacing one that is still waiting, and wakes the
    // worker once.
    void enqueue(const OcrRequest& request);
    // Asks the loop to end at its next wake-up and wakes it; a running
    // recognition is ended at once.
    void stop();

signals:
    void taskFinished(const QString&, int, bool);

protected:
    void run() override;

private:
    QList<OcrRequest> requests; // guarded by mutex
    std::unique_ptr<IOcrEngine> engine;
    QSemaphore pending;
    QAtomicInt stopFlag;
    QMutex mutex;
};
