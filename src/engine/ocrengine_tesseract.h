#pragma once

#include "engine/iocrengine.h"

#include <QAtomicInt>

// Runs the Tesseract program on the picture and reads its TSV output.
class OcrEngine_Tesseract : public IOcrEngine
{
public:
    bool recognize(const QString& imagePath, const QStringList& languages) override;
    bool reservedOperation() override;
    QList<OcrResultNode*> itemsAtLevel(int level) const override;

    // Ends a running Tesseract child and makes every later recognize skip
    // the program. Callable from any thread; used when the owner goes away
    // so that it need not wait for a long recognition.
    void cancel();

    // The arguments Tesseract is run with.
    static QStringList arguments(const QString& imagePath, const QString& outputBase,
                                 const QStringList& languages);

private:
    // Exit code of the run as QProcess::execute gives it: -2 when the program
    // could not start, -1 when it crashed (or was ended by cancel).
    int run(const QString& program, const QStringList& arguments);

    QAtomicInt cancelled;
};
