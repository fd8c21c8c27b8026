#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Picture formats that Qt reads only through the plug-ins of Debian's
// qt5-image-formats-plugins (qt6-image-formats-plugins for Qt 6): TIFF,
// WebP, TGA, WBMP, ICNS and MNG. Without that package Qt cannot tell such a
// picture from a broken file; the viewer says what would add the format.
class FormatPlugins
{
public:
    // What to install to read path, judged by its suffix, when its format is
    // one of those and not among supported; empty otherwise. supported:
    // QImageReader::supportedImageFormats() unless given.
    static QString missingPluginHint(const QString& path);
    static QString missingPluginHint(const QString& path, const QList<QByteArray>& supported);
    // The Debian package with the plug-ins for the Qt the viewer runs on.
    static QString package();
};
