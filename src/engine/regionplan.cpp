#include "engine/regionplan.h"

#include "engine/panelfinder.h"
#include "engine/textscale.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lumaread {

namespace {

// A pixel this much lighter or darker than a panel's background is ink
// where a band is cut at a bar.
constexpr int kBarCutContrast = 48;

// The picture as 32-bit pixels, read without conversion when it is.
QImage as32Bit(const QImage& picture)
{
    switch (picture.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return picture;
    default:
        return picture.convertToFormat(QImage::Format_RGB32);
    }
}

// The panel's pixels with the panels in front of it painted over.
QImage panelPixels(const QImage& image, const Panel& panel)
{
    QImage pixels = image.copy(panel.rect);
    if (!panel.covered.isEmpty()) {
        QPainter painter(&pixels);
        for (const QRect& c : panel.covered)
            painter.fillRect(c.translated(-panel.rect.topLeft()), panel.background);
    }
    return pixels;
}

// Whether row y of pixels shows no ink on background grey.
bool blankRow(const QImage& pixels, int y, int background)
{
    const QRgb* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    for (int x = 0; x < pixels.width(); ++x) {
        if (std::abs(qGray(line[x]) - background) > kBarCutContrast)
            return false;
    }
    return true;
}

// The pieces cut again above and below each bar of a light panel (its
// pixels' rectangles), at the nearest blank rows within a line of the bar,
// so that the selected row is read on its own. Read with the rows around
// it, the bar made light let Tesseract take the list's columns for blocks
// of their own, and a header came after the rows (bench_realscreens
// gtk_list 0.800, cut at its bar 0.914; the desktops with that list 0.942,
// 0.971).
QList<Piece> cutAtBars(const QList<Piece>& pieces, const QImage& pixels, const QList<QRect>& bars, int background,
                       int lineHeight)
{
    QList<int> cuts;
    for (const QRect& bar : bars) {
        for (int d = 1; d <= qMax(1, lineHeight); ++d) {
            if (bar.top() - d > 0 && blankRow(pixels, bar.top() - d, background)) {
                cuts << bar.top() - d + 1;
                break;
            }
        }
        for (int d = 1; d <= qMax(1, lineHeight); ++d) {
            if (bar.bottom() + d < pixels.height() - 1 && blankRow(pixels, bar.bottom() + d, background)) {
                cuts << bar.bottom() + d;
                break;
            }
        }
    }
    QList<Piece> out;
    for (const Piece& piece : pieces) {
        int top = piece.rect.top();
        bool flows = piece.continuesFlow;
        QList<int> inside;
        for (int c : qAsConst(cuts)) {
            if (c > piece.rect.top() && c <= piece.rect.bottom())
                inside << c;
        }
        std::sort(inside.begin(), inside.end());
        for (int c : qAsConst(inside)) {
            out.append(Piece{QRect(piece.rect.left(), top, piece.rect.width(), c - top), flows});
            flows = false;
            top = c;
        }
        out.append(Piece{QRect(piece.rect.left(), top, piece.rect.width(), piece.rect.bottom() + 1 - top), flows});
    }
    return out;
}

Panel planPanel(const QImage& image, const FoundPanel& found, int maxParts)
{
    Panel panel;
    panel.rect = found.rect;
    panel.background = found.background;
    panel.dark = found.dark;
    panel.covered = found.covered;
    panel.bars = found.bars;
    const QImage pixels = panel.covered.isEmpty() && panel.rect == image.rect() ? image : panelPixels(image, panel);
    const TextSample text = measureText(pixels, pixels.rect(), panel.background);
    panel.textHeight = text.height;
    panel.factor = scaleFactorFor(text.height, panel.rect.size(), text.bitmap);
    const qint64 scaledPixels = qint64(std::llround(panel.rect.width() * panel.factor))
                                * qint64(std::llround(panel.rect.height() * panel.factor));
    const int parts = piecesWorthFor(scaledPixels, maxParts);
    QList<Piece> pieces = slicePanel(pixels, qGray(panel.background.rgb()), panel.textHeight, parts);
    if (!panel.dark && !panel.bars.isEmpty()) {
        QList<QRect> bars;
        for (const QRect& bar : qAsConst(panel.bars))
            bars << bar.translated(-panel.rect.topLeft());
        pieces = cutAtBars(pieces, pixels, bars, qGray(panel.background.rgb()), panel.textHeight);
    }
    for (Piece piece : qAsConst(pieces)) {
        piece.rect.translate(panel.rect.topLeft());
        panel.pieces.append(piece);
    }
    return panel;
}

} // namespace

PicturePlan planPicture(const QImage& picture, int maxParts)
{
    PicturePlan plan;
    plan.pictureSize = picture.size();
    if (picture.isNull())
        return plan;
    const QImage image = as32Bit(picture);
    const QList<FoundPanel> found = findPanels(image);
    for (const FoundPanel& f : found) {
        Panel panel = planPanel(image, f, maxParts);
        if (panel.textHeight > 0 || found.size() == 1)
            plan.panels.append(panel);
    }
    // Every panel was empty: the picture is still read, as one.
    if (plan.panels.isEmpty()) {
        const QColor background = backgroundOf(image, image.rect());
        plan.panels.append(planPanel(image, FoundPanel{image.rect(), background, isDarkBackground(background), {}, {}},
                                     maxParts));
    }
    return plan;
}

} // namespace lumaread
