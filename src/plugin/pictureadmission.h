#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QVariantMap>

namespace lumaread {

// Decides whether the picture at a path can be recognised, before any
// recognition is asked for: what the file is (a regular file, never a pipe
// or a device), its format judged by its content, and the size its header
// tells. Nothing is decoded on the host's thread before its size is known
// to be within the limit: a picture whose header tells no size is turned
// away, and vector pictures (SVG), whose rendering no limit bounds, are not
// taken at all. Also writes the picture's keys of a report.
class PictureAdmission
{
public:
    // 1920 x 1080: what recognition on the host's own thread budget allows.
    static constexpr qint64 kMaxPixels = 2073600;
    // Tesseract reads no picture with a side longer than this ("Image too
    // large").
    static constexpr int kMaxSide = 32767;

    // What a host asks of the layer: its limit, and whether it shows
    // pictures with their EXIF orientation applied (the layer's frame is
    // then the upright picture).
    struct Rules
    {
        qint64 maxPixels = kMaxPixels;
        bool autoTransform = false;
    };

    struct Verdict
    {
        // The decoded picture, when admitted.
        QPixmap picture;
        // "notsupport" or "toolarge"; "" when admitted.
        QString rejection;
        // The picture's report keys of a rejection.
        QVariantMap info;

        bool admitted() const { return rejection.isEmpty(); }
    };

    // The header tells the size without decoding: a picture too large to
    // recognise is turned away before it costs any memory, however small its
    // file.
    // The picture is decoded once, upright when the rules say so.
    static Verdict admit(const QString& path, const Rules& rules);
    static Verdict admit(const QString& path); // with the default rules
    static bool isUnsupportedSuffix(const QString& suffix);
    // Formats, as QImageReader names them, that are never recognised: GIF
    // (by design), and vector formats (their rendering can take minutes and
    // cannot be interrupted; screenshots and scans are raster pictures).
    static bool isUnsupportedFormat(const QByteArray& format);
    // Adds the keys "type", "size", "depth", "width" and "height" of the
    // picture at path to map; width and height as the host shows it.
    static void addImageInfo(const QString& path, QVariantMap& map, bool autoTransform = false);
};

} // namespace lumaread
