#pragma once

#include <QList>
#include <QRect>

class QImage;

namespace lumaread {

// A piece of a panel: what one Tesseract run reads.
struct Piece
{
    QRect rect; // in picture pixels
    // The piece follows the one before it in the same column of text, cut
    // between two lines no further apart than the column's usual line gap:
    // its first paragraph may go on the last one of that piece.
    bool continuesFlow = false;
};

// Cuts panel (a 32-bit image of one panel, other panels painted over with
// its background; backgroundGrey the grey of that background) into at most
// parts pieces for recognition side by side, in reading order: first into
// columns at gutters that run its whole height, then each column into bands
// at blank rows between lines of text, no band with fewer than a few lines.
// lineHeight is the height of its lines of text in its pixels. A cut lies
// only in a gap of at least half a line height, in its middle, so that no
// piece's edge comes nearer a line than a quarter of a line height; the
// preparation gives each piece its margin of background. One piece, the
// whole panel, when it cannot or need not be cut. Rectangles are in the
// panel image's pixels.
QList<Piece> slicePanel(const QImage& panel, int backgroundGrey, int lineHeight, int parts);

// pieces of panel (as slicePanel takes it) cut again above and below each of
// bars (rows of another colour, a selected row; in the panel's pixels), at
// the nearest blank rows within lineHeight of the bar, so that the bar's row
// is read on its own. Pieces are in reading order.
QList<Piece> cutAroundBars(const QList<Piece>& pieces, const QImage& panel, int backgroundGrey,
                           const QList<QRect>& bars, int lineHeight);

// How many pieces a panel of this many pixels (as prepared: scaled) is
// worth, when up to maxParts children may run at once.
int piecesWorthFor(qint64 pixels, int maxParts);

} // namespace lumaread
