#include "plugin/requestbook.h"

namespace lumaread {

bool RequestBook::isSamePicture(const QPixmap& a, const QPixmap& b)
{
    // Pictures loaded from an unchanged file share their data through the
    // pixmap cache, and with it their cache key.
    return !a.isNull() && !b.isNull() && a.cacheKey() == b.cacheKey();
}

void RequestBook::add(const QString& key, const QString& path)
{
    pending.insert(key, path);
}

QString RequestBook::pathOf(const QString& key) const
{
    return pending.value(key);
}

void RequestBook::settle(const QString& path)
{
    for (auto it = pending.begin(); it != pending.end();) {
        if (it.value() == path)
            it = pending.erase(it);
        else
            ++it;
    }
}

QString RequestBook::joinable(const QString& path, const QString& latestKey) const
{
    if (!latestKey.isEmpty() && pending.value(latestKey) == path)
        return latestKey;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        if (it.value() == path)
            return it.key();
    }
    return QString();
}

void RequestBook::forgetShown()
{
    ready = false;
    shownKey.clear();
}

} // namespace lumaread
