#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QSize>

class QImage;

namespace lumaread {

// One panel of a picture: a rectangle of one background (a window, a
// sidebar, a code block, the page around them), to be recognised on its own.
struct RegionPanel
{
    QRect rect;          // in picture pixels
    QColor background;   // its most frequent colour
    bool dark = false;   // a dark background, so light text: recognised inverted
    int textHeight = 0;  // estimated height of its lines of text in pixels; 0: no text seen
    double factor = 1.0; // how much it is scaled up for recognition
};

// The panels of a picture in reading order: top to bottom, and left to right
// within a band, as a reader goes through a window layout. Panels without
// text are left out, except that a picture always keeps at least one panel.
struct RegionPlan
{
    QSize pictureSize;
    QList<RegionPanel> panels;
};

// Finds the panels of picture and the scale factor of each. Pure and cheap
// (a few milliseconds for a full-HD picture); any image format.
RegionPlan planRegions(const QImage& picture);

// The scale factor for a panel of size whose lines of text are textHeight
// pixels high (0 when it shows none): small text is scaled up, within a
// budget of pixels.
double scaleFactorFor(int textHeight, const QSize& panelSize);

// The typical height of the lines of text inside rect of picture, seen as
// pixels that differ from background; 0 when there are none.
int estimateTextHeight(const QImage& picture, const QRect& rect, const QColor& background);

// A piece of a prepared panel that one Tesseract child reads on its own.
struct PanelSlice
{
    QRect rect; // in the prepared panel's pixels
    // The slice follows the one before it in the same column of text, cut
    // between two lines no further apart than the column's usual line gap:
    // its first paragraph may go on the last one of that slice.
    bool continuesFlow = false;
};

// Cuts prepared (a panel as Tesseract reads it: dark text on a light
// background) into at most parts slices for recognition side by side, in
// reading order: first into columns at gutters that run its whole height,
// then each column into bands at blank rows between lines of text, no band
// with fewer than a few lines. lineHeight is the height of its lines of text
// in its own pixels. One slice, the whole picture, when it cannot or need
// not be cut.
QList<PanelSlice> slicePanel(const QImage& prepared, int lineHeight, int parts);

// How many slices a prepared panel of this many pixels is worth, when up to
// maxParts children may run at once.
int slicesWorthFor(qint64 pixels, int maxParts);

} // namespace lumaread
