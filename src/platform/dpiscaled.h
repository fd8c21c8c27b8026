#pragma once

#include <QtGlobal>

namespace lumaread {

// v scaled from 96 DPI to the primary screen's logical DPI the way Qt's own
// widget styles scale their metrics: by the logical DPI rounded to a whole
// number, and not at all under Qt::AA_Use96Dpi. Without a screen, v
// unchanged.
qreal dpiScaled(qreal v);

} // namespace lumaread
