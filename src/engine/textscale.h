#pragma once

#include <QColor>
#include <QRect>
#include <QSize>

class QImage;

namespace lumaread {

// The typical height of the lines of text inside rect of picture (any
// format), from ascenders to descenders, seen as pixels that differ from
// background; 0 when it shows none. Only glyph-like marks count: rules,
// table grids, frames of input fields, selection bars and whole pictures
// are left out, so that the text between them is measured.
int estimateTextHeight(const QImage& picture, const QRect& rect, const QColor& background);

// The scale factor for a panel of size whose lines of text are textHeight
// pixels high (0 when it shows none): small text is scaled up, within a
// budget of pixels.
double scaleFactorFor(int textHeight, const QSize& panelSize);

} // namespace lumaread
