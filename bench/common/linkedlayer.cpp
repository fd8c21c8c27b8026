/*
 * Drives a layer compiled into the program directly, judging each attach by the reports that its
 * recorder collects.
 */
#include "linkedlayer.h"

#include "benchsupport.h"

#include <QPoint>

namespace bench {

LinkedLayer::LinkedLayer()
    : moduleDir(realTesseract())
    , layer(nullptr)
    , recorder(&layer)
{
}

bool LinkedLayer::recognise(QWidget& host, const QString& path, int timeoutMs)
{
    const int before = recorder.resultCount();
    layer.attach(&host, path, QPoint(0, 0));
    if (!waitUntil([&] { return recorder.resultCount() > before; }, timeoutMs))
        return false;
    // Searched from the newest back, because reports with other actions may follow the result and
    // older results may precede it.
    for (int i = recorder.count() - 1; i >= 0; --i) {
        const QVariantMap& map = recorder.reports().at(i).map;
        if (map.value(QStringLiteral("action")).toString() == QLatin1String("result"))
            return map.value(QStringLiteral("status")).toString() == QLatin1String("success");
    }
    return false;
}

} // namespace bench
