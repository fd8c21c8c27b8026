/*
 * Turns an engine name into a new engine that the caller owns, matching the name exactly, case
 * included.
 */
#include "engine/iocrengine.h"

#include "engine/ocrengine_tesseract.h"

namespace lumaread {

IOcrEngine::~IOcrEngine() = default;

std::unique_ptr<IOcrEngine> createOcrEngine(const QString& name)
{
    if (name == QLatin1String("tesseract"))
        return std::make_unique<OcrEngine_Tesseract>();
    return nullptr;
}

} // namespace lumaread
