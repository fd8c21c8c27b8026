#include "engine/pictureprep.h"

#include "engine/regionplan.h"

#include <QPainter>

namespace lumaread {

QRect PreparedPicture::mapToPicture(const QRect& box) const
{
    // Edges, not pixels, are mapped: a box covers left to left + width.
    const QRectF mapped = toPicture.mapRect(QRectF(box));
    const QPoint topLeft(qRound(mapped.left()), qRound(mapped.top()));
    const QPoint end(qRound(mapped.right()), qRound(mapped.bottom()));
    return QRect(topLeft, QSize(qMax(1, end.x() - topLeft.x()), qMax(1, end.y() - topLeft.y())));
}

PreparedPicture preparePanel(const QImage& picture, const RegionPlan& plan, int index)
{
    PreparedPicture prepared;
    if (index < 0 || index >= plan.panels.size())
        return prepared;
    const RegionPanel& panel = plan.panels.at(index);
    const QRect rect = panel.rect.intersected(picture.rect());
    prepared.panelRect = rect;
    prepared.factor = panel.factor;
    prepared.inverted = panel.dark;

    const QSize scaledSize(qRound(rect.width() * panel.factor),
                           qRound(rect.height() * panel.factor));
    QList<QRect> masked;
    for (int i = 0; i < plan.panels.size(); ++i) {
        const QRect other = plan.panels.at(i).rect.intersected(rect);
        if (i != index && !other.isEmpty())
            masked.append(other);
    }
    const bool untouched = rect == picture.rect() && scaledSize == rect.size() && !panel.dark
                           && masked.isEmpty();
    if (untouched) {
        prepared.image = picture;
    } else {
        // 32-bit RGB whatever the source: Qt's grey-scale conversion would
        // change what Tesseract reads on coloured pictures, and a 1-bit
        // picture scaled smoothly needs the grey levels in between.
        QImage image = picture.copy(rect).convertToFormat(QImage::Format_RGB32);
        if (!masked.isEmpty()) {
            QPainter painter(&image);
            for (const QRect& m : qAsConst(masked))
                painter.fillRect(m.translated(-rect.topLeft()), panel.background);
        }
        if (panel.dark)
            image.invertPixels(QImage::InvertRgb);
        if (scaledSize != rect.size())
            image = image.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        prepared.image = image;
    }
    const double sx = double(rect.width()) / prepared.image.width();
    const double sy = double(rect.height()) / prepared.image.height();
    prepared.toPicture = QTransform(sx, 0, 0, sy, rect.left(), rect.top());
    return prepared;
}

} // namespace lumaread
