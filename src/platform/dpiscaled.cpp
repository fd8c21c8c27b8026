#include "platform/dpiscaled.h"

#include <QGuiApplication>
#include <QScreen>

namespace lumaread {

namespace {

// The DPI the sizes of the layer are designed at.
constexpr qreal kBaseDpi = 96.0;

} // namespace

qreal dpiScaled(qreal v)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        || QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return v;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return v;
    // Rounded as the styles' DPI is: an X server set to 144 DPI reports
    // 143.86 (it goes through millimetres), and a style metric of 16 is 24
    // there, not 23.98.
    return v * qRound(screen->logicalDotsPerInchX()) / kBaseDpi;
}

} // namespace lumaread
