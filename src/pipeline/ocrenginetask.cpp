#include "pipeline/ocrenginetask.h"

#include "engine/iocrengine.h"
#include "engine/ocrengine_tesseract.h"
#include "engine/ocrlevel.h"

#include <QElapsedTimer>
#include <QMutexLocker>

OcrEngineTask::OcrEngineTask(const QString& engineName, QObject* parent)
    : QThread(parent)
    , engine(createOcrEngine(engineName))
{
}

OcrEngineTask::~OcrEngineTask()
{
    stop();
    wait();
}

void OcrEngineTask::enqueue(const OcrRequest& request)
{
    QMutexLocker lock(&mutex);
    if (!requests.isEmpty())
        requests.removeLast();
    requests.append(request);
    pending.release();
}

void OcrEngineTask::stop()
{
    stopFlag.fetchAndStoreOrdered(1);
    if (pending.available() == 0)
        pending.release();
    if (auto* tesseract = dynamic_cast<OcrEngine_Tesseract*>(engine.get()))
        tesseract->cancel();
}

void OcrEngineTask::run()
{
    for (;;) {
        pending.acquire();
        if (stopFlag.loadAcquire() == 1)
            return;
        OcrRequest request;
        {
            QMutexLocker lock(&mutex);
            if (requests.isEmpty())
                continue; // the request of this wake-up was replaced
            request = requests.takeFirst();
        }
        if (!engine)
            continue;
        QElapsedTimer timer;
        timer.start();
        if (!engine->recognize(request.path, request.languages))
            continue;
        const bool noWords = engine->itemsAtLevel(OcrLevel::Block).isEmpty();
        const int costMs = int(timer.elapsed());
        if (stopFlag.loadAcquire() == 1)
            return; // nobody is left to tell
        emit taskFinished(request.path, costMs, noWords);
    }
}
