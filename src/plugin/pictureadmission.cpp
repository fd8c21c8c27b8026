#include "plugin/pictureadmission.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmapCache>
#include <QStringList>

namespace lumaread {

namespace {

// In 64 bits: a product of two 32-bit sizes must not wrap round.
qint64 pixelCount(const QSize& size)
{
    return qint64(size.width()) * size.height();
}

void addFileInfo(const QString& path, QVariantMap& map)
{
    const QFileInfo info(path);
    map.insert(QStringLiteral("type"), info.suffix().toLower());
    map.insert(QStringLiteral("size"), qint64(info.size()));
}

void addPictureInfo(const QSize& size, int depth, QVariantMap& map)
{
    map.insert(QStringLiteral("depth"), depth);
    map.insert(QStringLiteral("width"), size.width());
    map.insert(QStringLiteral("height"), size.height());
}

// The depth a picture has once loaded as a pixmap: the display's pixmap
// depth (the raster pixmaps of Qt convert every picture format to it).
int pixmapDepth()
{
    static const int depth = QPixmap(1, 1).depth();
    return depth;
}

// The size of the picture reader reads as the host shows it: turned on its
// side by its EXIF orientation when the host applies it. Read from the
// header alone; invalid when the header does not tell.
QSize shownSize(QImageReader& reader, bool autoTransform)
{
    const QSize size = reader.size();
    if (autoTransform && size.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90))
        return size.transposed();
    return size;
}

// The picture at path as the host shows it. Without EXIF orientation to
// apply, QPixmap's own loading (and its cache, which tells an unchanged
// file by its cache key); else decoded upright through QImageReader, kept
// in the pixmap cache under a key of the same kind (or found there, when
// the host decoded it upright already), so that the same unchanged file is
// still the same picture.
QPixmap loadShown(const QString& path, bool autoTransform)
{
    if (autoTransform) {
        QImageReader reader(path);
        if (reader.transformation() != QImageIOHandler::TransformationNone) {
            // The key of the host header's uprightPixmapCacheKey (part of
            // the interface: a host that decoded the picture upright shares
            // it through the cache). Keep both alike.
            const QFileInfo info(path);
            const QString key = QStringLiteral("lumaread_upright:") + info.absoluteFilePath() + QLatin1Char(':')
                                + QString::number(info.lastModified().toSecsSinceEpoch()) + QLatin1Char(':')
                                + QString::number(info.size());
            QPixmap cached;
            if (QPixmapCache::find(key, &cached))
                return cached;
            reader.setAutoTransform(true);
            const QPixmap upright = QPixmap::fromImage(reader.read());
            if (!upright.isNull())
                QPixmapCache::insert(key, upright);
            return upright;
        }
    }
    return QPixmap(path);
}

PictureAdmission::Verdict rejected(const QString& reason, const QVariantMap& info)
{
    PictureAdmission::Verdict verdict;
    verdict.rejection = reason;
    verdict.info = info;
    return verdict;
}

} // namespace

bool PictureAdmission::isUnsupportedSuffix(const QString& suffix)
{
    static const QStringList unsupported = {QStringLiteral("gif")};
    return unsupported.contains(suffix.toLower(), Qt::CaseSensitive);
}

PictureAdmission::Verdict PictureAdmission::admit(const QString& path)
{
    return admit(path, Rules());
}

PictureAdmission::Verdict PictureAdmission::admit(const QString& path, const Rules& rules)
{
    const qint64 maxPixels = rules.maxPixels > 0 ? rules.maxPixels : kMaxPixels;
    if (isUnsupportedSuffix(QFileInfo(path).suffix())) {
        QVariantMap info;
        addImageInfo(path, info);
        return rejected(QStringLiteral("notsupport"), info);
    }
    QImageReader reader(path);
    const QSize headerSize = shownSize(reader, rules.autoTransform);
    if (headerSize.isValid() && pixelCount(headerSize) > maxPixels) {
        QVariantMap info;
        addFileInfo(path, info);
        addPictureInfo(headerSize, pixmapDepth(), info);
        return rejected(QStringLiteral("toolarge"), info);
    }
    const QPixmap loaded = loadShown(path, rules.autoTransform);
    if (loaded.isNull()) {
        QVariantMap info;
        addFileInfo(path, info);
        return rejected(QStringLiteral("notsupport"), info);
    }
    if (pixelCount(loaded.size()) > maxPixels) {
        QVariantMap info;
        addFileInfo(path, info);
        addPictureInfo(loaded.size(), loaded.depth(), info);
        return rejected(QStringLiteral("toolarge"), info);
    }
    Verdict verdict;
    verdict.picture = loaded;
    return verdict;
}

void PictureAdmission::addImageInfo(const QString& path, QVariantMap& map, bool autoTransform)
{
    addFileInfo(path, map);
    // Read from the header where it tells the size, so that a report never
    // decodes a picture for it; only where it does not (a bottom-up BMP, a
    // format without the information) is the picture loaded.
    QImageReader reader(path);
    const QSize size = shownSize(reader, autoTransform);
    if (size.isValid()) {
        addPictureInfo(size, pixmapDepth(), map);
        return;
    }
    const QPixmap picture = loadShown(path, autoTransform);
    if (!picture.isNull())
        addPictureInfo(picture.size(), picture.depth(), map);
}

} // namespace lumaread
