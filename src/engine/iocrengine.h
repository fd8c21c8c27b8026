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
