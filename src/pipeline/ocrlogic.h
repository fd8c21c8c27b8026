#pragma once

#include "model/ocrresultnode.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>
class QPixmap;

namespace lumaread {

class OcrEngineTask;

// The text layer's front object for recognition: turns pictures into
// requests for the worker thread, tells when one has ended, and answers
// questions about the result in widget coordinates.
//
// The result of the latest request is owned here, on the thread that drives
// the layer, and kept before executeFinished reports it, so that a receiver
// of the report queries it; the queries answer from it, and answer nothing
// from the moment a new request is made until its result has come. rectsAtLevel and selectionRects hand out their cache: walk it before
// the next query, execute or setTransform.
class OcrLogic : public QObject
{
    Q_OBJECT
public:
    OcrLogic(QObject* parent, const QString& engineName);
    ~OcrLogic() override;

    void setConfig(const QMap<QString, QString>& config);
    // Queues the recognition of picture in a private folder of its own; the
    // worker writes the picture's copy there, off this thread. Returns the
    // request key (the folder's path), or "" when no private folder can be
    // made, with the reason in error.
    QString execute(const QPixmap& picture, int width, int height, const QStringList& languages,
                    QString* error = nullptr);

    bool isResultValid() const { return tree != nullptr; }
    // The result the queries answer from; null while there is none.
    const OcrTree& result() const { return tree; }
    // The key of the latest request (it is the one that will be recognised
    // next or is being recognised); "" before the first.
    QString latestRequestKey() const;

    void setTransform(const QTransform& t);
    const QTransform& currentTransform() const { return transform; }
    // conf takes part in the cache key only.
    const QList<QRectF>& rectsAtLevel(OcrLevel level, int conf);
    bool hitTest(const QPoint& p, OcrLevel level);
    QList<const OcrResultNode*> itemsIntersecting(const QRectF& r, OcrLevel level, int extra);

    // The selected line rectangles: the first line starts and the last ends
    // at the selection's edges.
    const QList<QRectF>& selectionRects(const QRectF& selection, int extra);
    // The characters of word whose estimated boxes clip covers.
    QString partialWordText(const OcrResultNode* word, const QRectF& clip) const;
    QString textInRect(const QRectF& rect, int extra);
    // The paragraphs as the eye sees them (geometry/paragraphs.h): the box
    // of each, its lines' union.
    QList<QRectF> visualParagraphRects();
    // The text of the lines under rect as textInRect gives it, with a blank
    // line between visual paragraphs instead of a line feed.
    QString textByParagraphs(const QRectF& rect, int extra);

signals:
    void executeFinished(const QString& picPath, int, bool);
    // A recognition failed: its key, the milliseconds, and why.
    void executeFailed(const QString& picPath, int, const QString&);

private slots:
    // Takes the result of picPath from the worker, keeps it when it is the
    // latest request's, and reports.
    void onTaskFinished(const QString& picPath, int costMs, bool noWords);
    // Ends every recognition and removes every private folder: an
    // application that quits without destroying the layer leaves nothing.
    void onAboutToQuit();

private:
    bool canQuery() const;
    void rebuildLevelCache(OcrLevel level, int conf);

    QList<QRectF> selectionCache;
    QRectF cachedSelection;
    OcrEngineTask* task;
    QList<QRectF> levelCache;
    int cachedConf = -1;
    // No level before the first query.
    OcrLevel cachedLevel = OcrLevel(-1);
    QMap<QString, QString> config;
    QString latestKey;
    QTransform transform;
    OcrTree tree;
};

} // namespace lumaread
