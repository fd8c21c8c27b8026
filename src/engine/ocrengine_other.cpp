#include "engine/ocrengine_other.h"

#include "platform/messagebox.h"

void showNotImplemented()
{
    const QString text = QStringLiteral("not implemented");
    lumaread::showMessageBox(text, text);
}

bool OcrEngine_Other::recognize(const QString&, const QStringList&)
{
    showNotImplemented();
    return false;
}

bool OcrEngine_Other::reservedOperation()
{
    showNotImplemented();
    return false;
}

QList<OcrResultNode*> OcrEngine_Other::itemsAtLevel(int) const
{
    showNotImplemented();
    return {};
}
