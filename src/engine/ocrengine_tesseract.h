#pragma once

#include "engine/iocrengine.h"

// Runs the Tesseract program on the picture and reads its TSV output.
// Configuration: "tesseract_path" (the program), "tesseract_error" (where a
// program was looked for when none was found: the reason given when it
// cannot be started), and "time_limit_ms" (how long a recognition may take;
// tesseractrun::kTimeLimitMs when not set).
class OcrEngine_Tesseract : public IOcrEngine
{
public:
    OcrOutcome recognize(const OcrJob& job) override;
    bool reservedOperation() override;
    QList<OcrResultNode*> itemsAtLevel(int level) const override;

private:
    int timeLimitMs() const;
};
