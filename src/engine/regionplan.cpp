/*
 * Splits a picture into panels and each panel into pieces. planPicture() finds the panels, and
 * planPanel() measures a panel's text, derives its scale and cuts it. Measuring and cutting work
 * in the panel's own coordinates, starting at (0, 0); the pieces are moved to picture coordinates
 * at the end.
 */
#include "engine/regionplan.h"

#include "engine/panelfinder.h"
#include "engine/textscale.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace lumaread {

namespace {

// The picture as 32-bit pixels, read without conversion when it is.
QImage as32Bit(const QImage& picture)
{
    // The slicing casts scan lines to QRgb, so a picture with another pixel layout has to be
    // converted first.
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
    // copy() makes separate pixels, so the painting below leaves the picture whole for the panels
    // in front.
    QImage pixels = image.copy(panel.rect);
    if (!panel.covered.isEmpty()) {
        QPainter painter(&pixels);
        for (const QRect& c : panel.covered)
            painter.fillRect(c.translated(-panel.rect.topLeft()), panel.background);
    }
    return pixels;
}

Panel planPanel(const QImage& image, const FoundPanel& found, int maxParts, qint64 pixelsPerPiece)
{
    Panel panel;
    panel.rect = found.rect;
    panel.background = found.background;
    panel.dark = found.dark;
    panel.covered = found.covered;
    panel.bars = found.bars;
    // One uncovered panel that fills the picture uses the image as it is, which saves a copy.
    const QImage pixels = panel.covered.isEmpty() && panel.rect == image.rect() ? image : panelPixels(image, panel);
    const TextSample text = measureText(pixels, pixels.rect(), panel.background);
    panel.textHeight = text.height;
    panel.factor = scaleFactorFor(text.height, panel.rect.size(), text.bitmap);
    // Pieces are counted on the scaled size: 1000 x 500 pixels at factor 2 count as 2,000,000, not
    // 500,000.
    const qint64 scaledPixels = qint64(std::llround(panel.rect.width() * panel.factor))
                                * qint64(std::llround(panel.rect.height() * panel.factor));
    const int parts = piecesWorthFor(scaledPixels, maxParts, pixelsPerPiece);
    // A text height of 0 gives one whole piece, whatever parts says.
    QList<Piece> pieces = slicePanel(pixels, qGray(panel.background.rgb()), panel.textHeight, parts);
    if (!panel.dark && !panel.bars.isEmpty()) {
        QList<QRect> bars;
        for (const QRect& bar : qAsConst(panel.bars))
            bars << bar.translated(-panel.rect.topLeft());
        // The bars were moved into panel coordinates because the pieces and pixels are still in
        // them here.
        pieces = cutAroundBars(pieces, pixels, qGray(panel.background.rgb()), bars, panel.textHeight);
    }
    for (Piece piece : qAsConst(pieces)) {
        piece.rect.translate(panel.rect.topLeft());
        panel.pieces.append(piece);
    }
    return panel;
}

} // namespace

PicturePlan planPicture(const QImage& picture, int maxParts, qint64 pixelsPerPiece)
{
    PicturePlan plan;
    plan.pictureSize = picture.size();
    if (picture.isNull())
        return plan;
    const QImage image = as32Bit(picture);
    const QList<FoundPanel> found = findPanels(image);
    for (const FoundPanel& f : found) {
        Panel panel = planPanel(image, f, maxParts, pixelsPerPiece);
        // A panel without text is dropped only when others were found beside it.
        if (panel.textHeight > 0 || found.size() == 1)
            plan.panels.append(panel);
    }
    // Every panel was empty: the picture is still read, as one.
    if (plan.panels.isEmpty()) {
        const QColor background = backgroundOf(image, image.rect());
        plan.panels.append(planPanel(image, FoundPanel{image.rect(), background, isDarkBackground(background), {}, {}},
                                     maxParts, pixelsPerPiece));
    }
    return plan;
}

} // namespace lumaread
