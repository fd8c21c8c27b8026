#pragma once

#include <QColor>
#include <QList>
#include <QRect>

class QImage;

namespace lumaread {

// A panel as the finder sees it: a rectangle of one flat background.
struct FoundPanel
{
    QRect rect;          // in picture pixels
    QColor background;   // its colour
    bool dark = false;   // light text on it: read as a negative
    // Parts of rect that belong to panels in front of it (a window over it,
    // a panel of the other polarity inside it): painted over with its
    // background before it is read.
    QList<QRect> covered;
    // Rows of another flat colour inside it (a selected row, a coloured
    // header): read on a background made like its own.
    QList<QRect> bars;
};

// The panels of picture (32-bit pixels) in reading order: windows and
// panels of one flat colour over any background (flat, gradient, photo),
// each read on its own. One panel, the whole picture, when it shows no
// such panels or one only.
QList<FoundPanel> findPanels(const QImage& picture);

// Whether picture (any format) shows two or more panels, the largest a
// twentieth of it or more, two of them of one colour exactly (not grain and
// noise around it), as a screenshot of windows does and a photo or a scan of
// a page does not.
bool showsWindows(const QImage& picture);

// Whether a background of this colour carries light text.
bool isDarkBackground(const QColor& background);

// The most frequent colour inside rect of picture (32-bit pixels).
QColor backgroundOf(const QImage& picture, const QRect& rect);

} // namespace lumaread
