#include "engine/pictureprep.h"

#include "engine/regionplan.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace {

// Leptonica reads a 24-bit BMP as fast as a PNG, and Qt writes one about ten
// times as fast (9 ms against 55-110 ms for full HD); Tesseract's output is
// byte for byte the same.
const char* const kCopyFormat = "BMP";
// Where a BMP's header keeps the resolution (horizontal and vertical pixels
// per metre of its BITMAPINFOHEADER, which Qt writes).
constexpr qint64 kBmpResolutionOffset = 38;
constexpr int kBmpResolutionBytes = 8;

// The least margin of a prepared piece.
constexpr int kMinMargin = 4;

// The grey negative of a dark picture: light text on dark becomes dark on
// light, and every colour turns by its luminance alone, so that a coloured
// row (a selection bar) stays a light row of dark text instead of turning
// into its complementary colour. On bench_realscreens the grey negative read
// 1.000 / 0.850 / 0.886 / 0.806 of the dark Qt form, the dark Qt mail
// window, the dark GTK list and the dark desktop, inverting colour by colour
// 0.929 / 0.833 / 0.829 / 0.820; all others the same.
void toGreyNegative(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int g = 255 - qGray(line[x]);
            line[x] = qRgb(g, g, g);
        }
    }
}

} // namespace

QRect PreparedPiece::mapToPicture(const QRect& box) const
{
    // Edges, not pixels, are mapped: a box covers left to left + width.
    const QRectF mapped = toPicture.mapRect(QRectF(box));
    const QPoint topLeft(qRound(mapped.left()), qRound(mapped.top()));
    const QPoint end(qRound(mapped.right()), qRound(mapped.bottom()));
    return QRect(topLeft, QSize(qMax(1, end.x() - topLeft.x()), qMax(1, end.y() - topLeft.y())));
}

int pieceMargin(const Panel& panel)
{
    return qMax(kMinMargin, int(std::ceil(panel.textHeight * panel.factor / 2.0)));
}

PreparedPiece preparePiece(const QImage& picture, const Panel& panel, const Piece& piece)
{
    PreparedPiece prepared;
    const QRect rect = piece.rect.intersected(picture.rect());
    if (rect.isEmpty())
        return prepared;
    const bool untouched = rect == picture.rect() && panel.factor == 1.0 && !panel.dark
                           && panel.covered.isEmpty();
    if (untouched) {
        prepared.image = picture;
        prepared.isPicture = true;
        return prepared;
    }
    // 32-bit RGB whatever the source: Qt's grey-scale conversion would
    // change what Tesseract reads on coloured pictures, and a 1-bit
    // picture scaled smoothly needs the grey levels in between.
    QImage image = picture.copy(rect).convertToFormat(QImage::Format_RGB32);
    if (!panel.covered.isEmpty()) {
        QPainter painter(&image);
        for (const QRect& c : panel.covered) {
            const QRect inside = c.intersected(rect);
            if (!inside.isEmpty())
                painter.fillRect(inside.translated(-rect.topLeft()), panel.background);
        }
    }
    QRgb background = panel.background.rgb();
    if (panel.dark) {
        toGreyNegative(image);
        const int g = 255 - qGray(background);
        background = qRgb(g, g, g);
    }
    const QSize scaledSize(qMax(1, qRound(rect.width() * panel.factor)), qMax(1, qRound(rect.height() * panel.factor)));
    if (scaledSize != rect.size())
        image = image.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The margin goes on the sides that lie inside the picture: at the
    // picture's own edge the piece ends where the picture does, as a bare
    // run reads it.
    const int margin = pieceMargin(panel);
    const int left = rect.left() > 0 ? margin : 0;
    const int top = rect.top() > 0 ? margin : 0;
    const int right = rect.right() < picture.width() - 1 ? margin : 0;
    const int bottom = rect.bottom() < picture.height() - 1 ? margin : 0;
    QImage framed(image.width() + left + right, image.height() + top + bottom, QImage::Format_RGB32);
    framed.fill(background);
    {
        QPainter painter(&framed);
        painter.drawImage(left, top, image);
    }
    prepared.image = framed;
    const double sx = double(rect.width()) / image.width();
    const double sy = double(rect.height()) / image.height();
    prepared.toPicture = QTransform(sx, 0, 0, sy, rect.left() - left * sx, rect.top() - top * sy);
    return prepared;
}

QByteArray encodePiece(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, kCopyFormat);
    if (!writer.write(image))
        return QByteArray();
    // Qt writes the screen's resolution into the header (QImage's default),
    // which a screenshot file does not carry: Tesseract then takes it as it
    // is instead of estimating it from the text, and lays out the page
    // otherwise (a list beside a text view read line by line across both,
    // bench_realscreens gtk_list_text). No resolution, as in the file.
    if (bytes.size() >= kBmpResolutionOffset + kBmpResolutionBytes)
        bytes.replace(int(kBmpResolutionOffset), kBmpResolutionBytes, QByteArray(kBmpResolutionBytes, '\0'));
    return bytes;
}
