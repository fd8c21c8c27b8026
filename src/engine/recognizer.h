#pragma once

#include <QAtomicInt>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace lumaread {

class WorkFolder;

// The pieces of one recognition, as the engine hands them to a recogniser.
struct RecognizerJob
{
    QList<QImage> pieces;  // prepared: dark text on light, as Tesseract reads it
    QStringList languages; // Tesseract language codes
    int parallel = 1;      // how many pieces may be read at once
    int timeLimitMs = 60000;
    const QAtomicInt* cancelled = nullptr; // non-zero: end everything at once
    WorkFolder* folder = nullptr;          // the recognition's private folder
    // What the results of all pieces together may take: more is a failure
    // (0: no limit).
    qint64 maxResultBytes = 0;
};

// What a recogniser made of the pieces.
struct RecognizerResult
{
    enum Kind {
        Read,        // every piece was read; tsv holds one result per piece
        Failed,      // a piece could not be read, or the time limit passed
        Cancelled,   // the job was cancelled
        Unavailable, // this recogniser cannot run here; another one may
    };
    Kind kind = Failed;
    QList<QByteArray> tsv; // Tesseract's TSV per piece, in the job's order
    QString error;         // why, in one line, when Failed or Unavailable

    static RecognizerResult failed(const QString& why) { return {Failed, {}, why}; }
};

// Reads pieces with Tesseract: the tesseract program, one run per piece
// (ProgramRecognizer), or warm helpers that keep the languages loaded
// (WarmRecognizer). Either way a piece gives the same TSV. The pieces are
// fed largest first to the recognisers as they free up, so that no
// recogniser waits on the slowest piece at the end; the time limit covers
// the whole job, and on a failure, the time limit or a cancel every process
// a recogniser started for the job is ended. Used from one thread at a time.
class Recognizer
{
public:
    virtual ~Recognizer();
    // The engine will soon read a job like this one (its pieces not yet
    // made) of that many pieces, or none after all (0): a recogniser may
    // get ready meanwhile. The job that follows may differ; read()
    // decides. Does nothing by default.
    virtual void expect(const RecognizerJob& job, int pieces);
    virtual RecognizerResult read(const RecognizerJob& job) = 0;

    // The order in which the pieces are handed out: largest first (ties in
    // the job's order).
    static QList<int> largestFirst(const QList<QImage>& pieces);
};

} // namespace lumaread
