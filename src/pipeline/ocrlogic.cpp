#include "pipeline/ocrlogic.h"

#include "engine/iocrengine.h"
#include "engine/ocrlevel.h"
#include "geometry/fontfitting.h"
#include "geometry/lineselection.h"
#include "geometry/textextraction.h"
#include "engine/workfolder.h"
#include "pipeline/ocrenginetask.h"

#include <QCoreApplication>
#include <QPixmap>

namespace {

// Each coordinate with qFuzzyCompare, as Qt 5's QRectF == does. Qt 6's also
// takes any two values near zero as equal; the cache must not hit on one Qt
// and miss on the other.
bool sameRect(const QRectF& a, const QRectF& b)
{
    return qFuzzyCompare(a.x(), b.x()) && qFuzzyCompare(a.y(), b.y()) && qFuzzyCompare(a.width(), b.width())
        && qFuzzyCompare(a.height(), b.height());
}

} // namespace

OcrLogic::OcrLogic(QObject* parent, const QString& engineName)
    : QObject(parent)
    , task(new OcrEngineTask(engineName, this))
{
    connect(task, &OcrEngineTask::taskFinished, this, &OcrLogic::onTaskFinished,
            Qt::QueuedConnection);
    connect(task, &OcrEngineTask::taskFailed, this, &OcrLogic::executeFailed, Qt::QueuedConnection);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &OcrLogic::onAboutToQuit);
}

OcrLogic::~OcrLogic()
{
    // Ends a running Tesseract at once instead of waiting for it; the task's
    // destructor then waits for the thread to leave its loop and removes the
    // folders of requests that never ran.
    task->stop();
}

void OcrLogic::onAboutToQuit()
{
    task->cancelAll();
    removeAllWorkFolders();
}

IOcrEngine* OcrLogic::engine() const
{
    return task->ocrEngine();
}

void OcrLogic::setConfig(const QMap<QString, QString>& config)
{
    this->config = config;
    if (IOcrEngine* e = engine())
        e->setConfig(config);
}

QString OcrLogic::execute(const QPixmap& picture, int, int, const QStringList& languages, QString* error)
{
    if (picture.isNull()) {
        if (error)
            *error = QStringLiteral("no picture");
        return QString();
    }
    // Making a folder is all the file work done on this thread; encoding
    // the copy is the worker's.
    std::shared_ptr<WorkFolder> folder = WorkFolder::create(error);
    if (!folder)
        return QString();

    resultValid = false;
    selectionCache.clear();
    levelCache.clear();

    OcrRequest request;
    request.key = folder->path();
    // A pixmap is for this thread only; the image shares its pixels with
    // the worker safely.
    request.picture = picture.toImage();
    request.languages = languages;
    request.folder = std::move(folder);
    latestKey = request.key;
    task->enqueue(request);
    if (!task->isRunning())
        task->start(QThread::InheritPriority);
    return latestKey;
}

QString OcrLogic::latestRequestKey() const
{
    return latestKey;
}

void OcrLogic::onTaskFinished(const QString& picPath, int costMs, bool noWords)
{
    emit executeFinished(picPath, costMs, noWords);
    if (!latestKey.isEmpty() && latestKey == picPath)
        resultValid = true;
}

bool OcrLogic::canQuery() const
{
    return resultValid && engine();
}

void OcrLogic::setTransform(const QTransform& t)
{
    transform = t;
    selectionCache.clear();
    levelCache.clear();
}

void OcrLogic::rebuildLevelCache(int level, int conf)
{
    cachedConf = conf;
    cachedLevel = level;
    levelCache.clear();
    const QList<OcrResultNode*> items = engine()->itemsAtLevel(level);
    levelCache.reserve(items.size());
    for (const OcrResultNode* node : items)
        levelCache.append(transform.mapRect(QRectF(node->rect)));
}

const QList<QRectF>& OcrLogic::rectsAtLevel(int level, int conf)
{
    if (!canQuery())
        return levelCache;
    if (cachedConf == conf && cachedLevel == level && !levelCache.isEmpty())
        return levelCache;
    rebuildLevelCache(level, conf);
    return levelCache;
}

bool OcrLogic::hitTest(const QPoint& p, int level)
{
    if (canQuery() && (cachedConf != 0 || cachedLevel != level || levelCache.isEmpty()))
        rebuildLevelCache(level, 0);
    const QPointF point(p);
    for (const QRectF& r : qAsConst(levelCache)) {
        if (r.contains(point))
            return true;
    }
    return false;
}

QList<OcrResultNode*> OcrLogic::itemsIntersecting(const QRectF& r, int level, int)
{
    QList<OcrResultNode*> kept;
    if (!canQuery() || r.width() == 0 || r.height() == 0)
        return kept;
    const QList<OcrResultNode*> items = engine()->itemsAtLevel(level);
    for (OcrResultNode* node : items) {
        const QRectF m = transform.mapRect(QRectF(node->rect));
        if (transform.mapRect(r.intersected(m)).width() > 0)
            kept.append(node);
    }
    return kept;
}

const QList<QRectF>& OcrLogic::selectionRects(const QRectF& selection, int extra)
{
    if (sameRect(selection, cachedSelection) && !selectionCache.isEmpty())
        return selectionCache;
    cachedSelection = selection;
    selectionCache.clear();
    const QList<OcrResultNode*> lines = itemsIntersecting(selection, OcrLevel::Line, extra);
    for (int i = 0; i < lines.size(); ++i) {
        selectionCache.append(clippedLineRect(transform.mapRect(QRectF(lines.at(i)->rect)), selection,
                                              i == 0, i == lines.size() - 1,
                                              lineReadsRightToLeft(lines.at(i))));
    }
    return selectionCache;
}

QString OcrLogic::partialWordText(const OcrResultNode* word, const QRectF& clip) const
{
    return partialText(word->text, transform.mapRect(QRectF(word->rect)), clip);
}

QString OcrLogic::textInRect(const QRectF& rect, int extra)
{
    return textOfLines(itemsIntersecting(rect, OcrLevel::Line, extra), rect, transform);
}
