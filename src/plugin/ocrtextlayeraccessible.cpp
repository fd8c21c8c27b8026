#include "plugin/ocrtextlayeraccessible.h"

#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"
#include "pipeline/layertext.h"
#include "pipeline/ocrlogic.h"
#include "plugin/layertextnotice.h"
#include "plugin/ocrtextlayerwidget.h"

#include <QAccessible>
#include <QApplication>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QVector>

namespace lumaread {

namespace {

QAccessibleInterface* layerFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("OcrTextLayerWidget"))
        return nullptr;
    auto* layer = qobject_cast<OcrTextLayerWidget*>(object);
    return layer ? new OcrTextLayerAccessible(layer) : nullptr;
}

// Takes the factory out of Qt's list when the module is unloaded, so that Qt
// never calls into code that is gone. Made after the list (installFactory
// makes it), so it is destroyed before it at the end of the process.
struct FactoryRemoval
{
    ~FactoryRemoval() { QAccessible::removeFactory(&layerFactory); }
};

// The full text split into its lines, with the recognised line each comes
// from: the text of line i begins at starts[i].
struct TextLines
{
    QString full;
    QStringList texts;
    QVector<int> starts;
    QList<QRectF> boxes; // in the layer's coordinates; empty when unknown

    TextLines(OcrTextLayerWidget* layer, OcrLogic* logic)
        : full(layer->getFullText())
        , texts(full.split(QLatin1Char('\n')))
    {
        int offset = 0;
        for (const QString& line : qAsConst(texts)) {
            starts << offset;
            offset += int(line.size()) + 1;
        }
        if (full.isEmpty() || !logic)
            return;
        const QList<const OcrResultNode*> lines =
            logic->itemsIntersecting(QRectF(layer->rect()), OcrLevel::Line, 0);
        // Each recognised line gives one line of text; if that ever stops
        // holding, positions are not told rather than told wrong.
        if (lines.size() != texts.size())
            return;
        for (const OcrResultNode* line : lines)
            boxes << logic->currentTransform().mapRect(QRectF(line->rect));
    }

    int lineAt(int offset) const
    {
        int i = int(starts.size()) - 1;
        while (i > 0 && starts.at(i) > offset)
            --i;
        return i;
    }
};

// The word around offset as AT-SPI's word-start unit has it: from the
// word's start to the next word's start, so with the spaces (or the line
// break) after it, [start, end). The caret's Ctrl+Left/Right stop at the
// same starts. Qt's own unit makes the spaces words of their own, and Orca,
// which speaks the word a Ctrl+Right went over, then finds none on the
// first press.
QPair<int, int> wordAround(const QString& text, int offset)
{
    const int size = int(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    auto wordStart = [&finder] { return finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem; };
    finder.setPosition(offset);
    int start = offset;
    if (!finder.isAtBoundary() || !wordStart()) {
        do {
            start = finder.toPreviousBoundary();
        } while (start > 0 && !wordStart());
        start = qMax(0, start);
    }
    finder.setPosition(start);
    int end = start;
    do {
        end = finder.toNextBoundary();
    } while (end > 0 && end < size && !wordStart());
    return {start, end < 0 ? size : end};
}

} // namespace

OcrTextLayerAccessible::OcrTextLayerAccessible(OcrTextLayerWidget* layer)
    : QAccessibleWidget(layer, QAccessible::EditableText)
    , noticeId(QAccessible::registerAccessibleInterface(new LayerTextNotice(layer)))
{
}

OcrTextLayerAccessible::~OcrTextLayerAccessible()
{
    QAccessible::deleteAccessibleInterface(noticeId);
}

LayerTextNotice* OcrTextLayerAccessible::notice() const
{
    return static_cast<LayerTextNotice*>(QAccessible::accessibleInterface(noticeId));
}

OcrTextLayerAccessible* OcrTextLayerAccessible::of(OcrTextLayerWidget* layer)
{
    return dynamic_cast<OcrTextLayerAccessible*>(QAccessible::queryAccessibleInterface(layer));
}

bool OcrTextLayerAccessible::userIsAt(OcrTextLayerWidget* layer)
{
    const QWidget* focus = QApplication::focusWidget();
    // On the layer, or on a view that holds it (the host's picture view,
    // from which Tab leads to the text): not in a menu, a field or a
    // button, where a notice would break into what the user is doing.
    return focus && layer->isVisible() && (focus == layer || focus->isAncestorOf(layer));
}

int OcrTextLayerAccessible::childCount() const
{
    return QAccessibleWidget::childCount() + 1;
}

QAccessibleInterface* OcrTextLayerAccessible::child(int index) const
{
    const int widgets = QAccessibleWidget::childCount();
    if (index == widgets)
        return notice();
    return QAccessibleWidget::child(index);
}

int OcrTextLayerAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (child && child == notice())
        return QAccessibleWidget::childCount();
    return QAccessibleWidget::indexOfChild(child);
}

void OcrTextLayerAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&layerFactory);
        return true;
    }();
    static FactoryRemoval removal;
    Q_UNUSED(installed);
    Q_UNUSED(removal);
}

OcrTextLayerWidget* OcrTextLayerAccessible::layer() const
{
    return static_cast<OcrTextLayerWidget*>(widget());
}

void OcrTextLayerAccessible::textChanged(OcrTextLayerWidget* layer, const QString& before, const QString& now)
{
    if (QAccessible::isActive()) {
        // The whole text is replaced: the old picture's words go, the new
        // ones come, as a text field sends it when its text is set.
        QAccessibleTextUpdateEvent event(layer, 0, before, now);
        QAccessible::updateAccessibility(&event);
    }

    // The notice's state is kept whether or not a reader listens now, so
    // one that starts later finds it right.
    OcrTextLayerAccessible* self = of(layer);
    if (!self)
        return;
    if (now.isEmpty() || !userIsAt(layer)) {
        self->notice()->withdraw();
        return;
    }
    // How much there is, to choose between reading on and moving on, and
    // the first line, where the caret stands: Down goes on from there, as
    // after Tab.
    const QStringList lines = now.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString summary = lines.size() == 1 ? QStringLiteral("Text found, 1 line")
                                              : QStringLiteral("Text found, %1 lines").arg(lines.size());
    self->notice()->show(summary, lines.value(0));
}

void OcrTextLayerAccessible::nothingFound(OcrTextLayerWidget* layer)
{
    OcrTextLayerAccessible* self = of(layer);
    if (self && userIsAt(layer))
        self->notice()->show(QStringLiteral("No text found in the picture"), QString());
}

void OcrTextLayerAccessible::selectionChanged(OcrTextLayerWidget* layer)
{
    if (!QAccessible::isActive())
        return;
    const QPair<int, int> range = selectedRange(layer);
    QAccessibleTextSelectionEvent event(layer, range.first, range.second);
    event.setCursorPosition(layer->selection.caret());
    QAccessible::updateAccessibility(&event);
}

void OcrTextLayerAccessible::caretMoved(OcrTextLayerWidget* layer)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent event(layer, layer->selection.caret());
    QAccessible::updateAccessibility(&event);
}

void* OcrTextLayerAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State OcrTextLayerAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

QString OcrTextLayerAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return layer()->accessibleName().isEmpty() ? QStringLiteral("Text in the picture")
                                                   : layer()->accessibleName();
    case QAccessible::Value:
        return layer()->getFullText();
    default:
        return QAccessibleWidget::text(t);
    }
}

QString OcrTextLayerAccessible::text(int startOffset, int endOffset) const
{
    const QString full = layer()->getFullText();
    const int start = qBound(0, startOffset, int(full.size()));
    const int end = endOffset < 0 ? int(full.size()) : qBound(start, endOffset, int(full.size()));
    return full.mid(start, end - start);
}

int OcrTextLayerAccessible::characterCount() const
{
    return int(layer()->getFullText().size());
}

QPair<int, int> OcrTextLayerAccessible::selectedRange(OcrTextLayerWidget* layer)
{
    const SelectionController& chosenText = layer->selection;
    if (chosenText.hasRange())
        return {qMin(chosenText.anchorOffset(), chosenText.caret()), qMax(chosenText.anchorOffset(), chosenText.caret())};
    const QString selected = layer->selection.selectedText();
    if (selected.isEmpty())
        return {0, 0};
    OcrLogic* logic = layer->ocrLogic;
    const TextLines lines(layer, logic);
    // The selection starts on the first line it covers, or, when nothing of
    // that line is selected, on a later one.
    int first = 0;
    const QList<const OcrResultNode*> all = logic->itemsIntersecting(QRectF(layer->rect()), OcrLevel::Line, 0);
    const QList<const OcrResultNode*> chosen = logic->itemsIntersecting(layer->selection.area(), OcrLevel::Line, 0);
    if (!chosen.isEmpty())
        first = qMax(0, int(all.indexOf(chosen.first())));
    const int size = int(selected.size());
    const int firstBreak = int(selected.indexOf(QLatin1Char('\n')));
    for (int j = first; j < lines.texts.size(); ++j) {
        const int lineStart = lines.starts.at(j);
        const int lineEnd = lineStart + int(lines.texts.at(j).size());
        if (firstBreak >= 0) {
            // Over several lines: the selection's first line is the end of
            // this one.
            const int start = lineEnd - firstBreak;
            if (start >= lineStart && lines.full.mid(start, size) == selected)
                return {start, start + size};
            continue;
        }
        // Within one line: of the places in it that hold the selected text,
        // the one nearest to where the selection begins.
        int expected = lineStart;
        if (j < lines.boxes.size() && lines.boxes.at(j).width() > 0) {
            const QRectF box = lines.boxes.at(j);
            const double share = qBound(0.0, (layer->selection.area().left() - box.left()) / box.width(), 1.0);
            expected += qRound(share * (lineEnd - lineStart));
        }
        int best = -1;
        for (int at = int(lines.full.indexOf(selected, lineStart)); at >= 0 && at + size <= lineEnd;
             at = int(lines.full.indexOf(selected, at + 1))) {
            if (best < 0 || qAbs(at - expected) < qAbs(best - expected))
                best = at;
        }
        if (best >= 0)
            return {best, best + size};
    }
    return {0, 0};
}

void OcrTextLayerAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    const QPair<int, int> range = selectionIndex == 0 ? selectedRange(layer()) : QPair<int, int>(0, 0);
    *startOffset = range.first;
    *endOffset = range.second;
}

int OcrTextLayerAccessible::selectionCount() const
{
    const QPair<int, int> range = selectedRange(layer());
    return range.second > range.first ? 1 : 0;
}

// One selection at most, as the layer has; a new one replaces it.
void OcrTextLayerAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void OcrTextLayerAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        layer()->clearSelection();
}

void OcrTextLayerAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0 || !layer()->requests.resultReady())
        return;
    OcrTextLayerWidget* w = layer();
    w->moveCaret(startOffset, false);
    w->moveCaret(endOffset, true);
}

void OcrTextLayerAccessible::setCursorPosition(int position)
{
    if (layer()->requests.resultReady())
        layer()->moveCaret(position, false);
}

// The layer lies on the host's picture; scrolling it is the host's.
void OcrTextLayerAccessible::scrollToSubstring(int, int) {}

int OcrTextLayerAccessible::cursorPosition() const
{
    return layer()->selection.caret();
}

QRect OcrTextLayerAccessible::characterRect(int offset) const
{
    // Where the character lies in the picture, as font fitting places it
    // in its word: where a magnifier or a reading highlight should go.
    OcrTextLayerWidget* w = layer();
    const QRectF b = w->layerText().box(offset);
    if (b.isNull())
        return QRect();
    const QRect box = b.toAlignedRect();
    return QRect(w->mapToGlobal(box.topLeft()), box.size());
}

int OcrTextLayerAccessible::offsetAtPoint(const QPoint& point) const
{
    OcrTextLayerWidget* w = layer();
    OcrLogic* logic = w->ocrLogic;
    if (!logic)
        return -1;
    const TextLines lines(w, logic);
    const QPointF p(w->mapFromGlobal(point));
    for (int i = 0; i < lines.boxes.size(); ++i) {
        const QRectF box = lines.boxes.at(i);
        if (!box.contains(p))
            continue;
        const int length = int(lines.texts.at(i).size());
        // A line that reads right to left begins at its right end.
        const qreal fromStart = lines.texts.at(i).isRightToLeft() ? box.right() - p.x() : p.x() - box.left();
        const int column = qBound(0, int(fromStart / box.width() * length), qMax(0, length - 1));
        return lines.starts.at(i) + column;
    }
    return -1;
}

QString OcrTextLayerAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // One run without attributes over the whole text.
    *startOffset = 0;
    *endOffset = characterCount();
    Q_UNUSED(offset);
    return QString();
}

QString OcrTextLayerAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const
{
    if (boundaryType != QAccessible::WordBoundary)
        return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    const QString full = layer()->getFullText();
    if (offset < 0 || offset >= full.size()) {
        *startOffset = *endOffset = qBound(0, offset, int(full.size()));
        return QString();
    }
    const QPair<int, int> word = wordAround(full, offset);
    *startOffset = word.first;
    *endOffset = word.second;
    return full.mid(word.first, word.second - word.first);
}

QString OcrTextLayerAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                 int* startOffset, int* endOffset) const
{
    if (boundaryType != QAccessible::WordBoundary)
        return QAccessibleTextInterface::textBeforeOffset(offset, boundaryType, startOffset, endOffset);
    const QString full = layer()->getFullText();
    const int at = qBound(0, offset, int(full.size()));
    const int start = at < full.size() ? wordAround(full, at).first : int(full.size());
    if (start == 0) {
        *startOffset = *endOffset = 0;
        return QString();
    }
    return textAtOffset(start - 1, boundaryType, startOffset, endOffset);
}

QString OcrTextLayerAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                int* startOffset, int* endOffset) const
{
    if (boundaryType != QAccessible::WordBoundary)
        return QAccessibleTextInterface::textAfterOffset(offset, boundaryType, startOffset, endOffset);
    const QString full = layer()->getFullText();
    if (offset < 0 || offset >= full.size()) {
        *startOffset = *endOffset = int(full.size());
        return QString();
    }
    return textAtOffset(wordAround(full, offset).second, boundaryType, startOffset, endOffset);
}

} // namespace lumaread
