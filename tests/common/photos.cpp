/*
 * Turns a drawn page into a picture as a camera would take it, and writes JPEGs with an
 * orientation tag. photographPage places the page in the picture, blurs it, lights it, adds noise
 * and makes the quarter turn last. One transform gathers the geometric steps in the order the
 * pixels go through them, so word boxes mapped through it land on the ink. The JPEG functions work
 * apart from this: storedForOrientation turns the pixels, and jpegWithOrientation adds the tag
 * that tells a viewer to turn them back.
 */
#include "common/photos.h"

#include "common/screenshots.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace testsupport {

namespace {

// One pass of a box blur of radius r along rows (horizontal) or columns, on
// the three colour channels of a 32-bit picture, edges repeated.
void boxBlurPass(QImage& image, int r, bool horizontal)
{
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    std::vector<QRgb> line(static_cast<size_t>(length));
    const int span = 2 * r + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> QRgb& {
            return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i]
                              : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
        };
        // The pass writes in place, so it reads from a copy of the line: the window still needs
        // pixels that have been overwritten.
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = at(i);
        auto px = [&](int i) { return line[size_t(std::clamp(i, 0, length - 1))]; };
        int sr = 0, sg = 0, sb = 0;
        for (int i = -r; i <= r; ++i) {
            sr += qRed(px(i));
            sg += qGreen(px(i));
            sb += qBlue(px(i));
        }
        // A running sum: after pixel i is written, the window drops i - r and takes in i + r + 1,
        // so the cost per pixel does not grow with r. With r = 1, the values 0, 0, 90 give 90 / 3
        // = 30.
        for (int i = 0; i < length; ++i) {
            at(i) = qRgb(sr / span, sg / span, sb / span);
            const QRgb out = px(i - r);
            const QRgb in = px(i + r + 1);
            sr += qRed(in) - qRed(out);
            sg += qGreen(in) - qGreen(out);
            sb += qBlue(in) - qBlue(out);
        }
    }
}

int clampByte(double v)
{
    // Clamped because light and noise can push a channel out of range: 258.6 rounds to 259 and
    // becomes 255, where qRgb would keep just the low byte.
    return std::clamp(int(std::lround(v)), 0, 255);
}

// The page as printed on paper: white becomes the paper's colour, black the
// ink's, at the look's contrast.
QImage printed(const QImage& page, const PhotoLook& look)
{
    QImage out = page.convertToFormat(QImage::Format_RGB32);
    const QColor ink(28, 28, 34);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // The share of ink in the pixel: 0 for white, the contrast for black. At contrast 0.3
            // on the default paper, black's red channel is 250 * 0.7 + 28 * 0.3 = 183.4, stored as
            // 183.
            const double d = (255 - qGray(row[x])) / 255.0 * look.contrast;
            row[x] = qRgb(clampByte(look.paper.red() * (1 - d) + ink.red() * d),
                          clampByte(look.paper.green() * (1 - d) + ink.green() * d),
                          clampByte(look.paper.blue() * (1 - d) + ink.blue() * d));
        }
    }
    return out;
}

} // namespace

