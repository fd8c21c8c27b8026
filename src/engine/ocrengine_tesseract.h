#pragma once

#include "engine/iocrengine.h"

// Runs the Tesseract program on the picture and reads its TSV output. The
// picture is read panel by panel (each cut out, inverted when dark, small
// text scaled up), large panels in slices side by side, and the results are
// merged into one tree in the picture's own pixels.
// Configuration: "tesseract_path" (the program), "tesseract_error" (where a
// program was looked for when none was found: the reason given when it
// cannot be started), and "time_limit_ms" (how long a recognition may take;
// tesseractrun::kTimeLimitMs when not set).
class OcrEngine_Tesseract : public IOcrEngine
{
public:
    void setConfig(const QMap<QString, QString>& config) override;
    OcrOutcome recognize(const OcrJob& job) override;

    // How many Tesseract children one recognition runs at once.
    static int maxChildren();

protected:
    QMap<QString, QString> config;

private:
    int timeLimitMs() const;
};
