#pragma once

#include <QImage>
#include <QStringList>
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
    // For the whole picture (preparePicture): degrees it was turned
    // clockwise to lay its lines across the right way up, and whether its
    // light was evened out.
    double turn = 0;
    bool evenedOut = false;

    // A box of the prepared picture (as Tesseract gives them: left, top,
    // width, height) in picture pixels, each edge at the nearest picture
    // pixel edge: scaling moves an edge by at most half a picture pixel.
    // A box keeps at least one pixel.
    QRect mapToPicture(const QRect& box) const;
    QPointF mapToPicture(const QPointF& point) const { return toPicture.map(point); }
};

// The whole picture made ready for the region plan, as a scanner app
// reads a page: reduced when it is over the recognition budget (not below
// what its text height needs), its light evened out when it looks
// photographed or scanned, and turned so that its lines of text run across
// the right way up (a page on its side or upside down, tilted up to 15
// degrees; the way up only where languages let it be told, see
// wayUpIsJudgedFor). Each step that finds nothing sure leaves the picture as
// it is; a picture that needs none of it is handed back itself, so that a
// clean screenshot reaches Tesseract untouched.
PreparedPicture preparePicture(const QImage& picture, const QStringList& languages);

// The prepared panel index of plan, planned on page (a prepared picture):
// its transform goes back through page's to the original picture.
PreparedPicture preparePanel(const PreparedPicture& page, const RegionPlan& plan, int index);

// The prepared picture of panel index of plan. A panel that covers the
// whole picture and needs no change is the picture itself, so that
// Tesseract reads exactly what it read without the plan.
PreparedPicture preparePanel(const QImage& picture, const RegionPlan& plan, int index);

} // namespace lumaread