QImage drawPhotoPage(int variant, const QString& family, int pixelSize, const QSize& size,
                     QList<DrawnWord>* words, int margin, double spacing)
{
    const QFont font = testFont(family, pixelSize);
    const int lineHeight = int(QFontMetrics(font).height() * spacing);
    const int maxLines = (size.height() - 2 * margin) / lineHeight;
    const QStringList lines = fittingLines(variant, font, size.width() - 2 * margin, maxLines);
    const QImage page = drawTextPicture(lines, font, words, Qt::white, Qt::black, margin, spacing, size)
                            .copy(QRect(QPoint(0, 0), size));
    // The font's box of each word shrunk to its ink (pixels darker than
    // mid-grey), which is what Tesseract's boxes enclose.
    for (DrawnWord& w : *words) {
        QRect ink;
        const QRect box = w.box.intersected(page.rect());
        for (int y = box.top(); y <= box.bottom(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
            for (int x = box.left(); x <= box.right(); ++x) {
                if (qGray(line[x]) < 128)
                    ink |= QRect(x, y, 1, 1);
            }
        }
        // A word with no pixel dark enough keeps the font's box.
        if (!ink.isEmpty())
            w.box = ink;
    }
    return page;
}

QRect mappedBox(const QTransform& transform, const QRect& rect)
{
    // A QRect's right and bottom are the last pixels inside, hence the - 1: a mapped box from 3.7
    // to 10.2 covers pixels 3 to 10, and under the identity a rect comes back unchanged.
    const QRectF box = transform.mapRect(QRectF(rect));
    return QRect(QPoint(int(std::floor(box.left())), int(std::floor(box.top()))),
                 QPoint(int(std::ceil(box.right())) - 1, int(std::ceil(box.bottom())) - 1));
}

Photo photographPage(const QImage& page, const QList<DrawnWord>& drawn, const PhotoLook& look)
{
    const QRectF pageRect(QPointF(0, 0), QSizeF(page.size()));
    QTransform transform;
    if (look.corners.size() == 4) {
        QPolygonF target;
        for (const QPointF& c : look.corners)
            target << QPointF(c.x() * page.width(), c.y() * page.height());
        QTransform::quadToQuad(QPolygonF(pageRect), target, transform);
    }
    transform *= QTransform::fromScale(look.scale, look.scale);
    // Each *= adds a step after those before it. The page's centre goes to the origin first, so
    // that the tilt turns about it, and to the middle of the canvas last.
    const QPointF centre = transform.map(pageRect.center());
    transform *= QTransform::fromTranslate(-centre.x(), -centre.y());
    transform *= QTransform().rotate(look.tilt);
    QSize canvas = look.canvas;
    if (canvas.isEmpty())
        canvas = transform.mapRect(pageRect).size().toSize() + QSize(2, 2);
    transform *= QTransform::fromTranslate(canvas.width() / 2.0, canvas.height() / 2.0);

    QImage image(canvas, QImage::Format_RGB32);
    image.fill(look.surround);
    {
        // The painter ends with this block, before the blur writes to the image's rows.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(transform);
        painter.drawImage(QPointF(0, 0), printed(page, look));
    }

    // Rounded to whole pixels, so a blur below 0.5 does nothing. It comes before the noise, which
    // therefore stays sharp.
    const int radius = int(std::lround(look.blur));
    for (int pass = 0; radius > 0 && pass < 3; ++pass) {
        boxBlurPass(image, radius, true);
        boxBlurPass(image, radius, false);
    }

    if (look.lightFalloff > 0 || look.vignette > 0 || look.noise > 0) {
        std::mt19937 random(look.seed);
        // The distribution needs a deviation above 0; the 1 just satisfies that, since nothing is
        // drawn from it without noise.
        std::normal_distribution<double> noise(0, look.noise > 0 ? look.noise : 1);
        const double dx = std::cos(qDegreesToRadians(look.lightAngle));
        const double dy = std::sin(qDegreesToRadians(look.lightAngle));
        const double cx = canvas.width() / 2.0, cy = canvas.height() / 2.0;
        // The farthest a corner lies along the light's direction, which scales t to run from 0 to
        // 1 across the picture; at angle 0 it is half the width.
        const double reach = std::abs(dx) * cx + std::abs(dy) * cy;
        const double corner = cx * cx + cy * cy;
        for (int y = 0; y < canvas.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < canvas.width(); ++x) {
                // 0 on the lit side, 1 on the far side.
                const double t = ((x - cx) * dx + (y - cy) * dy) / reach * 0.5 + 0.5;
                double light = 1 - look.lightFalloff * t;
                light *= 1 - look.vignette * ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / corner;
                const double n = look.noise > 0 ? noise(random) : 0;
                row[x] = qRgb(clampByte(qRed(row[x]) * light + n), clampByte(qGreen(row[x]) * light + n),
                              clampByte(qBlue(row[x]) * light + n));
            }
        }
    }

    if (look.turn % 360 != 0) {
        const QTransform turn = QTransform().rotate(look.turn);
        // transformed() shifts the turned picture back to start at (0, 0), and trueMatrix gives
        // the turn with that shift. It needs the size before the turn, so it comes before image is
        // replaced.
        transform *= QImage::trueMatrix(turn, image.width(), image.height());
        image = image.transformed(turn);
    }

    Photo photo;
    photo.image = image;
    photo.pageToPhoto = transform;
    for (DrawnWord w : drawn) {
        w.box = mappedBox(transform, w.box);
        photo.words.append(w);
    }
    return photo;
}

