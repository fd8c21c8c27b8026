#pragma once

#include <QByteArray>

namespace bench {

// A complete, valid PNG of width x height pixels, all zero, of the given bit
// depth and colour type (0 grey, 2 RGB), written row by row with zlib's
// streaming deflate: a 40000 x 40000 one-bit picture is a file of about
// 200 KB that decodes to 12 GB as a 32-bit pixmap, and making it takes no
// more memory than the file.
QByteArray pngBomb(quint32 width, quint32 height, int bitDepth, int colourType);

} // namespace bench
