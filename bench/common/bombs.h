#pragma once

#include <QByteArray>

namespace bench {

// A complete, valid PNG of width x height pixels, all zero, of the given bit
// depth and colour type (0 grey, 2 RGB), written row by row with zlib's
// streaming deflate: a 40000 x 40000 one-bit picture is a file of about
// 200 KB that decodes to 12 GB as a 32-bit pixmap, and making it takes no
// more memory than the file.
QByteArray pngBomb(quint32 width, quint32 height, int bitDepth, int colourType);

// A BMP of width x height pixels whose rows run top-down (the height in its
// header is negative), with no pixel data: 24-bit (118 bytes, the rest of
// the header's promise missing) or 8-bit RLE (an end-of-picture mark at
// once). Qt 5's reader tells no size for either, and decoding allocates the
// whole picture: 16000 x 16000 is 1 GB.
QByteArray topDownBmpBomb(qint32 width, qint32 height, bool rle8);

// An SVG of paths even-odd filled paths of points points each, all over
// the picture: cheap to read, minutes to render (3000 x 200: 5.7 MB).
QByteArray heavySvg(int paths, int points);

} // namespace bench