QImage storedForOrientation(const QImage& upright, int orientation, QTransform* uprightToStored)
{
    // Orientation 6 is shown turned 90 degrees clockwise, so the camera
    // stored it turned 90 degrees the other way; 8 the other way round.
    int angle = 0;
    if (orientation == 3)
        angle = 180;
    else if (orientation == 6)
        angle = 270;
    else if (orientation == 8)
        angle = 90;
    const QTransform turn = QTransform().rotate(angle);
    if (uprightToStored)
        *uprightToStored = QImage::trueMatrix(turn, upright.width(), upright.height());
    return angle == 0 ? upright : upright.transformed(turn);
}

QByteArray jpegWithOrientation(const QImage& stored, int orientation, int quality)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!stored.save(&buffer, "JPEG", quality) || jpeg.size() < 4 || uchar(jpeg[0]) != 0xFF
        || uchar(jpeg[1]) != 0xD8)
        return QByteArray();
    // APP1 "Exif": a big-endian TIFF header and one directory with one entry,
    // the orientation (tag 0x0112, SHORT, count 1).
    QByteArray exif("Exif\0\0", 6);
    // Lengths are given because the zero bytes would end a C string. The last four bytes say that
    // the directory starts at offset 8, right after this header.
    exif += QByteArray("MM\0\x2A\0\0\0\x08", 8);
    exif += QByteArray("\0\x01", 2);
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);
    // A SHORT fills the first two bytes of the four-byte value field; two zeros pad it.
    exif += char(0);
    exif += char(orientation);
    exif += QByteArray("\0\0", 2);
    exif += QByteArray("\0\0\0\0", 4);
    // A segment's length counts its own two bytes but not the marker: 32 bytes of exif give 34.
    const int length = exif.size() + 2;
    QByteArray segment;
    segment += char(0xFF);
    segment += char(0xE1);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += exif;
    // After the JFIF segment when there is one, else right after the start.
    int at = 2;
    // The length stored at bytes 4 and 5 counts from byte 4, so the usual 16 puts the new segment
    // at 20.
    if (uchar(jpeg[2]) == 0xFF && uchar(jpeg[3]) == 0xE0 && jpeg.size() > 6)
        at = 4 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
    jpeg.insert(at, segment);
    return jpeg;
}

bool saveOrientedJpeg(const QImage& upright, int orientation, const QString& path, int quality)
{
    const QByteArray jpeg = jpegWithOrientation(storedForOrientation(upright, orientation), orientation,
                                                quality);
    QFile file(path);
    // An empty JPEG stops this before the file is opened, so an existing file is not truncated;
    // flush() reports a write that failed late.
    return !jpeg.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size()
           && file.flush();
}

PhotoLook cameraOnADesk()
{
    PhotoLook look;
    look.canvas = QSize(4000, 3000);
    look.tilt = 3;
    look.surround = QColor(120, 92, 64);
    look.lightFalloff = 0.3;
    look.noise = 4;
    look.blur = 1;
    return look;
}

PhotoLook keystoneOnADesk()
{
    PhotoLook look;
    look.corners = QPolygonF({QPointF(0.03, 0.02), QPointF(0.97, 0), QPointF(1, 1), QPointF(0, 0.98)});
    look.surround = QColor(120, 92, 64);
    look.lightFalloff = 0.2;
    look.noise = 3;
    look.canvas = QSize(1160, 860);
    return look;
}

} // namespace testsupport
