#include "shownpicture.h"

#include <lumaread/textlayer.h>

#include <QImageReader>
#include <QPixmapCache>

namespace shownpicture {

QPixmap load(const QString& path)
{
    QImageReader reader(path);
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
    const QSize stored = reader.size();
    if (stored.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90))
        return stored.transposed();
    return stored;
}

} // namespace shownpicture
