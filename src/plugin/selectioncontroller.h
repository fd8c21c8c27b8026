#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
struct OcrTextLayerWidgetTestAccess;

namespace lumaread {

class OcrLogic;
class RequestBook;

// What the user has selected on a text layer, in widget coordinates, how it
// was selected, and the text it holds; hands that text to the clipboard and
// to the primary selection.
//
// A selection has two ends: the anchor, where it was started, and the
// active end, which the pointer (or Shift with a click) moves. What they
// select is the rectangle they span, as lineselection.h reads it; a word,
// paragraph or the whole layer picked at once spans its own rectangle.
class SelectionController
{
public:
    // How the current selection was made; a copy report names it.
    enum Gesture : int {
        NoGesture = 0,
        DoubleClick = 2,
        TripleClick = 3,
        Drag = 4,
    };

    // Text is only answered while requests says the shown result is ready.
    explicit SelectionController(const RequestBook& requests);

    // The recognition front the text is read from; none until the first
    // attach.
    void setLogic(OcrLogic* logic) { ocrLogic = logic; }

    const QRectF& area() const { return selection; }
    const QPointF& anchor() const { return anchorEnd; }
    const QPointF& activeEnd() const { return active; }
    int gesture() const { return type; }
    void setGesture(int g) { type = g; }
    bool isSelecting() const { return selecting; }

    // A press on the text at p starts a drag selection from nothing.
    void press(const QPointF& p);
    // A press at p with Shift moves the active end there and goes on as a
    // drag from the same anchor; with nothing selected it is a press.
    void extend(const QPointF& p);
    // A press off the text ends any gesture and selects nothing.
    void pressOutside();
    // The pointer is at p while dragging.
    void drag(const QPointF& p);
    // The drag ended at p; a whole word or paragraph picked by the same
    // gesture stays selected.
    void release(const QPointF& p);
    // A word or paragraph r was picked whole by gesture g.
    void pick(const QRectF& r, int g);
    void selectAll(const QRectF& bounds);
    // Lets go of the selection and of any gesture under way.
    void clear();
    // The layer was reset: the selection is empty, its position kept.
    void collapse();
    // The layer's scale changed: undo maps from the former scale to the
    // picture, scale from the picture to the new one.
    void rescale(const QTransform& undo, const QTransform& scale);

    // The caret: a position in the full text (0 to its size), moved by the
    // keyboard and by assistive technology.
    int caret() const { return caretAt; }
    void setCaret(int offset) { caretAt = offset; }
    // A selection made over the text rather than on the picture: from
    // offset anchor to the caret, holding text and highlighted by rects
    // (the characters' boxes). Any gesture on the picture replaces it.
    void selectRange(int anchor, int caret, const QString& text, const QList<QRectF>& rects);
    bool hasRange() const { return rangeAnchor >= 0; }
    int anchorOffset() const { return rangeAnchor; }

    // The text under r, without the white space its ends may carry: what a
    // copy or a host receives. "" while there is no result.
    QString textIn(const QRectF& r) const;
    QString selectedText() const { return hasRange() ? rangeText : textIn(selection); }
    // textIn with a blank line between paragraphs: what Copy All Text
    // copies.
    QString paragraphText(const QRectF& r) const;
    // Something is highlighted: a rectangle between the lines is not.
    bool hasSelection() const;
    // The highlighted line rectangles.
    const QList<QRectF>& highlight() const;
    // The copy report's name of how the selection was made, bounds being
    // the whole layer.
    QString gestureName(const QRectF& bounds) const;

    // Offers the selected text as X11's primary selection: what a middle
    // click pastes elsewhere. The clipboard proper is only ever set by a
    // copy.
    void offerPrimary() const;
    // Puts text on the clipboard. Copying nothing must not wipe what the
    // user had there: returns false and leaves it alone.
    static bool copy(const QString& text);

private:
    friend struct ::OcrTextLayerWidgetTestAccess;

    const RequestBook& requests;
    OcrLogic* ocrLogic = nullptr;
    // The rectangle anchorEnd and active span (or the item picked whole).
    void span();

    QRectF selection;
    QPointF anchorEnd;
    QPointF active;
    int type = NoGesture;
    bool selecting = false;
    bool wholeItemSelected = false;
    int caretAt = 0;
    int rangeAnchor = -1;
    QString rangeText;
    QList<QRectF> rangeRects;
};

} // namespace lumaread
