#pragma once

#include "engine/slicing.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QSize>

class QImage;

namespace lumaread {

// One panel of a picture: a rectangle of one background (a window, a
// sidebar, a code block, the page around them), read on its own in one or
// more pieces. Rectangles are in picture pixels.
struct Panel
{
    QRect rect;
    QColor background;    // its colour
    bool dark = false;    // a dark background, so light text: read as a negative
    int textHeight = 0;   // height of its lines of text in pixels; 0: no text seen
    double factor = 1.0;  // how much it is scaled up for recognition
    QList<QRect> covered; // parts that belong to panels in front of it
    QList<QRect> bars;    // rows of another colour inside it (a selected row)
    QList<Piece> pieces;  // in reading order, inside rect
};

// What the engine reads of a picture: its panels in reading order (top to
// bottom, and left to right within a band, as a reader goes through a window
// layout), each with its pieces. Panels without text are left out, except
// that a picture always keeps at least one panel.
struct PicturePlan
{
    QSize pictureSize;
    QList<Panel> panels;
};

// The plan of picture (any format), its pieces for up to maxParts
// recognitions side by side, a piece worth its own reading from
// pixelsPerPiece on (kProgramPiecePixels or kWarmPiecePixels: how the pieces
// are read). Pure and cheap: about 20 ms of one core for a full-HD page
// of text (bench_endtoend's _plan_cpu_ms).
PicturePlan planPicture(const QImage& picture, int maxParts, qint64 pixelsPerPiece = kProgramPiecePixels);

} // namespace lumaread
