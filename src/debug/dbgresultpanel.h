#pragma once

#include <QDialog>
#include <QPoint>

class QTextBrowser;

// A developer window with two panes: the full recognised text on the left,
// the current selection on the right, each as numbered lines. Reopens where
// it was closed.
class DbgResultPanel : public QDialog
{
public:
    explicit DbgResultPanel(QWidget* parent);

    void showFullText(const QString& text);
    void showSelection(const QRect& rect, int lineCount, const QString& text);

    // text as numbered lines of markup, one per line of text (the text itself
    // is markup too, not escaped).
    static QString numberedLines(const QString& text);
    // The reports as the panes receive them.
    static QString fullTextReport(const QString& text);
    static QString selectionReport(const QRect& rect, int lineCount, const QString& text);

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QTextBrowser* fullTextBrowser = nullptr;
    QTextBrowser* selectionBrowser = nullptr;
    QPoint savedPos;
};
