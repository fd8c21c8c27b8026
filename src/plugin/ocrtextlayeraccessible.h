#pragma once

#include <QAccessibleWidget>
#include <QPair>
#include <QRect>
#include <QString>

class OcrTextLayerWidget;

namespace lumaread {

class LayerTextNotice;

// What screen readers see of the text layer (Orca, or any AT-SPI client): a
// read-only, multi-line text that holds the picture's recognised words
// (getFullText) and the user's selection in it. Without it the layer is an
// empty, nameless widget to them, and the words in the picture do not exist.
//
// Offsets count UTF-16 code units of the full text, as Qt's text interfaces
// do. The text is read-only; the caret and the selection can be moved, as in
// a read-only text view.
class OcrTextLayerAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit OcrTextLayerAccessible(OcrTextLayerWidget* layer);
    ~OcrTextLayerAccessible() override;
    OcrTextLayerAccessible(const OcrTextLayerAccessible&) = delete;
    OcrTextLayerAccessible& operator=(const OcrTextLayerAccessible&) = delete;

    // Makes Qt build this interface for every text layer; once per process.
    static void install();
    // Tell assistive technology, when any listens, that the layer's text
    // went from before to now, or that its selection changed.
    // When the text arrives while the user is at the picture (the keyboard
    // focus on the layer or on a widget that holds it), a short notice
    // tells how many lines there are and the first one.
    static void textChanged(OcrTextLayerWidget* layer, const QString& before, const QString& now);
    // A recognition of the shown picture ended without words: told as the
    // arrival of text is.
    static void nothingFound(OcrTextLayerWidget* layer);
    static void selectionChanged(OcrTextLayerWidget* layer);
    static void caretMoved(OcrTextLayerWidget* layer);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    // The layer's child widgets, then the notice.
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;
    // Words run from a word's start to the next one's, as AT-SPI counts
    // them and as Ctrl+Left/Right move; other units are Qt's.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;

    // Where the selected text lies in the full text, as [start, end); an
    // empty range when nothing is selected.
    static QPair<int, int> selectedRange(OcrTextLayerWidget* layer);

private:
    OcrTextLayerWidget* layer() const;
    // The layer's interface when assistive technology listens, else null.
    static OcrTextLayerAccessible* of(OcrTextLayerWidget* layer);
    static bool userIsAt(OcrTextLayerWidget* layer);
    LayerTextNotice* notice() const;

    // Qt's registry owns the notice; this interface ends it.
    QAccessible::Id noticeId = 0;
};

} // namespace lumaread
