// Pointer and keyboard input of the text layer: selection by drag, double
// and triple click and Ctrl+A, copy by Ctrl+C, Escape to let go of the
// selection, and the OCR button. Input off the text is left unconsumed so
// that the host underneath receives it.
#include "plugin/ocrtextlayerwidget.h"
#include "plugin/ocrtextlayeraccessible.h"

#include "debug/dbgtoolbar.h"
#include "model/ocrlevel.h"
#include "pipeline/layertext.h"
#include "pipeline/ocrlogic.h"
#include "platform/dpiscaled.h"

#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QScrollArea>
#include <QShortcutEvent>
#include <QTextBoundaryFinder>
#include <QTimer>

using namespace lumaread;

namespace {

// A double click followed by one more press inside this window is a triple
// click.
constexpr int kMultiClickMs = 500;

} // namespace

QPoint OcrTextLayerWidget::cursorPos() const
{
    // The pointer's own position, not the event's: synthetic and forwarded
    // events may carry positions of another widget.
    return mapFromGlobal(QCursor::pos());
}

bool OcrTextLayerWidget::isButtonActive() const
{
    return double(rect().height() * rect().width()) > lumaread::dpiScaled(20000.0);
}

bool OcrTextLayerWidget::onButton(const QPoint& p) const
{
    return ocrBtnRect.contains(p) && isButtonActive();
}

bool OcrTextLayerWidget::onText(const QPoint& p)
{
    return ocrLogic && ocrLogic->hitTest(p, OcrLevel::Paragraph);
}

bool OcrTextLayerWidget::event(QEvent* e)
{
    bool consumed = false;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        consumed = mousePress(static_cast<QMouseEvent*>(e));
        break;
    case QEvent::MouseButtonRelease:
        consumed = mouseRelease(static_cast<QMouseEvent*>(e));
        break;
    case QEvent::MouseButtonDblClick:
        consumed = mouseDoubleClick();
        break;
    case QEvent::MouseMove:
        consumed = mouseMove();
        break;
    case QEvent::Shortcut:
        shortcut(static_cast<QShortcutEvent*>(e));
        break;
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        caretShown = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                     || reason == Qt::ShortcutFocusReason;
        update();
        break;
    }
    case QEvent::FocusOut:
        caretShown = false;
        update();
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        consumed = keyPress(static_cast<QKeyEvent*>(e));
        break;
    case QEvent::Show:
        if (dbgToolBar) {
            dbgToolBar->setVisible(dbgPanelShow);
            update();
            placeToolBar();
        }
        break;
    case QEvent::Hide:
        if (dbgToolBar)
            dbgToolBar->setVisible(false);
        break;
    case QEvent::Move:
        pointerMovedOnPicture();
        break;
    case QEvent::Resize:
    case QEvent::Enter:
        if (dbgToolBar)
            placeToolBar();
        break;
    default:
        break;
    }
    if (consumed) {
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

bool OcrTextLayerWidget::mousePress(QMouseEvent* e)
{
    pressPos = cursorPos();
    caretShown = false;
    if (!requests.resultReady() || e->button() != Qt::LeftButton)
        return false;
    if (onButton(pressPos)) {
        ocrBtnPressed = true;
        update();
        return true;
    }
    if (onText(pressPos)) {
        // Shift with a click extends the selection to it, as in a text
        // editor; the press goes on as a drag from the same anchor.
        if (e->modifiers() & Qt::ShiftModifier)
            selection.extend(pressPos);
        else
            selection.press(pressPos);
        followScrolling(true);
        refreshSelection();
        if (clickTimer->isActive() && clickCount != 0)
            clickCount += 1;
        else
            selection.setGesture(SelectionController::NoGesture);
        update();
        return true;
    }
    followScrolling(false);
    selection.pressOutside();
    update();
    return false;
}

bool OcrTextLayerWidget::mouseRelease(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return false;
    curPos = cursorPos();
    bool consumed = false;
    if (ocrBtnPressed) {
        if (!ocrBtnDragged)
            emit textMode();
        ocrBtnPressed = false;
        ocrBtnDragged = false;
        consumed = true;
    } else if (selection.isSelecting()) {
        followScrolling(false);
        selection.release(curPos);
        refreshSelection();
        selectionFinished();
    }
    pressPos = QPoint(0, 0);
    curPos = QPoint(0, 0);
    return consumed;
}

bool OcrTextLayerWidget::mouseDoubleClick()
{
    if (!clickTimer->isActive()) {
        clickCount += 2;
        clickTimer->start(kMultiClickMs);
    }
    if (ocrLogic) {
        const QPointF p(cursorPos());
        for (const QRectF& r : ocrLogic->rectsAtLevel(OcrLevel::Word, minConf)) {
            if (r.contains(p)) {
                selection.pick(r, SelectionController::DoubleClick);
                refreshSelection();
                selectionFinished();
                update();
                break;
            }
        }
    }
    return !selection.area().isEmpty();
}

void OcrTextLayerWidget::_onTimeout()
{
    if (clickCount == 3 && ocrLogic) {
        const QPointF p(cursorPos());
        // The paragraph the eye sees, not Tesseract's.
        for (const QRectF& r : ocrLogic->visualParagraphRects()) {
            if (r.contains(p)) {
                selection.pick(r, SelectionController::TripleClick);
                refreshSelection();
                selectionFinished();
                update();
                break;
            }
        }
    }
    clickCount = 0;
}

bool OcrTextLayerWidget::mouseMove()
{
    const QPoint p = cursorPos();
    bool consumed = false;
    if (ocrBtnPressed || selection.isSelecting()) {
        curPos = p;
        if (ocrBtnPressed) {
            const QPoint offset = curPos - pressPos;
            ocrBtnRect.translate(offset);
            if (!offset.isNull()) {
                pressPos = curPos;
                ocrBtnMoved = true;
                ocrBtnDragged = true;
            }
        }
        if (selection.isSelecting()) {
            selection.drag(curPos);
            consumed = true;
        }
    }
    if (requests.resultReady()) {
        if (onButton(p)) {
            setCursor(Qt::PointingHandCursor);
            consumed = true;
        } else if (onText(p)) {
            setCursor(Qt::IBeamCursor);
            consumed = true;
        } else {
            setCursor(Qt::OpenHandCursor);
        }
        update();
    }
    return consumed;
}

void OcrTextLayerWidget::shortcut(QShortcutEvent* e)
{
    const QString keys = e->key().toString(QKeySequence::PortableText);
    if (keys == QLatin1String("Ctrl+C")) {
        _onCopy();
    } else if (keys == QLatin1String("Ctrl+A")) {
        selection.selectAll(QRectF(rect()));
        refreshSelection();
        selectionFinished();
        update();
    }
}

int OcrTextLayerWidget::caretTarget(const QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if ((mods & ~Qt::ControlModifier) != Qt::NoModifier || !requests.resultReady())
        return -1;
    const bool ctrl = mods & Qt::ControlModifier;
    const LayerText& text = layerText();
    if (text.size() == 0)
        return -1;
    const int caret = qBound(0, selection.caret(), text.size());
    // Without Shift, Left and Right over a selection go to its start or end,
    // as in a text field.
    const bool collapse = !(e->modifiers() & Qt::ShiftModifier) && !ctrl && selection.hasSelection();
    const QPair<int, int> selected = collapse ? OcrTextLayerAccessible::selectedRange(this) : QPair<int, int>();
    const int line = text.lineOf(caret);
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool forward = e->key() == Qt::Key_Right;
        if (collapse && selected.second > selected.first)
            return forward ? selected.second : selected.first;
        // By character (a surrogate pair or a cluster is one), or with Ctrl
        // to the start of the next or previous word.
        QTextBoundaryFinder finder(ctrl ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Grapheme, text.text());
        finder.setPosition(caret);
        int at = caret;
        do {
            at = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
        } while (ctrl && at > 0 && at < text.size()
                 && !(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem));
        return at < 0 ? (forward ? text.size() : 0) : at;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int next = line + (e->key() == Qt::Key_Down ? 1 : -1);
        if (next < 0)
            return 0;
        if (next >= text.lineCount())
            return text.size();
        return text.offsetNear(next, text.caret(caret).left());
    }
    case Qt::Key_Home:
        return ctrl ? 0 : text.lineStart(line);
    case Qt::Key_End:
        return ctrl ? text.size() : text.lineEnd(line);
    default:
        return -1;
    }
}

