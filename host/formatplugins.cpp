/*
 * Looks a file name's suffix up in a fixed table and gives an install hint when Qt does not list
 * the matching format as readable. The file itself is not opened.
 */
#include "formatplugins.h"

#include <QFileInfo>
#include <QImageReader>

namespace {

struct PluginFormat
{
    const char* suffix;
    const char* format; // as QImageReader names it
    const char* name;   // as people call it
};

constexpr PluginFormat kPluginFormats[] = {
    {"tif", "tiff", "TIFF"}, {"tiff", "tiff", "TIFF"}, {"webp", "webp", "WebP"}, {"tga", "tga", "TGA"},
    {"wbmp", "wbmp", "WBMP"}, {"icns", "icns", "ICNS"}, {"mng", "mng", "MNG"},
};

} // namespace

QString FormatPlugins::package()
{
    return QStringLiteral("qt%1-image-formats-plugins").arg(QT_VERSION_MAJOR);
}

QString FormatPlugins::missingPluginHint(const QString& path)
{
    return missingPluginHint(path, QImageReader::supportedImageFormats());
}

QString FormatPlugins::missingPluginHint(const QString& path, const QList<QByteArray>& supported)
{
    // Lower case lets "SCAN.TIF" match the entry "tif".
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    for (const PluginFormat& entry : kPluginFormats) {
        // The suffix and the format name can differ: "tif" is looked for among the supported
        // formats as "tiff". A suffix outside the table falls through to the empty string.
        if (suffix == entry.suffix && !supported.contains(QByteArray(entry.format))) {
            return QStringLiteral("%1 pictures need Qt's image format plug-ins (apt-get install %2)")
                .arg(QLatin1String(entry.name), package());
        }
    }
    return QString();
}
