/*
 * Keeps a selection in two forms: a rectangle spanned by two ends, and an offset range with its
 * own text and boxes. rangeAnchor decides which one answers: at 0 or above the stored range does,
 * at -1 the rectangle is read through OcrLogic on demand. Gestures on the picture set the
 * rectangle and drop the range, while selectRange() fills both so that the ends stay usable for a
 * later gesture.
 */
#include "plugin/selectioncontroller.h"

#include "pipeline/ocrlogic.h"
#include "plugin/requestbook.h"

#include <QClipboard>
#include <QGuiApplication>

namespace lumaread {

SelectionController::SelectionController(const RequestBook& requests)
    : requests(requests)
{
}

void SelectionController::span()
{
    // With -1 here hasRange() is false, so selectedText() and highlight() stop reading rangeText
    // and rangeRects, which keep their old contents.
    rangeAnchor = -1;
    // A drag up and to the left gives a negative size, hence normalized(): ends (50,40) and
    // (10,20) give a rectangle at (10,20), 40 wide and 20 high. The ends themselves keep their
    // order.
    selection = QRectF(anchorEnd, active).normalized();
}

void SelectionController::selectRange(int anchor, int caret, const QString& text, const QList<QRectF>& rects)
{
    selecting = false;
    wholeItemSelected = false;
    type = NoGesture;
    rangeAnchor = anchor;
    caretAt = caret;
    rangeText = text;
    rangeRects = rects;
    QRectF bounds;
    for (const QRectF& r : rects)
        bounds = bounds.isNull() ? r : bounds.united(r);
    selection = bounds;
    anchorEnd = bounds.topLeft();
    active = bounds.bottomRight();
}

void SelectionController::press(const QPointF& p)
{
    wholeItemSelected = false;
    anchorEnd = active = p;
    span();
    selecting = true;
}

void SelectionController::extend(const QPointF& p)
{
    // hasSelection() asks for highlighted lines, so a rectangle that touches no text starts afresh
    // at p. After selectRange() the anchor is the top left of the range's bounds.
    if (!hasSelection()) {
        press(p);
        return;
    }
    wholeItemSelected = false;
    active = p;
    span();
    selecting = true;
}

void SelectionController::pressOutside()
{
    rangeAnchor = -1;
    selecting = false;
    // setSize() keeps the top left corner, which both ends then take.
    selection.setSize(QSizeF(0, 0));
    anchorEnd = active = selection.topLeft();
}

void SelectionController::drag(const QPointF& p)
{
    active = p;
    span();
}

void SelectionController::release(const QPointF& p)
{
    selecting = false;
    // Spanning to p would cut a picked word short: (10,10)-(60,20) released at (30,15) would end
    // there.
    if (!wholeItemSelected) {
        active = p;
        span();
    }
    type = Drag;
}

void SelectionController::pick(const QRectF& r, int g)
{
    rangeAnchor = -1;
    wholeItemSelected = true;
    type = g;
    selection = r;
    anchorEnd = r.topLeft();
    active = r.bottomRight();
}

void SelectionController::selectAll(const QRectF& bounds)
{
    rangeAnchor = -1;
    selection = bounds;
    anchorEnd = bounds.topLeft();
    active = bounds.bottomRight();
}

void SelectionController::clear()
{
    selecting = false;
    wholeItemSelected = false;
    collapse();
}

void SelectionController::rescale(const QTransform& undo, const QTransform& scale)
{
    // From scale 2 to 3, an x of 20 goes back to 10 and then to 30.
    selection = scale.mapRect(undo.mapRect(selection));
    for (QRectF& r : rangeRects)
        r = scale.mapRect(undo.mapRect(r));
    anchorEnd = scale.map(undo.map(anchorEnd));
    active = scale.map(undo.map(active));
}

void SelectionController::collapse()
{
    rangeAnchor = -1;
    selection.setSize(QSizeF(0, 0));
    anchorEnd = active = selection.topLeft();
}

QString SelectionController::textIn(const QRectF& r) const
{
    if (!requests.resultReady() || !ocrLogic)
        return QString();
    // A selection that ends past a line's last word or starts after it
    // carries the separators of the words it left out; nobody wants those
    // in what they paste.
    return ocrLogic->textInRect(r, 0).trimmed();
}

QString SelectionController::paragraphText(const QRectF& r) const
{
    if (!requests.resultReady() || !ocrLogic)
        return QString();
    return ocrLogic->textByParagraphs(r, 0).trimmed();
}

bool SelectionController::hasSelection() const
{
    return requests.resultReady() && !highlight().isEmpty();
}

const QList<QRectF>& SelectionController::highlight() const
{
    // Static, because the caller gets a reference that must outlive this call.
    static const QList<QRectF> none;
    if (hasRange())
        return rangeRects;
    return ocrLogic ? ocrLogic->selectionRects(selection, 0) : none;
}

QString SelectionController::gestureName(const QRectF& bounds) const
{
    // Tested before type, so a drag that covers the whole layer is also reported as selectall.
    if (selection == bounds)
        return QStringLiteral("selectall");
    switch (type) {
    case DoubleClick:
        return QStringLiteral("doubleclick");
    case TripleClick:
        return QStringLiteral("tripleclick");
    case Drag:
        return QStringLiteral("normal");
    default:
        return QStringLiteral("other");
    }
}

void SelectionController::offerPrimary() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return;
    const QString text = selectedText();
    if (!text.isEmpty())
        clipboard->setText(text, QClipboard::Selection);
}

bool SelectionController::copy(const QString& text)
{
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    return true;
}

} // namespace lumaread
