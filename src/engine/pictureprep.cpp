#include "engine/pictureprep.h"

#include "engine/deskew.h"
#include "engine/inksample.h"
#include "engine/lightnormalization.h"
#include "engine/pageorientation.h"
#include "engine/regionplan.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lumaread {

namespace {

// A picture over this many pixels is read reduced: a 12 MP photo read in
// full took its children 4 times the CPU for no word more. Four full-HD
// pictures, the most a panel is scaled up to.
constexpr qint64 kPictureBudget = qint64(1920) * 1080 * 4;
// A picture over the budget is reduced further while its lines of text
// (ink rows, ascenders to descenders) stay this high, and never so far that
// they fall under the floor (then it stays over the budget): Tesseract reads
// 36 px lines as well as larger ones, and small text worse.
constexpr double kReducedLineHeight = 36;
constexpr double kMinLineHeight = 20;

// image turned by degrees clockwise, onto a canvas that holds all of it,
// the corners filled with fill; map receives image pixels to turned pixels.
QImage turned(const QImage& image, double degrees, QRgb fill, QTransform* map)
{
    const QTransform rotation = QTransform().rotate(degrees);
    const QRectF bounds = rotation.mapRect(QRectF(image.rect()));
    const double quarter = degrees / 90;
    if (std::abs(quarter - std::round(quarter)) < 1e-9) {
        // Whole quarter turns move pixels without resampling.
        *map = QImage::trueMatrix(rotation, image.width(), image.height());
        return image.transformed(rotation);
    }
    *map = rotation * QTransform::fromTranslate(-bounds.left(), -bounds.top());
    QImage out(bounds.size().toSize() + QSize(1, 1), QImage::Format_RGB32);
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    out.fill(fill);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(*map);
    painter.drawImage(QPointF(0, 0), image);
    return out;
}

// The typical height of the lines of sample turned by degrees, in sample
// pixels; 0 when it shows none.
double lineHeightOf(const InkSample& sample, double degrees)
{
    QList<int> heights;
    for (const ProfileLine& line : linesOfProfile(sample.rowProfile(degrees), 2))
        heights.append(line.last - line.first + 1);
    if (heights.isEmpty())
        return 0;
    std::sort(heights.begin(), heights.end());
    return heights.at(heights.size() / 2);
}

} // namespace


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

PreparedPicture preparePicture(const QImage& picture)
{
    PreparedPicture prepared;
    prepared.image = picture;
    prepared.panelRect = picture.rect();
    if (picture.isNull())
        return prepared;

    // Direction, way up and text height are measured on a small copy.
    const bool photographed = lightnormalization::looksPhotographed(picture);
    QImage small = sampleCopyOf(picture);
    const double smallScale = double(small.width()) / picture.width();
    if (photographed)
        small = lightnormalization::evenedOut(small);
    const InkSample sample = inkSampleOf(small);
    const TextLines lines = findTextLines(sample);
    double turn = 0;
    if (lines.found) {
        turn = lines.turn;
        const WayUp way = wayUpOf(sample, turn);
        if (way == WayUp::UpsideDown)
            turn += 180;
        else if (way == WayUp::Unknown && lines.runDown)
            turn = 0; // on its side, but which side is not sure: as it lies
        if (turn > 180)
            turn -= 360;
    }

    double scale = 1.0;
    const qint64 pixels = qint64(picture.width()) * picture.height();
    if (pixels > kPictureBudget) {
        scale = std::sqrt(double(kPictureBudget) / pixels);
        const double lineHeight = lines.found ? lineHeightOf(sample, lines.turn) / smallScale : 0;
        if (lineHeight > 0)
            scale = std::min(1.0, std::max(std::min(scale, kReducedLineHeight / lineHeight),
                                           kMinLineHeight / lineHeight));
    }
    if (!photographed && turn == 0 && scale == 1.0)
        return prepared;

    QImage work = picture;
    if (scale < 1.0)
        work = picture.scaled(qMax(1, int(picture.width() * scale)), qMax(1, int(picture.height() * scale)),
                              Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (photographed)
        work = lightnormalization::evenedOut(work);
    QTransform toWork = QTransform::fromScale(double(work.width()) / picture.width(),
                                              double(work.height()) / picture.height());
    if (turn != 0) {
        const int paper = photographed ? 255 : sample.paperGrey;
        QTransform map;
        work = turned(work, turn, qRgb(paper, paper, paper), &map);
        toWork *= map;
    }
    prepared.image = work;
    prepared.factor = scale;
    prepared.turn = turn;
    prepared.evenedOut = photographed;
    prepared.toPicture = toWork.inverted();
    return prepared;
}

PreparedPicture preparePanel(const PreparedPicture& page, const RegionPlan& plan, int index)
{
    PreparedPicture prepared = preparePanel(page.image, plan, index);
    prepared.toPicture *= page.toPicture;
    return prepared;
}

} // namespace lumaread
