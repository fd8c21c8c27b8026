#pragma once

#include <QList>
#include <QPixmap>
#include <QRect>
#include <QRectF>

class QPainter;

namespace lumaread {

// Everything one paint of a text layer shows, gathered by the layer.
struct LayerScene
{
    QRect bounds;
    QPixmap picture;
    // The recognised picture under the text (debugging aid).
    bool showPicture = false;
    // A red frame round the layer and a veil that takes the pointer.
    bool debugFrame = false;

    bool buttonShown = false;
    QRect buttonRect;
    bool buttonPressed = false;
    bool buttonHovered = false;
    bool textMode = false;

    // The picture dimmed outside the paragraphs.
    bool tinted = false;
    QList<QRectF> paragraphs;
    bool wordFrames = false;
    QList<QRectF> words;

    // A QPainter::CompositionMode for the selection.
    int compositionMode = 0;
    QList<QRectF> selection;
    // Where the keyboard caret stands (a rectangle of no width), or empty.
    QRectF caret;
};

// Paints a text layer's scene: picture, debug frame, OCR button, text-mode
// tint, word outlines, the selection and the caret, in that order.
class LayerPainter
{
public:
    static void paint(QPainter& painter, const LayerScene& scene);

private:
    static void paintButton(QPainter& painter, const LayerScene& scene);
    static void paintTint(QPainter& painter, const LayerScene& scene);
};

} // namespace lumaread
