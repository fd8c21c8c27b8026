#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QVariantMap>

// Decides whether the picture at a path can be recognised, before any
// recognition is asked for: its suffix, the size its header tells, and the
// size it has once decoded. Also writes the picture's keys of a report.
class PictureAdmission
{
public:
    // 1920 x 1080: what recognition on the host's own thread budget allows.
    static constexpr qint64 kMaxPixels = 2073600;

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
    static Verdict admit(const QString& path);
    static bool isUnsupportedSuffix(const QString& suffix);
    // Adds the keys "type", "size", "depth", "width" and "height" of the
    // picture at path to map.
    static void addImageInfo(const QString& path, QVariantMap& map);
};
