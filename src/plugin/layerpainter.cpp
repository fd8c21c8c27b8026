#include "plugin/layerpainter.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace lumaread {

namespace {

// The selection's blue at 31 % over whatever the picture shows. Measured on
// the grabbed layer: it moves a white page by 80 in red, a near-black one
// (18, 18, 18) by 74 and a dark theme's grey (43, 43, 43) by 67 in blue, so
// a selection is seen on any of them; under it black text on white keeps a
// contrast of 10:1, white on near-black 8.6:1 and light grey on the dark
// theme 4.6:1 (text reads well from 4.5). More blue would dim that last
// text below it; the 13 % used before moved either page by 33 only, and a
// selection on a dark screenshot could hardly be told apart.
const QColor kSelectionColour(0, 100, 255, 80);

// The tint is computed from the first picture tinted and kept: one colour
// for the life of the process, so the layer does not change hue per picture.
QColor pictureTint;

QColor tintColor(const QPixmap& picture, double factor)
{
    if (pictureTint.isValid())
        return pictureTint;
    const QImage image = picture.toImage();
    qint64 red = 0;
    qint64 green = 0;
    qint64 blue = 0;
    qint64 count = 0;
    for (int x = 0; x < picture.width(); x += 20) {
        for (int y = 0; y < picture.height(); y += 20) {
            if (!image.valid(x, y))
                continue;
            const QColor c(image.pixel(x, y));
            red += c.red();
            green += c.green();
            blue += c.blue();
            ++count;
        }
    }
    if (count == 0)
        return QColor(); // nothing to sample; try again at the next paint
    auto channel = [&](qint64 sum) { return qMin(255, int(factor * double(sum) / double(count))); };
    pictureTint = QColor(channel(red), channel(green), channel(blue), 255).darker(200);
    return pictureTint;
}

} // namespace

void LayerPainter::paint(QPainter& painter, const LayerScene& scene)
{
    if (scene.showPicture) {
        painter.save();
        painter.drawPixmap(scene.bounds, scene.picture);
        painter.restore();
    }

    if (scene.debugFrame) {
        painter.save();
        QColor veil(Qt::white);
        veil.setAlpha(1);
        painter.fillRect(scene.bounds, veil);
        QPen pen = painter.pen();
        pen.setColor(Qt::red);
        pen.setWidth(1);
        painter.setPen(pen);
        painter.drawRect(scene.bounds.adjusted(1, 1, -1, -1));
        painter.restore();
    }

    painter.save();
    paintButton(painter, scene);
    painter.restore();

    painter.save();
    paintTint(painter, scene);
    painter.restore();

    if (scene.wordFrames) {
        painter.save();
        QPainterPath path;
        for (const QRectF& r : scene.words)
            path.addRect(r);
        QPen pen = painter.pen();
        pen.setColor(QColor(QStringLiteral("#ff0000")));
        painter.setPen(pen);
        painter.drawPath(path);
        painter.restore();
    }

    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode(scene.compositionMode));
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const QRectF& r : scene.selection)
        path.addPolygon(QPolygonF(r));
    painter.fillPath(path, QBrush(kSelectionColour, Qt::SolidPattern));
    painter.restore();

    if (scene.caret.height() > 0) {
        // Two pixels of the selection's blue, unblended, in a white rim: seen
        // on light, dark and coloured pictures alike.
        const QRectF bar(scene.caret.left() - 1, scene.caret.top(), 2, scene.caret.height());
        painter.fillRect(bar.adjusted(-1, -1, 1, 1), Qt::white);
        painter.fillRect(bar, QColor(kSelectionColour.red(), kSelectionColour.green(), kSelectionColour.blue()));
    }
}

void LayerPainter::paintButton(QPainter& painter, const LayerScene& scene)
{
    if (!scene.buttonShown)
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    QString file;
    if (scene.buttonPressed)
        file = scene.textMode ? QStringLiteral(":/Resources/ocr_activated_clicked.svg")
                              : QStringLiteral(":/Resources/ocr_clicked.svg");
    else if (scene.buttonHovered)
        file = scene.textMode ? QStringLiteral(":/Resources/ocr_activated_hover.svg")
                              : QStringLiteral(":/Resources/ocr_hover.svg");
    else
        file = scene.textMode ? QStringLiteral(":/Resources/ocr_activated.svg")
                              : QStringLiteral(":/Resources/ocr.svg");
    QPixmap picture;
    picture.load(file);
    if (!picture.isNull())
        painter.drawPixmap(scene.buttonRect, picture);
}

void LayerPainter::paintTint(QPainter& painter, const LayerScene& scene)
{
    if (!scene.tinted)
        return;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRect(QRectF(scene.bounds));
    for (const QRectF& r : scene.paragraphs)
        path.addRect(r);
    QColor color = tintColor(scene.picture, 1.0);
    if (!color.isValid())
        color = Qt::black; // a picture without pixels: dim evenly
    color.setAlpha(50);
    // The reversed copy fills odd-even: paragraphs stay clear, and where two
    // overlap the overlap is tinted again.
    painter.fillPath(path.toReversed(), QBrush(color, Qt::SolidPattern));
}

} // namespace lumaread
