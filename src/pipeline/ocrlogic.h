#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>

class IOcrEngine;
class OcrEngineTask;
class QPixmap;
struct OcrResultNode;

// The text layer's front object for recognition: turns pictures into
// requests for the worker thread, tells when one has ended, and answers
// questions about the result in widget coordinates.
//
// The queries answer only while the result of the latest request is valid,
// so they never read a tree the worker may be rebuilding. rectsAtLevel and
// selectionRects hand out their cache: walk it before the next query,
// execute or setTransform.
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

    bool isResultValid() const { return resultValid; }
    // The key of the latest request (it is the one that will be recognised
    // next or is being recognised); "" before the first.
    QString latestRequestKey() const;
    IOcrEngine* engine() const;

    void setTransform(const QTransform& t);
    const QTransform& currentTransform() const { return transform; }
    // conf takes part in the cache key only.
    const QList<QRectF>& rectsAtLevel(int level, int conf);
    bool hitTest(const QPoint& p, int level);
    QList<OcrResultNode*> itemsIntersecting(const QRectF& r, int level, int extra);

    // The selected line rectangles: the first line starts and the last ends
    // at the selection's edges.
    const QList<QRectF>& selectionRects(const QRectF& selection, int extra);
    // The characters of word whose estimated boxes clip covers.
    QString partialWordText(const OcrResultNode* word, const QRectF& clip) const;
    QString textInRect(const QRectF& rect, int extra);

signals:
    void executeFinished(const QString& picPath, int, bool);
    // A recognition failed: its key, the milliseconds, and why.
    void executeFailed(const QString& picPath, int, const QString&);

private slots:
    void onTaskFinished(const QString& picPath, int, bool);
    // Ends every recognition and removes every private folder: an
    // application that quits without destroying the layer leaves nothing.
    void onAboutToQuit();

private:
    bool canQuery() const;
    void rebuildLevelCache(int level, int conf);

    QList<QRectF> selectionCache;
    QRectF cachedSelection;
    OcrEngineTask* task;
    QList<QRectF> levelCache;
    int cachedConf = -1;
    int cachedLevel = -1;
    QMap<QString, QString> config;
    QString latestKey;
    QTransform transform;
    bool resultValid = false;
};
