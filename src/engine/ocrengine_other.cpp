/*
 * Each operation ignores its arguments, shows the same message box, then reports failure in its
 * own return type: a failed outcome, false or an empty list.
 */
#include "engine/ocrengine_other.h"

#include "platform/messagebox.h"

void showNotImplemented()
{
    const QString text = QStringLiteral("not implemented");
    lumaread::showMessageBox(text, text);
}

OcrOutcome OcrEngine_Other::recognize(const OcrJob&)
{
    showNotImplemented();
    return OcrOutcome::failed(QStringLiteral("not implemented"));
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
