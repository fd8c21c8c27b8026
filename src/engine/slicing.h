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

// How many pixels a piece holds at least to be worth a reading of its own,
// for each way the pieces are read. A run of the tesseract program costs 60
// to 70 ms to start and load its model, and reads a dense page at about
// 1.1 us a pixel (2.2 s for full HD); cutting a full-HD page at blank rows
// into 2 / 4 / 8 bands read side by side took 0.58 / 0.26 / 0.21 of one
// run's time with every word the same (text and box within 2 px): a piece
// is worth its own run from about 400,000 pixels on.
constexpr qint64 kProgramPiecePixels = 400000;
// No panel smaller than this is cut (the program's rule cuts from here on).
constexpr qint64 kMinCutPixels = 3 * kProgramPiecePixels / 2;
// Pieces finer than the program's only for panels of this many pixels or
// more (three quarters of a full-HD picture).
constexpr qint64 kFineCutPixels = 1500000;
// A warm recogniser's worker has its model loaded and takes a piece in
// about a millisecond, and Tesseract reads the pieces of a page in less CPU
// than the page whole (its layout analysis grows faster than the page): on
// a large panel a piece is worth its own reading from about 300,000 pixels
// on, and the lines a band needs decide the cut of a full-HD page
// (bench_warm, module / bare: the dense page 0.236 -> 0.175 in 7 pieces
// instead of 5, two columns 0.266 -> 0.179 in 7). Finer pieces cost words
// of a photo under a lamp: bench_photos light_vignette 0.993 at the
// program's cut, 0.990 at 300,000, 0.986 at 100,000.
constexpr qint64 kWarmPiecePixels = 300000;

// How many pieces a panel of this many pixels (as prepared: scaled) is
// worth, when up to maxParts pieces may be read at once and a piece is worth
// its own reading from pixelsPerPiece on.
int piecesWorthFor(qint64 pixels, int maxParts, qint64 pixelsPerPiece);

} // namespace lumaread
