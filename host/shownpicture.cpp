#include "shownpicture.h"

#include <lumaread/textlayer.h>

#include <QImageReader>
#include <QPixmapCache>

namespace shownpicture {

QPixmap load(const QString& path)
{
    QImageReader reader(path);
    if (isTooLarge(size(path)))
        return QPixmap();
    if (reader.transformation() == QImageIOHandler::TransformationNone)
        return QPixmap(path);
    // Where the layer looks for it: attach then decodes nothing more.
    const QString key = lumaread::uprightPixmapCacheKey(path);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    reader.setAutoTransform(true);
    const QPixmap upright = QPixmap::fromImage(reader.read());
    if (!upright.isNull())
        QPixmapCache::insert(key, upright);
    return upright;
}

QSize size(const QString& path)
{
    QImageReader reader(path);
    QSize stored = reader.size();
    // Qt 5 tells a BMP whose rows run top-down by a negative height.
    if (stored.width() > 0 && stored.height() < 0)
        stored.setHeight(-stored.height());
    if (stored.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90))
        return stored.transposed();
    return stored;
}

bool isTooLarge(const QSize& stored)
{
    return stored.isValid() && qint64(stored.width()) * stored.height() > kMaxPixels;
}

} // namespace shownpicture
