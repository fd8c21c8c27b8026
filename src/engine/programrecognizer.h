#pragma once

#include "engine/recognizer.h"

namespace lumaread {

// Reads each piece with one run of the tesseract program: the piece is
// written as a BMP into the job's private folder (by the folder's
// descriptor), the program runs in that folder and writes its TSV to its
// standard output, which is the result (see tesseractrun).
class ProgramRecognizer : public Recognizer
{
public:
    // program: the tesseract program; programError: why none was found, the
    // reason given when it cannot be started (empty when it was found).
    ProgramRecognizer(const QString& program, const QString& programError);

    RecognizerResult read(const RecognizerJob& job) override;

private:
    QString program;
    QString programError;
};

} // namespace lumaread
