#include "plugin/selectioncontroller.h"

#include "pipeline/ocrlogic.h"
#include "plugin/requestbook.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

QRectF normalizedRect(const QPoint& a, const QPoint& b)
{
    return QRectF(QRect(QPoint(qMin(a.x(), b.x()), qMin(a.y(), b.y())),
                        QSize(qAbs(a.x() - b.x()), qAbs(a.y() - b.y()))));
}

} // namespace

SelectionController::SelectionController(const RequestBook& requests)
    : requests(requests)
{
}

void SelectionController::press()
{
    wholeItemSelected = false;
    selection.setSize(QSizeF(0, 0));
    selecting = true;
}

void SelectionController::pressOutside()
{
    selecting = false;
    selection.setSize(QSizeF(0, 0));
}

void SelectionController::drag(const QPoint& a, const QPoint& b)
{
    selection = normalizedRect(a, b);
}

void SelectionController::release(const QPoint& a, const QPoint& b)
{
    selecting = false;
    if (!wholeItemSelected)
        selection = normalizedRect(a, b);
    type = Drag;
}

void SelectionController::pick(const QRectF& r, int g)
{
    wholeItemSelected = true;
    type = g;
    selection = r;
}

void SelectionController::selectAll(const QRectF& bounds)
{
    selection = bounds;
}

void SelectionController::clear()
{
    selecting = false;
    wholeItemSelected = false;
    selection.setSize(QSizeF(0, 0));
}

void SelectionController::rescale(const QTransform& undo, const QTransform& scale)
{
    selection = scale.mapRect(undo.mapRect(selection));
}

void SelectionController::collapse()
{
    selection.setSize(QSizeF(0, 0));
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

bool SelectionController::hasSelection() const
{
    return requests.resultReady() && !highlight().isEmpty();
}

const QList<QRectF>& SelectionController::highlight() const
{
    static const QList<QRectF> none;
    return ocrLogic ? ocrLogic->selectionRects(selection, 0) : none;
}

QString SelectionController::gestureName(const QRectF& bounds) const
{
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
