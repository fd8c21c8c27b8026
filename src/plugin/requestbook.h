#pragma once

#include <QMap>
#include <QPixmap>
#include <QString>

struct OcrTextLayerWidgetTestAccess;

namespace lumaread {

// The recognitions a layer has asked for and not yet heard back from, each
// by its request key with the path it was attached with, and the one request
// whose result the layer shows.
class RequestBook
{
public:
    // Whether a and b are one picture, as loaded from an unchanged file.
    static bool isSamePicture(const QPixmap& a, const QPixmap& b);

    void add(const QString& key, const QString& path);
    // The path key was attached with; "" when key is not pending.
    QString pathOf(const QString& key) const;
    // Forgets the pending requests of path once one of them has reported.
    void settle(const QString& path);
    // The pending request an attach of path joins: latestKey when it is
    // pending for path, or else the first pending one for path; "" when
    // there is none. An older entry may belong to a request that was
    // replaced while waiting and will never report back, so the latest is
    // preferred.
    QString joinable(const QString& path, const QString& latestKey) const;

    // The request whose result the layer shows, and whether it has come.
    const QString& shown() const { return shownKey; }
    void show(const QString& key) { shownKey = key; }
    bool isShown(const QString& key) const { return key == shownKey; }
    bool resultReady() const { return ready; }
    void setResultReady(bool r) { ready = r; }
    // Shows no request any more; the pending ones stay pending.
    void forgetShown();

private:
    friend struct ::OcrTextLayerWidgetTestAccess;

    QMap<QString, QString> pending;
    QString shownKey;
    bool ready = false;
};

} // namespace lumaread
