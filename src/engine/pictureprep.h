#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QTransform>

namespace lumaread {

// The whole picture made ready for the region plan (preparePicture), and
// the way back to the picture as the host gave it.
struct PreparedPicture
{
    QImage image;           // what the plan is made on
    bool isPicture = false; // image is the picture itself, untouched
    QRect panelRect;        // the picture's rectangle
    double factor = 1.0;    // how much it was reduced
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

struct Panel;
struct Piece;

// One piece of a panel made ready for Tesseract, and the way back to the
// picture: cut out of the picture, the panels in front of it painted over
// with its background, turned into a grey negative when its background is
// dark (Tesseract reads dark text on light; a bar of another colour in it,
// a selected row, put on the panel's grey), scaled up by the panel's
// factor, and given a margin of background where it lies inside the
// picture. Every step that changes a piece's geometry lives here, so that
// toPicture undoes them all.
struct PreparedPiece
{
    QImage image;           // what Tesseract reads; 32-bit RGB unless it is the picture
    bool isPicture = false; // image is the picture itself, untouched
    QTransform toPicture;   // prepared pixels to picture pixels

    // A box of the prepared piece (as Tesseract gives them: left, top,
    // width, height) in picture pixels, each edge at the nearest picture
    // pixel edge: scaling moves an edge by at most half a picture pixel.
    // A box keeps at least one pixel.
    QRect mapToPicture(const QRect& box) const;
    QPointF mapToPicture(const QPointF& point) const { return toPicture.map(point); }
};

// The margin of background a prepared piece gets on every side that lies
// inside the picture, in its own pixels: half a line of its text, at least a
// few pixels. Tesseract loses or garbles a line whose ink comes within a
// pixel or two of the edge.
int pieceMargin(const Panel& panel);

// The prepared piece of panel. A piece that is the whole picture and needs
// no change is the picture itself, so that Tesseract reads exactly what it
// reads without the plan.
PreparedPiece preparePiece(const QImage& picture, const Panel& panel, const Piece& piece);

// The prepared piece of panel of a plan made on page (a prepared picture):
// its transform goes on through page's to the original picture, and it is
// the picture itself only when page is.
PreparedPiece preparePiece(const PreparedPicture& page, const Panel& panel, const Piece& piece);

// The dots per metre of a prepared piece's image, which no screen has: it
// has no resolution of its own, and its copy says none.
constexpr int kNoResolution = 1;
// A screen's 96 DPI, which a piece scaled up by F carries F times.
constexpr int kScreenDotsPerMeter = 3780;

// The piece as the copy Tesseract reads (a 24-bit BMP, an 8-bit grey one
// where every pixel is grey: Leptonica reads it as fast as a PNG, and Qt
// writes it about ten times as fast). A prepared piece's copy at the
// screen's size carries no resolution, as screenshots carry none: Tesseract
// then estimates it from the text; a piece scaled up carries the one
// preparePiece gave it. Empty when it cannot be encoded.
QByteArray encodePiece(const QImage& image);

} // namespace lumaread
