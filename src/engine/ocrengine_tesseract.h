#pragma once

#include "engine/iocrengine.h"
#include "engine/recognizer.h"

#include <memory>

namespace lumaread {

class WarmRecognizer;

// Runs the Tesseract program on the picture and reads its TSV output. The
// picture is read panel by panel (each cut out, inverted when dark, small
// text scaled up), large panels in slices side by side, and the results are
// merged into one tree in the picture's own pixels.
// Configuration: "tesseract_path" (the program), "tesseract_error" (where a
// program was looked for when none was found: the reason given when it
// cannot be started), "time_limit_ms" (how long a recognition may take;
// tesseractrun::kTimeLimitMs when not set), and "recognizer_path" (the warm
// recogniser helper; without it every piece is a run of the program).
class OcrEngine_Tesseract : public IOcrEngine
{
public:
    OcrEngine_Tesseract();
    ~OcrEngine_Tesseract() override;

    void setConfig(const QMap<QString, QString>& config) override;
    OcrOutcome recognize(const OcrJob& job) override;

    // How many pieces one recognition reads at once (recognizercount).
    static int maxChildren();
    // From how many pixels on a piece is worth a reading of its own, for
    // the recogniser configured (slicing.h).
    qint64 piecePixels() const;

protected:
    QMap<QString, QString> config;

    // Reads the pieces of one recognition, exactly as planned and prepared:
    // with the warm recogniser, or the program where it cannot run. The
    // in-process floor of bench_warm reads the same pieces in its place.
    virtual RecognizerResult readPieces(const RecognizerJob& run);
    // Tells the recogniser readPieces will use that a job of that many
    // pieces comes (run holds no pieces yet), or none after all (0).
    virtual void expectPieces(const RecognizerJob& run, int pieces);

private:
    // The warm recogniser of the configured helper; null when none is.
    WarmRecognizer* warmRecognizer();

    int timeLimitMs() const;

    std::unique_ptr<WarmRecognizer> warm; // kept warm between recognitions
    QString warmPath;
};

} // namespace lumaread
