#include "engine/iocrengine.h"

#include "engine/ocrengine_other.h"
#include "engine/ocrengine_tesseract.h"

IOcrEngine::~IOcrEngine() = default;

void IOcrEngine::setConfig(const QMap<QString, QString>& config)
{
    this->config = config;
}

std::unique_ptr<IOcrEngine> createOcrEngine(const QString& name)
{
    if (name == QLatin1String("tesseract"))
        return std::make_unique<OcrEngine_Tesseract>();
    if (name == QLatin1String("other"))
        return std::make_unique<OcrEngine_Other>();
    return nullptr;
}
