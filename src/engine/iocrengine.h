#pragma once

#include "model/ocrresultnode.h"

#include <QAtomicInt>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace lumaread {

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

// How a recognition ended, and what it found.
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
    // The result in the picture's own pixels: set with Words and NoWords,
    // null otherwise. Handed over as it is and never changed afterwards.
    OcrTree tree;

    static OcrOutcome failed(const QString& why) { return {Failed, why, nullptr}; }
    static OcrOutcome cancelled() { return {Cancelled, QString(), nullptr}; }
};

// A recognition engine: turns a job into an outcome. It keeps no result:
// what it found leaves with the outcome. Used from one worker thread at a
// time; the configuration is set before the first recognition, and a job is
// cancelled through its own flag (OcrJob::cancelled), from any thread.
class IOcrEngine
{
public:
    virtual ~IOcrEngine();

    virtual void setConfig(const QMap<QString, QString>& config) = 0;
    virtual OcrOutcome recognize(const OcrJob& job) = 0;
};

// The engine registered under name ("tesseract"); null for any other name.
std::unique_ptr<IOcrEngine> createOcrEngine(const QString& name);

} // namespace lumaread
