#include "plugin/pictureadmission.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmapCache>
#include <QStringList>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumaread {

namespace {

// What the header of the picture on an open file says.
struct Header
{
    QByteArray format; // judged by content; empty when no reader knows it
    QSize size;        // invalid when the header does not tell it
};

// A BMP's size from its info header. Qt 5's reader tells none for a
// top-down BMP (negative height), though the header holds it.
QSize bmpHeaderSize(QIODevice* device)
{
    if (!device->seek(0))
        return QSize();
    const QByteArray head = device->read(26);
    if (head.size() < 26 || !head.startsWith("BM"))
        return QSize();
    const quint32 infoSize = qFromLittleEndian<quint32>(head.constData() + 14);
    if (infoSize < 40)
        return QSize();
    const qint64 width = qFromLittleEndian<qint32>(head.constData() + 18);
    const qint64 height = qFromLittleEndian<qint32>(head.constData() + 22);
    const qint64 absHeight = height < 0 ? -height : height;
    if (width <= 0 || absHeight <= 0 || width > INT_MAX || absHeight > INT_MAX)
        return QSize();
    return QSize(int(width), int(absHeight));
}

// Opens path for reading without blocking, and only when it is a regular
// file: a FIFO or a device is refused at once (opening a FIFO for reading
// waits for a writer, reading a device may never end).
bool openRegularFile(const QString& path, QFile* file)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Checked again on what was opened: the name may have changed since.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    return file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
}

QSize shownSize(QImageReader& reader, bool autoTransform);

Header readHeader(QFile* file, bool autoTransform)
{
    Header header;
    QImageReader reader(file);
    // The content decides, not the suffix: a GIF named .png is a GIF.
    reader.setDecideFormatFromContent(true);
    header.format = reader.format().toLower();
    // A format never taken is not asked for its size: an SVG's size means
    // parsing all of it.
    if (header.format.isEmpty() || header.format.startsWith("svg"))
        return header;
    header.size = shownSize(reader, autoTransform);
    if (!header.size.isValid() && header.format == "bmp")
        header.size = bmpHeaderSize(file);
    return header;
}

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

bool PictureAdmission::isUnsupportedFormat(const QByteArray& format)
{
    static const QList<QByteArray> unsupported = {"gif", "svg", "svgz"};
    return unsupported.contains(format.toLower());
}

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
    QFile file;
    if (!openRegularFile(path, &file)) {
        QVariantMap info;
        addFileInfo(path, info);
        return rejected(QStringLiteral("notsupport"), info);
    }
    const Header header = readHeader(&file, rules.autoTransform);
    file.close();
    // No reader knows it, it is a format never recognised, or its size is
    // unknown until it is decoded (which could take any time and memory on
    // the host's thread): turned away without decoding.
    if (header.format.isEmpty() || isUnsupportedFormat(header.format) || !header.size.isValid()) {
        QVariantMap info;
        addFileInfo(path, info);
        if (header.size.isValid())
            addPictureInfo(header.size, pixmapDepth(), info);
        return rejected(QStringLiteral("notsupport"), info);
    }
    if (pixelCount(header.size) > maxPixels || header.size.width() > kMaxSide || header.size.height() > kMaxSide) {
        QVariantMap info;
        addFileInfo(path, info);
        addPictureInfo(header.size, pixmapDepth(), info);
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
    QFile file;
    if (!openRegularFile(path, &file))
        return;
    const Header header = readHeader(&file, autoTransform);
    if (header.size.isValid())
        addPictureInfo(header.size, pixmapDepth(), map);
}

} // namespace lumaread