bool OcrTextLayerWidget::keyPress(QKeyEvent* e)
{
    // The keys of a read-only text view move the caret and, with Shift,
    // the selection. They are taken from the host while the layer has the
    // focus (its own Left and Right, say) by claiming the override.
    const int target = caretTarget(e);
    if (target >= 0) {
        if (e->type() == QEvent::KeyPress)
            moveCaret(target, e->modifiers() & Qt::ShiftModifier);
        return true;
    }

    // Escape lets go of the selection, as in any text view. Only while
    // something is selected: otherwise the key is the host's (leaving full
    // screen, closing a view, ...). Claiming the override as well keeps a
    // host's own Escape shortcut from taking the key first.
    if (e->key() != Qt::Key_Escape || e->modifiers() != Qt::NoModifier)
        return false;
    if (!selection.hasSelection() && !selection.isSelecting())
        return false;
    if (e->type() == QEvent::KeyPress)
        clearSelection();
    return true;
}

void OcrTextLayerWidget::followScrolling(bool on)
{
    for (const QPointer<QWidget>& w : qAsConst(scrolledBy)) {
        if (w)
            w->removeEventFilter(this);
    }
    scrolledBy.clear();
    if (!on)
        return;
    // A scroll area moves the widget the layer lies on, not the layer: the
    // layer sees no move of its own.
    for (QWidget* w = parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        w->installEventFilter(this);
        scrolledBy.append(w);
    }
}

bool OcrTextLayerWidget::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Move)
        pointerMovedOnPicture();
    return QWidget::eventFilter(watched, e);
}

void OcrTextLayerWidget::pointerMovedOnPicture()
{
    if (!selection.isSelecting())
        return;
    curPos = cursorPos();
    selection.drag(curPos);
    update();
}

void OcrTextLayerWidget::placeToolBar()
{
    dbgToolBar->resize(dbgToolBar->width(), 30);
    QWidget* anchor = this;
    for (QObject* o = parent(); o; o = o->parent()) {
        if (auto* area = qobject_cast<QScrollArea*>(o)) {
            anchor = area;
            break;
        }
    }
    dbgToolBar->move(anchor->mapToGlobal(QPoint(0, 0)));
}
