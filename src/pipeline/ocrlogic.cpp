#include "pipeline/ocrlogic.h"

#include "engine/workfolder.h"
#include "geometry/fontfitting.h"
#include "geometry/lineselection.h"
#include "geometry/paragraphs.h"
#include "geometry/textextraction.h"
#include "model/ocrlevel.h"
#include "pipeline/ocrenginetask.h"

#include <QCoreApplication>
#include <QPixmap>

namespace lumaread {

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

void OcrLogic::setConfig(const QMap<QString, QString>& config)
{
    this->config = config;
    task->setConfig(config);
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

    // The old result goes at once (queries answer nothing from here on);
    // the worker frees it.
    task->retire(std::move(tree));
    tree = nullptr;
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
    // Every report's result is taken, so that none waits in the worker.
    OcrTree result = task->takeResult(picPath);
    // Kept before the report goes out: a receiver of it queries the text at
    // once. A receiver that asks for another picture retires it again.
    if (!latestKey.isEmpty() && latestKey == picPath)
        tree = std::move(result);
    else
        task->retire(std::move(result)); // a replaced request's: freed off this thread
    emit executeFinished(picPath, costMs, noWords);
}

bool OcrLogic::canQuery() const
{
    return tree != nullptr;
}

void OcrLogic::setTransform(const QTransform& t)
{
    transform = t;
    selectionCache.clear();
    levelCache.clear();
}

void OcrLogic::rebuildLevelCache(OcrLevel level, int conf)
{
    cachedConf = conf;
    cachedLevel = level;
    levelCache.clear();
    const QList<const OcrResultNode*> items = itemsAtLevel(tree.get(), level);
    levelCache.reserve(items.size());
    for (const OcrResultNode* node : items)
        levelCache.append(transform.mapRect(QRectF(node->rect)));
}

const QList<QRectF>& OcrLogic::rectsAtLevel(OcrLevel level, int conf)
{
    if (!canQuery())
        return levelCache;
    if (cachedConf == conf && cachedLevel == level && !levelCache.isEmpty())
        return levelCache;
    rebuildLevelCache(level, conf);
    return levelCache;
}

bool OcrLogic::hitTest(const QPoint& p, OcrLevel level)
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

QList<const OcrResultNode*> OcrLogic::itemsIntersecting(const QRectF& r, OcrLevel level, int)
{
    QList<const OcrResultNode*> kept;
    if (!canQuery())
        return kept;
    const QList<const OcrResultNode*> items = itemsAtLevel(tree.get(), level);
    for (const OcrResultNode* node : items) {
        if (touchesBox(r, transform.mapRect(QRectF(node->rect))))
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
    const QList<const OcrResultNode*> lines = itemsIntersecting(selection, OcrLevel::Line, extra);
    for (int i = 0; i < lines.size(); ++i) {
        const QRectF line = transform.mapRect(QRectF(lines.at(i)->rect));
        // A column of vertical text is selected where the selection covers it.
        const QRectF r = lineIsVertical(lines.at(i))
            ? line.intersected(selection)
            : clippedLineRect(line, selection, i == 0, i == lines.size() - 1, lineReadsRightToLeft(lines.at(i)));
        // A drag down one line ends where it starts: nothing of it is
        // selected, and nothing is shown.
        if (r.width() > 0)
            selectionCache.append(r);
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

QList<QRectF> OcrLogic::visualParagraphRects()
{
    QList<QRectF> boxes;
    if (canQuery()) {
        for (const OcrResultNode* line : itemsAtLevel(tree.get(), OcrLevel::Line))
            boxes.append(transform.mapRect(QRectF(line->rect)));
    }
    QList<QRectF> rects;
    for (const QList<int>& paragraph : visualParagraphs(boxes)) {
        QRectF united;
        for (int i : paragraph)
            united |= boxes.at(i);
        rects.append(united);
    }
    return rects;
}

QString OcrLogic::textByParagraphs(const QRectF& rect, int extra)
{
    const QList<const OcrResultNode*> lines = itemsIntersecting(rect, OcrLevel::Line, extra);
    QList<QRectF> boxes;
    for (const OcrResultNode* line : lines)
        boxes.append(transform.mapRect(QRectF(line->rect)));
    // textOfLines gives one line of text per line, in the same order.
    const QStringList texts = textOfLines(lines, rect, transform).split(QLatin1Char('\n'));
    QStringList paragraphs;
    for (const QList<int>& paragraph : visualParagraphs(boxes)) {
        QStringList own;
        for (int i : paragraph)
            own.append(texts.value(i));
        paragraphs.append(own.join(QLatin1Char('\n')));
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace lumaread
