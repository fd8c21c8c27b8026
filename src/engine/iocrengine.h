#pragma once

#include "engine/ocrresultnode.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

// A recognition engine: recognises a picture file and then lists the
// recognised items of a level. Used from one worker thread at a time; the
// configuration is set before the first recognition.
class IOcrEngine
{
public:
    virtual ~IOcrEngine();

    virtual void setConfig(const QMap<QString, QString>& config);
    // False when nothing could be attempted (no such picture).
    virtual bool recognize(const QString& imagePath, const QStringList& languages) = 0;
    // Kept for engines to come; nothing calls it.
    virtual bool reservedOperation() = 0;
    virtual QList<OcrResultNode*> itemsAtLevel(int level) const = 0;

protected:
    std::unique_ptr<OcrResultNode> root; // the current result; null before the first
    QMap<QString, QString> config;
};

// The engine registered under name ("tesseract" or "other"); null for any
// other name.
std::unique_ptr<IOcrEngine> createOcrEngine(const QString& name);
