#include "engine/pictureprep.h"

#include "engine/deskew.h"
#include "engine/inksample.h"
#include "engine/lightnormalization.h"
#include "engine/pageorientation.h"
#include "engine/regionplan.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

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
// A pixel whose grey differs this much from the background is ink.
constexpr int kInkContrast = 48;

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

// The bounds of the pixels of image whose grey differs from background's by
// more than the ink contrast.
QRect inkBounds(const QImage& image, QRgb background)
{
    const int grey = qGray(background);
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (std::abs(qGray(line[x]) - grey) > kInkContrast) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A bar of image (a selected row) made grey on the piece's background: its
// own background becomes pageGrey and the grey furthest from it (its text,
// lighter or darker) black, in proportion in between.
void onPageGrey(QImage& image, const QRect& bar, int pageGrey)
{
    QVector<int> histogram(256);
    int lo = 255;
    int hi = 0;
    for (int y = bar.top(); y <= bar.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = bar.left(); x <= bar.right(); ++x) {
            const int g = qGray(line[x]);
            ++histogram[g];
            lo = qMin(lo, g);
            hi = qMax(hi, g);
        }
    }
    const int background = int(std::max_element(histogram.cbegin(), histogram.cend()) - histogram.cbegin());
    const int text = background - lo > hi - background ? lo : hi;
    if (text == background)
        return;
    for (int y = bar.top(); y <= bar.bottom(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = bar.left(); x <= bar.right(); ++x) {
            const int g = qBound(0, pageGrey * (qGray(line[x]) - text) / (background - text), 255);
            line[x] = qRgb(g, g, g);
        }
    }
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

PreparedPicture preparePicture(const QImage& picture, const QStringList& languages)
{
    PreparedPicture prepared;
    prepared.image = picture;
    prepared.isPicture = true;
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
        const WayUp way = wayUpIsJudgedFor(languages) ? wayUpOf(sample, turn) : WayUp::Unknown;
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
    prepared.isPicture = false;
    prepared.factor = scale;
    prepared.turn = turn;
    prepared.evenedOut = photographed;
    prepared.toPicture = toWork.inverted();
    return prepared;
}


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
    // A picture with a selection bar is prepared: the bar is made light.
    const bool untouched = rect == picture.rect() && panel.factor == 1.0 && !panel.dark
                           && panel.covered.isEmpty() && panel.bars.isEmpty();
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
    // The bars of light panels too: Tesseract lost the white-on-blue
    // selected row of a light list or table as it is; made light, its
    // columns may come out as blocks of their own, which the rows' join
    // puts back into lines (bench_realscreens gtk_list words found 0.829 as
    // it is, 0.914 with its bar made light; qt_table_light 0.958 and 0.986
    // in order, qt_tree_light 0.800 and 0.911).
    for (const QRect& bar : panel.bars) {
        const QRect inside = bar.intersected(rect);
        if (!inside.isEmpty())
            onPageGrey(image, inside.translated(-rect.topLeft()), qGray(background));
    }
    const QSize scaledSize(qMax(1, qRound(rect.width() * panel.factor)), qMax(1, qRound(rect.height() * panel.factor)));
    if (scaledSize != rect.size())
        image = image.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The margin goes on the sides that lie inside the picture, and on a
    // side at the picture's own edge where ink comes within the margin of
    // it (a terminal's first line 2 px under its edge): elsewhere at the
    // picture's edge the piece ends where the picture does, as a bare run
    // reads it.
    const int margin = pieceMargin(panel);
    const QRect ink = inkBounds(image, background);
    const int near = margin;
    const int left = rect.left() > 0 || (!ink.isEmpty() && ink.left() < near) ? margin : 0;
    const int top = rect.top() > 0 || (!ink.isEmpty() && ink.top() < near) ? margin : 0;
    const int right =
        rect.right() < picture.width() - 1 || (!ink.isEmpty() && ink.right() >= image.width() - near) ? margin : 0;
    const int bottom =
        rect.bottom() < picture.height() - 1 || (!ink.isEmpty() && ink.bottom() >= image.height() - near) ? margin
                                                                                                          : 0;
    QImage framed(image.width() + left + right, image.height() + top + bottom, QImage::Format_RGB32);
    framed.fill(background);
    {
        QPainter painter(&framed);
        painter.drawImage(left, top, image);
    }
    // A piece scaled up says the screen's resolution times its factor. With
    // none, Tesseract estimated one from the text and its layout analysis
    // kept 4 of the 15 cells of a 7 pt table scaled 3x (bench_realscreens
    // qt_table_7pt 0.634; told 288 DPI, 0.803). A band of a light picture
    // that is one panel without bars, cut only to be read side by side,
    // says the picture's own resolution, as the picture read whole does:
    // with none, Tesseract estimated 204 DPI from the upper half of a page
    // cut in two and read its last two lines first, as blocks of their own
    // (bench_photos exif_8_upright and turned_270: 0.754, told the
    // picture's 96 DPI 1.000). Any other piece at the screen's own size
    // says none (see encodePiece).
    const bool bandOfPicture =
        panel.rect == picture.rect() && !panel.dark && panel.covered.isEmpty() && panel.bars.isEmpty();
    const int dpm = panel.factor > 1.0 ? qRound(kScreenDotsPerMeter * panel.factor)
                    : bandOfPicture    ? qMax(kNoResolution, picture.dotsPerMeterX())
                                       : kNoResolution;
    framed.setDotsPerMeterX(dpm);
    framed.setDotsPerMeterY(dpm);
    prepared.image = framed;
    const double sx = double(rect.width()) / image.width();
    const double sy = double(rect.height()) / image.height();
    prepared.toPicture = QTransform(sx, 0, 0, sy, rect.left() - left * sx, rect.top() - top * sy);
    return prepared;
}

