#include "platform/dpiscaled.h"

#include <QGuiApplication>
#include <QScreen>

namespace lumaread {

qreal dpiScaled(qreal v)
{
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    const qreal dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    return v * dpi / 96.0;
}

} // namespace lumaread
