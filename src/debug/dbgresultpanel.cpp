/*
 * Builds coloured HTML reports and shows them side by side in two text panes of one dialog. The
 * two show methods each turn their arguments into a report through a static function, replace the
 * text of one pane, then show and raise the window; the other pane keeps what it had. Both reports
 * number their text through the same helper. The window position is stored on hide and applied on
 * show.
 */
#include "debug/dbgresultpanel.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QTextBrowser>

namespace {

QTextBrowser* makeBrowser(QWidget* parent)
{
    auto* browser = new QTextBrowser(parent);
    // Replaces the browser's default interaction, so links do not react and text is selected by
    // mouse alone.
    browser->setTextInteractionFlags(Qt::TextSelectableByMouse);
    browser->setStyleSheet(QStringLiteral(
        "background-color:#1e1e1e;color:yellow;border-color:white;padding:10px;"));
    return browser;
}

} // namespace

DbgResultPanel::DbgResultPanel(QWidget* parent)
    : QDialog(parent)
{
    auto* layout = new QHBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter);
    fullTextBrowser = makeBrowser(this);
    // The order of insertion decides the sides: the first pane added is the left one. The splitter
    // also becomes the parent of both.
    splitter->addWidget(fullTextBrowser);
    selectionBrowser = makeBrowser(this);
    splitter->addWidget(selectionBrowser);
    setFocusPolicy(Qt::NoFocus);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
}

QString DbgResultPanel::numberedLines(const QString& text)
{
    QString html = QStringLiteral("<div style=\"border-color:#ff0000;border-width:1px;\">");
    // Empty parts are kept, so numbers match the lines of the text: "a\n\nb" gives 1, 2 and 3, and
    // an empty text still gives one line numbered 1.
    const QStringList parts = text.split(QLatin1Char('\n'));
    for (int i = 0; i < parts.size(); ++i) {
        html += QStringLiteral("<p style=\"margin:2px;background-color:#464646;\">")
                + QStringLiteral("<span style=\"color:#00ff00;\">") + QString::number(i + 1)
                + QStringLiteral("  ") + QStringLiteral("</span>") + QStringLiteral("<span>")
                + parts.at(i) + QStringLiteral("</span>") + QStringLiteral("</p>")
                + QLatin1Char('\n');
    }
    html += QStringLiteral("</div>");
    return html;
}

QString DbgResultPanel::fullTextReport(const QString& text)
{
    const QString report = QStringLiteral(
        "<div>\t<p>===================================</p>\t"
        "<p style=\"color:red;font:bold;\">full text:</p>\t%1\n\t"
        "<p>===================================</p></div>");
    return report.arg(numberedLines(text));
}

QString DbgResultPanel::selectionReport(const QRect& r, int lineCount, const QString& text)
{
    const QString rectLine = QStringLiteral("x: %1, y: %2, width: %3, height: %4")
                                 .arg(r.x())
                                 .arg(r.y())
                                 .arg(r.width())
                                 .arg(r.height());
    const QString report = QStringLiteral(
        "<div>\t<p>===================================</p>\t"
        "<p style=\"color:red;font:bold;\">selection rect:</p>\t%1\n\t"
        "<p>===================================</p>\t"
        "<p style=\"color:red;font:bold;\">selection lines:</p>\n\t%2\n\t"
        "<p>===================================</p>\t"
        "<p style=\"color:red;font:bold;\">selection text:</p>\n\t%3\n</div>");
    // Each arg call fills the lowest marker left. The text goes in last, so a "%1" or "%2" inside
    // it is not taken for a marker.
    return report.arg(rectLine).arg(QString::number(lineCount)).arg(numberedLines(text));
}

void DbgResultPanel::showFullText(const QString& text)
{
    fullTextBrowser->setText(fullTextReport(text));
    show();
    raise();
}

void DbgResultPanel::showSelection(const QRect& r, int lineCount, const QString& text)
{
    selectionBrowser->setText(selectionReport(r, lineCount, text));
    show();
    raise();
}

void DbgResultPanel::showEvent(QShowEvent* e)
{
    // Runs when the hidden window is shown, not when show() is called on a visible one, so new
    // text does not move a window already open.
    move(savedPos);
    QDialog::showEvent(e);
}

void DbgResultPanel::hideEvent(QHideEvent* e)
{
    // pos() includes the window frame, as move() expects, so reopening does not shift the window.
    savedPos = pos();
    QDialog::hideEvent(e);
}