namespace {

// A picture whose every pixel is grey as an 8-bit BMP with a grey palette
// (Qt writes a Grayscale8 image as a 4-bit one without palette, so it goes
// as Indexed8): Tesseract reads a third of the bytes and holds its copies in
// one byte a pixel instead of four; a dense full-HD page of 12-pixel type
// scaled 2x took 6 MB less per worker at the peak. Its output is the same
// byte for byte: the channels Tesseract thresholds one by one are equal.
QImage asGreyWhereGrey(const QImage& image)
{
    if (image.depth() == 8 || !image.allGray())
        return image;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QImage indexed(grey.size(), QImage::Format_Indexed8);
    if (indexed.isNull())
        return image;
    QVector<QRgb> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = qRgb(i, i, i);
    indexed.setColorTable(palette);
    indexed.setDotsPerMeterX(image.dotsPerMeterX());
    indexed.setDotsPerMeterY(image.dotsPerMeterY());
    for (int y = 0; y < grey.height(); ++y)
        std::memcpy(indexed.scanLine(y), grey.constScanLine(y), size_t(grey.width()));
    return indexed;
}

} // namespace

QByteArray encodePiece(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, kCopyFormat);
    if (!writer.write(asGreyWhereGrey(image)))
        return QByteArray();
    // A prepared piece has no resolution of its own: the header then says
    // none (Qt cannot write that), and Tesseract estimates it from the text,
    // as it does for a screenshot file. With the resolution Qt would write
    // (the screen's), a list beside a text view cut out of a desktop was
    // read line by line across both (bench_realscreens gtk_list_text). The
    // picture itself keeps what Qt writes for it, as it always did.
    if (image.dotsPerMeterX() == kNoResolution && bytes.size() >= kBmpResolutionOffset + kBmpResolutionBytes)
        bytes.replace(int(kBmpResolutionOffset), kBmpResolutionBytes, QByteArray(kBmpResolutionBytes, '\0'));
    return bytes;
}

PreparedPiece preparePiece(const PreparedPicture& page, const Panel& panel, const Piece& piece)
{
    PreparedPiece prepared = preparePiece(page.image, panel, piece);
    prepared.isPicture = prepared.isPicture && page.isPicture;
    prepared.toPicture *= page.toPicture;
    return prepared;
}

} // namespace lumaread
