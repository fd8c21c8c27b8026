#include "plugin/pictureadmission.h"

#include <QFileInfo>
#include <QImageReader>
#include <QStringList>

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
    if (isUnsupportedSuffix(QFileInfo(path).suffix())) {
        QVariantMap info;
        addImageInfo(path, info);
        return rejected(QStringLiteral("notsupport"), info);
    }
    const QSize headerSize = QImageReader(path).size();
    if (headerSize.isValid() && pixelCount(headerSize) > kMaxPixels) {
        QVariantMap info;
        addFileInfo(path, info);
        addPictureInfo(headerSize, pixmapDepth(), info);
        return rejected(QStringLiteral("toolarge"), info);
    }
    const QPixmap loaded(path);
    if (loaded.isNull()) {
        QVariantMap info;
        addFileInfo(path, info);
        return rejected(QStringLiteral("notsupport"), info);
    }
    if (pixelCount(loaded.size()) > kMaxPixels) {
        QVariantMap info;
        addFileInfo(path, info);
        addPictureInfo(loaded.size(), loaded.depth(), info);
        return rejected(QStringLiteral("toolarge"), info);
    }
    Verdict verdict;
    verdict.picture = loaded;
    return verdict;
}

void PictureAdmission::addImageInfo(const QString& path, QVariantMap& map)
{
    addFileInfo(path, map);
    // Read from the header where it tells the size, so that a report never
    // decodes a picture for it; only where it does not (a bottom-up BMP, a
    // format without the information) is the picture loaded.
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid()) {
        addPictureInfo(size, pixmapDepth(), map);
        return;
    }
    const QPixmap picture(path);
    if (!picture.isNull())
        addPictureInfo(picture.size(), picture.depth(), map);
}
