#pragma once

// Words for the parts of a picture, used in every name of the engine:
// - picture: what the host attached, in its own pixels; every box that
//   leaves the engine is in them.
// - panel: a rectangle of the picture of one background (a window, a
//   sidebar, a code block), read on its own (engine/panelfinder,
//   engine/regionplan).
// - piece: a rectangle of a panel that one Tesseract run reads, prepared
//   (cut out, made dark on light, scaled, given a margin) by
//   engine/pictureprep, which also maps its boxes back to the picture.

#include "engine/ocrresultnode.h"

#include <QAtomicInt>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class WorkFolder;

// One recognition as the worker hands it to an engine.
struct OcrJob
{
    QImage picture;        // the user's picture, in its own pixels
    QStringList languages; // Tesseract language codes
    // The job's private folder: every file the engine needs goes here, and
    // the caller removes it with its contents once recognize has returned.
    WorkFolder* folder = nullptr;
    // Becomes non-zero, from any thread, when the job is no longer wanted:
    // the engine then ends what it runs at once and returns Cancelled. This
    // is how an engine is cancelled; nobody needs its concrete type for it.
    const QAtomicInt* cancelled = nullptr;

    bool isCancelled() const { return cancelled && cancelled->loadAcquire() != 0; }
};

// How a recognition ended.
struct OcrOutcome
{
    enum Kind {
        Words,     // the result holds words
        NoWords,   // the engine ran as it should and found no word
        Failed,    // the engine did not run, failed, or left no readable result
        Cancelled, // the job was cancelled; nothing to tell anyone
    };
    Kind kind = Failed;
    QString error; // why it failed, in one line; empty unless Failed

    static OcrOutcome failed(const QString& why) { return {Failed, why}; }
};

// A recognition engine: recognises a picture and then lists the recognised
// items of a level, in the picture's own pixels. Used from one worker thread
// at a time; the configuration is set before the first recognition.
class IOcrEngine
{
public:
    virtual ~IOcrEngine();

    virtual void setConfig(const QMap<QString, QString>& config);
    // Recognises job.picture; the result stays until the next call, which
    // clears it first. Only a Words or NoWords outcome leaves a result.
    virtual OcrOutcome recognize(const OcrJob& job) = 0;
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
