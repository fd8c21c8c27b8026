#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// How the viewer shows a picture file: as every desktop picture viewer
// does, a phone's photo upright by its EXIF orientation. The layer is told
// so (its autoTransform property) and works in the same frame.
namespace shownpicture {

// The largest picture the viewer has read: 50 MP, a camera's full
// resolution (the layer reads pictures over its budget reduced).
constexpr qint64 kMaxPixels = 50000000;
// What decoding one takes, with room (32-bit pixels), in MB.
constexpr int kAllocationLimitMb = 256;

// The picture at path, upright; null, without decoding it, when its header
// claims too many pixels (isTooLarge). A file without an orientation to apply is
// loaded as QPixmap(path) loads it, so that the layer's attach finds it in
// the pixmap cache; one with an orientation is decoded upright and kept in
// the cache under the key where the layer looks for it.
QPixmap load(const QString& path);

// Its size as shown, from the file's header; invalid when the header does
// not tell.
QSize size(const QString& path);

// Whether the picture's header claims more than kMaxPixels: such a picture
// is never decoded (a small file may claim gigabytes), as the layer turns
// it away before decoding it too.
bool isTooLarge(const QSize& stored);

} // namespace shownpicture
