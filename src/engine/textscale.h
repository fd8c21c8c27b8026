#pragma once

#include <QColor>
#include <QRect>
#include <QSize>

class QImage;

namespace lumaread {

// What the lines of text inside rect of picture (any format) show, seen as
// pixels that differ from background: their typical height from ascenders
// to descenders (0 when it shows none), and whether they are drawn without
// antialiasing (bitmap fonts: two colours, no grey edges). Only glyph-like
// marks count: rules, table grids, frames of input fields, selection bars,
// check boxes, radio buttons, icons and whole pictures are left out, so
// that the text between them is measured.
struct TextSample
{
    int height = 0;
    bool bitmap = false;
};
TextSample measureText(const QImage& picture, const QRect& rect, const QColor& background);

// measureText(...).height.
int estimateTextHeight(const QImage& picture, const QRect& rect, const QColor& background);

// The scale factor for a panel of size whose lines of text are textHeight
// pixels high (0 when it shows none), drawn without antialiasing when
// bitmap: small text is scaled up, within a budget of pixels.
double scaleFactorFor(int textHeight, const QSize& panelSize, bool bitmap = false);

} // namespace lumaread
