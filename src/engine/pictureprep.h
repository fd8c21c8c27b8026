#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QTransform>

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

// The dots per metre of a prepared piece's image, which no screen has: it
// has no resolution of its own, and its copy says none.
constexpr int kNoResolution = 1;

// The piece as the copy Tesseract reads (a 24-bit BMP: Leptonica reads it
// as fast as a PNG, and Qt writes it about ten times as fast). A prepared
// piece's copy carries no resolution, as screenshots carry none: Tesseract
// then estimates it from the text. Empty when it cannot be encoded.
QByteArray encodePiece(const QImage& image);
