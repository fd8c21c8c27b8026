#pragma once

#include <QtGlobal>

namespace lumaread {

// v scaled from 96 DPI to the primary screen's horizontal logical DPI, the
// way the widget styles scale their metrics. Without a screen, v unchanged.
qreal dpiScaled(qreal v);

} // namespace lumaread
