#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QTransform>

namespace lumaread {

struct RegionPlan;

// One panel made ready for Tesseract: cut out of the picture, the other
// panels inside its rectangle painted over with its background, inverted
// when its background is dark (Tesseract reads dark text on light), and
// scaled up by the panel's factor.
struct PreparedPicture
{
    QImage image;           // what Tesseract reads; 32-bit RGB unless untouched
    QRect panelRect;        // the panel, in picture pixels
    double factor = 1.0;    // as planned
    bool inverted = false;
    QTransform toPicture;   // prepared pixels to picture pixels

    // A box of the prepared picture (as Tesseract gives them: left, top,
    // width, height) in picture pixels, each edge at the nearest picture
    // pixel edge: scaling moves an edge by at most half a picture pixel.
    // A box keeps at least one pixel.
    QRect mapToPicture(const QRect& box) const;
    QPointF mapToPicture(const QPointF& point) const { return toPicture.map(point); }
};

// The prepared picture of panel index of plan. A panel that covers the
// whole picture and needs no change is the picture itself, so that
// Tesseract reads exactly what it read without the plan.
PreparedPicture preparePanel(const QImage& picture, const RegionPlan& plan, int index);

} // namespace lumaread
