// The debug result panel: its two panes, the full-text and selection reports
// with their numbered lines, when the layer produces them, and where the
// panel reappears after it was closed.
#include "debuglayer.h"

#include "debug/dbgresultpanel.h"
#include "pipeline/ocrlogic.h"

#include <QCursor>
#include <QFont>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

using namespace lumaread;

using namespace debuglayer;

namespace {

// The divider paragraph both reports put around their sections. The report builders compare exact
// strings, so the number of equal signs matters.
const QString kRule = QStringLiteral("<p>===================================</p>");

// One numbered line as the panel writes it.
QString numberedLine(int n, const QString& text)
{
    // The number is filled in first and the text last, because a chained arg replaces the lowest
    // marker still present. A text that itself contains "%1" or "%2" therefore stays as it is:
    // nothing is filled in after it.
    return QStringLiteral("<p style=\"margin:2px;background-color:#464646;\">"
                          "<span style=\"color:#00ff00;\">%1  </span><span>%2</span></p>\n")
        .arg(n)
        .arg(text);
}

// Numbers start at 1 and empty entries get a row too, so {"first", "", "third"} becomes rows 1, 2
// and 3. An empty list would give a bare div, which is why callers expecting "no text" pass a list
// holding one empty string.
QString numbered(const QStringList& lines)
{
    QString html = QStringLiteral("<div style=\"border-color:#ff0000;border-width:1px;\">");
    for (int i = 0; i < lines.size(); ++i)
        html += numberedLine(i + 1, lines.at(i));
    return html + QStringLiteral("</div>");
}

// Expected full-text report, built independently of the panel's own code: divider, heading,
// numbered lines, divider. The tabs and line feeds between the parts belong to the expected
// string.
QString fullTextReport(const QStringList& lines)
{
    return QStringLiteral("<div>\t") + kRule
           + QStringLiteral("\t<p style=\"color:red;font:bold;\">full text:</p>\t") + numbered(lines)
           + QStringLiteral("\n\t") + kRule + QStringLiteral("</div>");
}

// Expected selection report with three headed sections, each preceded by a divider and none after
// the last. The count is passed separately from the lines because the two can differ: a selection
// over no text has count 0 but still shows one empty numbered row.
QString selectionReport(const QString& rectLine, int count, const QStringList& lines)
{
    return QStringLiteral("<div>\t") + kRule
           + QStringLiteral("\t<p style=\"color:red;font:bold;\">selection rect:</p>\t") + rectLine
           + QStringLiteral("\n\t") + kRule
           + QStringLiteral("\t<p style=\"color:red;font:bold;\">selection lines:</p>\n\t")
           + QString::number(count) + QStringLiteral("\n\t") + kRule
           + QStringLiteral("\t<p style=\"color:red;font:bold;\">selection text:</p>\n\t")
           + numbered(lines) + QStringLiteral("\n</div>");
}

// Reaches a pane through the widget tree, since the panel offers the tests no accessor here. Index
// 0 is the full-text pane on the left, 1 the selection pane on the right. A missing splitter, a
// missing child or a child of another type all end in null, so callers verify the pointer before
// using it.
QTextBrowser* pane(DbgResultPanel* panel, int index)
{
    auto* splitter = panel->findChild<QSplitter*>();
    return splitter ? qobject_cast<QTextBrowser*>(splitter->widget(index)) : nullptr;
}

// Null as long as the layer has not created its panel, which it does on demand and not at
// construction.
QTextBrowser* fullTextPane(OcrTextLayerWidget& w)
{
    DbgResultPanel* panel = Access::dbgResultPanel(w);
    return panel ? pane(panel, 0) : nullptr;
}

QTextBrowser* selectionPane(OcrTextLayerWidget& w)
{
    DbgResultPanel* panel = Access::dbgResultPanel(w);
    return panel ? pane(panel, 1) : nullptr;
}

// The document a pane shows for report: equal documents mean the pane was
// given this report (up to white space between tags, which the exact string
// comparisons of the report builders cover).
QString shownAs(const QString& report, const QTextBrowser* like)
{
    // Both sides must pass through the same class to be comparable, as toHtml writes out the
    // parsed document and not the string that was set. The style sheet is copied from the pane so
    // that it cannot be the cause of a difference.
    QTextBrowser browser;
    browser.setStyleSheet(like->styleSheet());
    browser.setText(report);
    return browser.toHtml();
}

// Full text of twoLines(): words of a line are joined by a space, lines by a line feed. Splitting
// it at the line feed gives the rows the report builder needs.
const QString kTwoLinesFull = QStringLiteral("alpha beta\nof gamma");

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". The tests share no fixture: each builds its own DebugLayer or panel, so panels,
// positions and report counts do not carry over. Most drive the layer through a drag, a set
// selection or a recognition, then compare a pane with shownAs() of the expected report.
class TestDbgResultPanel : public QObject
{
    Q_OBJECT

private slots:
    void numberedLines_data();
    void numberedLines();
    void reportStrings();
    void panelParts();
    void dragSelectionReport();
    void roundedRectangle_data();
    void roundedRectangle();
    void noReport_data();
    void noReport();
    void copyReportOnlyWithText_data();
    void copyReportOnlyWithText();
    void emptyMiddleLine();
    void fullTextAfterRecognition();
    void noFullText_data();
    void noFullText();
    void fullTextWithoutResult();
    void markupInText();
    void reopensWhereClosed();
    void realRecognition();
};

// The text is cut at each line feed and empty parts are kept. "a\n" therefore gives two rows, "a"
// and an empty one, and an empty text gives one row rather than none. Markup passes through
// unescaped.
void TestDbgResultPanel::numberedLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty text: one empty line") << QString() << QStringList{QString()};
    QTest::newRow("one line") << QStringLiteral("alpha beta") << QStringList{"alpha beta"};
    QTest::newRow("empty middle line") << QStringLiteral("first\n\nthird")
                                       << QStringList{"first", QString(), "third"};
    QTest::newRow("trailing line feed") << QStringLiteral("a\n") << QStringList{"a", QString()};
    QTest::newRow("markup kept") << QStringLiteral("<b>x</b> & y")
                                 << QStringList{QStringLiteral("<b>x</b> & y")};
}

// Compares the raw string, before a browser parses it, so white space between tags counts here.
void TestDbgResultPanel::numberedLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(DbgResultPanel::numberedLines(text), numbered(lines));
}

void TestDbgResultPanel::reportStrings()
{
    // Written out in full once, so that a lost tab or line feed shows.
    const QString full = QStringLiteral(
        "<div>\t<p>===================================</p>\t<p style=\"color:red;font:bold;\">"
        "full text:</p>\t<div style=\"border-color:#ff0000;border-width:1px;\">"
        "<p style=\"margin:2px;background-color:#464646;\"><span style=\"color:#00ff00;\">1  "
        "</span><span>a</span></p>\n</div>\n\t<p>===================================</p></div>");
    QCOMPARE(DbgResultPanel::fullTextReport(QStringLiteral("a")), full);

    // Only the text stays open as %1; rectangle and count are written out. One template can then
    // serve both comparisons below.
    const QString selection = QStringLiteral(
        "<div>\t<p>===================================</p>\t<p style=\"color:red;font:bold;\">"
        "selection rect:</p>\tx: 10, y: 40, width: 40, height: 50\n\t"
        "<p>===================================</p>\t<p style=\"color:red;font:bold;\">"
        "selection lines:</p>\n\t2\n\t<p>===================================</p>\t"
        "<p style=\"color:red;font:bold;\">selection text:</p>\n\t"
        "<div style=\"border-color:#ff0000;border-width:1px;\">"
        "<p style=\"margin:2px;background-color:#464646;\"><span style=\"color:#00ff00;\">1  "
        "</span><span>%1</span></p>\n</div>\n</div>");
    // The rectangle is given as x, y, width and height. The count is printed as passed and not
    // derived from the text: 2 is expected here although the text "b" has a single line.
    QCOMPARE(DbgResultPanel::selectionReport(QRect(10, 40, 40, 50), 2, QStringLiteral("b")),
             selection.arg(QStringLiteral("b")));
    // Place markers in the text are not filled by the count or the rectangle.
    QCOMPARE(DbgResultPanel::selectionReport(QRect(10, 40, 40, 50), 2, QStringLiteral("%1 %2")),
             selection.arg(QStringLiteral("%1 %2")));
    // The same holds for the full-text report: a marker in the recognised text must come out
    // literally.
    QCOMPARE(DbgResultPanel::fullTextReport(QStringLiteral("%1")),
             fullTextReport({QStringLiteral("%1")}));
}

void TestDbgResultPanel::panelParts()
{
    DebugLayer fx;
    QVERIFY(fx.attach(twoLines()));
    // The result report that attach() waits for may arrive before the panel exists, so the test
    // keeps processing events until it does.
    QTRY_VERIFY(Access::dbgResultPanel(fx.layer()));
    DbgResultPanel* panel = Access::dbgResultPanel(fx.layer());

    // The layer is the parent and so owns the panel, yet the dialog type makes it a window of its
    // own instead of a widget drawn inside the layer.
    QCOMPARE(panel->parentWidget(), &fx.layer());
    QVERIFY(panel->isWindow());
    QCOMPARE(panel->windowType(), Qt::Dialog);
    QVERIFY(panel->windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));
    QCOMPARE(panel->focusPolicy(), Qt::NoFocus);
    QCOMPARE(panel->minimumSize(), QSize(300, 800));
    // It has no meta-object of its own.
    QCOMPARE(panel->metaObject(), &QDialog::staticMetaObject);

    auto* splitter = panel->findChild<QSplitter*>();
    QVERIFY(splitter);
    QCOMPARE(splitter->orientation(), Qt::Horizontal);
    QCOMPARE(splitter->count(), 2);
    for (int i = 0; i < 2; ++i) {
        QTextBrowser* browser = pane(panel, i);
        QVERIFY(browser);
        // Text can be selected with the mouse, but the exact comparison rules out further flags
        // such as keyboard selection, links or editing.
        QCOMPARE(browser->textInteractionFlags(), Qt::TextSelectableByMouse);
        QCOMPARE(browser->styleSheet(),
                 QStringLiteral("background-color:#1e1e1e;color:yellow;border-color:white;"
                                "padding:10px;"));
    }
}

// Drives the whole path with mouse events instead of setting the rectangle: press, move and
// release make the selection, which then fills the right pane and asks for the selected text.
void TestDbgResultPanel::dragSelectionReport()
{
    DebugLayer fx;
    QVERIFY(fx.attach(twoLines()));
    OcrTextLayerWidget& w = fx.layer();
    QVERIFY(QTest::qWaitForWindowExposed(&fx.host()));
    QTRY_VERIFY(Access::dbgResultPanel(w) && Access::dbgResultPanel(w)->isVisible());
    // Counted just before the drag, so that the check further down measures only what the drag
    // adds.
    const int copiesBefore = countReports(fx.reports(), QStringLiteral("copy"));

    const QPoint from(50, 40);
    const QPoint to(10, 90);
    // The real cursor is moved along with the synthetic events, so that a position read from
    // QCursor and one read from the event agree.
    QCursor::setPos(w.mapToGlobal(from));
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, from);
    QCursor::setPos(w.mapToGlobal(to));
    QTest::mouseMove(&w, to);
    QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, to);

    // The drag runs leftwards and down, and the result is normalised: x from 10 to 50 gives left
    // 10 and width 40, y from 40 to 90 gives top 40 and height 50.
    QCOMPARE(Access::selectionRect(w), QRectF(10, 40, 40, 50));
    QTextBrowser* browser = selectionPane(w);
    QVERIFY(browser);
    QVERIFY(Access::dbgResultPanel(w)->isVisible());
    QVERIFY(browser->toPlainText().contains(QStringLiteral("x: 10, y: 40, width: 40, height: 50")));
    // The first line whole, "of" of the second, with the space after it.
    const QString expected = selectionReport(QStringLiteral("x: 10, y: 40, width: 40, height: 50"),
                                             2, {QStringLiteral("alpha beta"), QStringLiteral("of")});
    QCOMPARE(browser->toHtml(), shownAs(expected, browser));

    // The report asked for the selected text, and with it came one copy
    // report of a drag selection.
    QCOMPARE(countReports(fx.reports(), QStringLiteral("copy")), copiesBefore + 1);
    // The copy report must also be the last one sent: nothing may follow it once the drag is done.
    const QVariantMap copy = reportAt(fx.reports(), fx.reports().count() - 1);
    QCOMPARE(copy.value(QStringLiteral("action")).toString(), QStringLiteral("copy"));
    QCOMPARE(copy.value(QStringLiteral("select_type")).toString(), QStringLiteral("normal"));
}

void TestDbgResultPanel::roundedRectangle_data()
{
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<QString>("rectLine");
    QTest::newRow("whole pixels") << QRectF(10, 40, 40, 50)
                                  << QStringLiteral("x: 10, y: 40, width: 40, height: 50");
    // toRect rounds the corners, not the size: 10.4 + 40.2 = 50.6 ends at 50.
    QTest::newRow("edges rounded") << QRectF(10.4, 40.4, 40.2, 50.2)
                                   << QStringLiteral("x: 10, y: 40, width: 41, height: 51");
    QTest::newRow("rounded up, not truncated") << QRectF(10.7, 40.7, 39.6, 49.6)
                                               << QStringLiteral("x: 11, y: 41, width: 39, height: 49");
    QTest::newRow("halves round up") << QRectF(10.5, 39.5, 40.0, 50.0)
                                     << QStringLiteral("x: 11, y: 40, width: 40, height: 50");
}

void TestDbgResultPanel::roundedRectangle()
{
    QFETCH(QRectF, selection);
    QFETCH(QString, rectLine);
    DebugLayer fx;
    QVERIFY(fx.attach(twoLines()));
    fx.select(selection);
    QTextBrowser* browser = selectionPane(fx.layer());
    QVERIFY(browser);
    QVERIFY(Access::dbgResultPanel(fx.layer())->isVisible());
    // Every row keeps the same lines and text; only the rectangle line moves.
    const QString expected =
        selectionReport(rectLine, 2, {QStringLiteral("alpha beta"), QStringLiteral("of")});
    QCOMPARE(browser->toHtml(), shownAs(expected, browser));
}

// Two separate conditions stop a report: a selection of width 0 and debug mode being off. Only the
// second also prevents the panel from being created, hence the extra column.
void TestDbgResultPanel::noReport_data()
{
    QTest::addColumn<bool>("dbgMode");
    QTest::addColumn<bool>("recognised");
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<bool>("panelCreated");
    // The panel is fetched before the width is looked at.
    QTest::newRow("width 0, no report yet") << true << false << QRectF(10, 40, 0, 50) << true;
    QTest::newRow("width 0 over text") << true << true << QRectF(10, 40, 0, 50) << true;
    QTest::newRow("debug mode off") << false << true << QRectF(10, 40, 40, 50) << false;
}

void TestDbgResultPanel::noReport()
{
    QFETCH(bool, dbgMode);
    QFETCH(bool, recognised);
    QFETCH(QRectF, selection);
    QFETCH(bool, panelCreated);
    DebugLayer fx;
    OcrTextLayerWidget& w = fx.layer();
    // Set before attaching, because recognition itself creates the panel for the full text when
    // debug mode is on.
    Access::dbgMode(w) = dbgMode;
    if (recognised) {
        QVERIFY(fx.attach(twoLines()));
    } else {
        // A rejected picture: the layer has its pipeline but no result.
        w.attach(&fx.host(), QString(), QPoint());
        QVERIFY(Access::ocrLogic(w));
    }
    // Lets events already queued by the attach run first, so that they neither show the panel
    // again nor add reports after the count is taken.
    QTest::qWait(0);
    // After a recognition the panel is already open. Hiding it is what makes the later visibility
    // check meaningful: a selection report would show it again.
    if (DbgResultPanel* panel = Access::dbgResultPanel(w))
        panel->hide(); // the full-text report's
    const int before = fx.reports().count();
    fx.select(selection);
    DbgResultPanel* panel = Access::dbgResultPanel(w);
    QCOMPARE(panel != nullptr, panelCreated);
    if (panel) {
        QVERIFY(!panel->isVisible());
        QVERIFY(pane(panel, 1)->toPlainText().isEmpty());
    }
    // Not even the copy report of a text query.
    QCOMPARE(fx.reports().count(), before);
}

// The first selection spans x 15 to 55 and y 85 to 95, which meets "of" at x 20 to 45 but ends
// before "gamma" at 60. The second starts at x 250, right of every word, so it has count 0, one
// empty row and no copy report.
void TestDbgResultPanel::copyReportOnlyWithText_data()
{
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<QString>("rectLine");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("copies");
    QTest::newRow("a word") << QRectF(15, 85, 40, 10)
                            << QStringLiteral("x: 15, y: 85, width: 40, height: 10") << 1
                            << QStringList{QStringLiteral("of")} << 1;
    QTest::newRow("no text under it") << QRectF(250, 150, 60, 40)
                                      << QStringLiteral("x: 250, y: 150, width: 60, height: 40")
                                      << 0 << QStringList{QString()} << 0;
}

void TestDbgResultPanel::copyReportOnlyWithText()
{
    QFETCH(QRectF, selection);
    QFETCH(QString, rectLine);
    QFETCH(int, count);
    QFETCH(QStringList, lines);
    QFETCH(int, copies);
    DebugLayer fx;
    QVERIFY(fx.attach(twoLines()));
    QTest::qWait(0);
    const int before = countReports(fx.reports(), QStringLiteral("copy"));
    fx.select(selection);
    QTextBrowser* browser = selectionPane(fx.layer());
    QVERIFY(browser);
    QVERIFY(Access::dbgResultPanel(fx.layer())->isVisible());
    QCOMPARE(browser->toHtml(), shownAs(selectionReport(rectLine, count, lines), browser));
    QCOMPARE(countReports(fx.reports(), QStringLiteral("copy")), before + copies);
    // Each further report asks again.
    fx.select(selection.translated(0, 0.25));
    QCOMPARE(countReports(fx.reports(), QStringLiteral("copy")), before + 2 * copies);
}

void TestDbgResultPanel::emptyMiddleLine()
{
    // Recognised lines always hold a word, so the panel is given the text
    // directly.
    QWidget owner;
    // The owner is declared first so that the panel is destroyed before it. In the other order the
    // owner would delete a child that lives on the stack.
    DbgResultPanel panel(&owner);
    panel.showFullText(QStringLiteral("first\n\nthird"));
    QTextBrowser* browser = pane(&panel, 0);
    QCOMPARE(browser->toHtml(),
             shownAs(fullTextReport({"first", QString(), "third"}), browser));
    // Blocks: rule, heading, three numbered lines, rule.
    QTextDocument* doc = browser->document();
    QStringList blocks;
    // Each paragraph of the report becomes one text block. simplified() folds the two spaces after
    // the number and trims the end, so the rows read "1 first", a bare "2" and "3 third".
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        blocks << b.text().simplified();
    QVERIFY2(blocks.contains(QStringLiteral("1 first")), qPrintable(blocks.join('|')));
    const int first = blocks.indexOf(QStringLiteral("1 first"));
    // The extra parentheses keep the macro from taking the commas inside the braces as separators
    // between its own arguments.
    QCOMPARE(blocks.mid(first, 3), (QStringList{"1 first", "2", "3 third"}));
}

// Calls prepare() and attach() separately instead of the helper that waits, because the test must
// connect to the pipeline object between the start of the recognition and its end.
void TestDbgResultPanel::fullTextAfterRecognition()
{
    DebugLayer fx;
    OcrTextLayerWidget& w = fx.layer();
    const QString picture = fx.prepare(twoLines());
    QVERIFY(!picture.isEmpty());
    w.attach(&fx.host(), picture, QPoint(30, 20));
    OcrLogic* logic = Access::ocrLogic(w);
    QVERIFY(logic);
    // Connected after the layer's own slot, so it runs right after it: the
    // result is there by then, and the panel shows its full text.
    bool seen = false;
    bool readyInSlot = false;
    QString shownInSlot;
    // Slots run in the order they were connected, which is what places this one after the layer's.
    // It only records what it sees, and the checks follow outside, since a failing QVERIFY would
    // merely return from the lambda.
    connect(logic, &OcrLogic::executeFinished, &w, [&] {
        seen = true;
        readyInSlot = Access::resultReady(w);
        if (Access::dbgResultPanel(w) && Access::dbgResultPanel(w)->isVisible())
            shownInSlot = fullTextPane(w)->toHtml();
    });
    QTRY_VERIFY_WITH_TIMEOUT(seen, 60000);
    QVERIFY(readyInSlot);

    QVERIFY(Access::dbgResultPanel(w) && Access::dbgResultPanel(w)->isVisible());
    QTextBrowser* browser = fullTextPane(w);
    QCOMPARE(browser->toHtml(),
             shownAs(fullTextReport(kTwoLinesFull.split(QLatin1Char('\n'))), browser));
    // The pane already held its final content when the slot ran, so the report was not put off to
    // a later event and did not change afterwards.
    QCOMPARE(shownInSlot, browser->toHtml());
    // The right pane waits for a selection.
    QVERIFY(selectionPane(w)->toPlainText().isEmpty());
}

void TestDbgResultPanel::noFullText_data()
{
    QTest::addColumn<bool>("dbgMode");
    QTest::addColumn<bool>("withWords");
    QTest::newRow("debug mode off") << false << true;
    QTest::newRow("no words found") << true << false;
}

void TestDbgResultPanel::noFullText()
{
    QFETCH(bool, dbgMode);
    QFETCH(bool, withWords);
    DebugLayer fx;
    Access::dbgMode(fx.layer()) = dbgMode;
    // A recognition without words still sends a result report, so attach() succeeds in both rows
    // and the missing panel cannot be blamed on a recognition that never finished.
    QVERIFY(fx.attach(withWords ? twoLines() : QList<DrawnWord>()));
    // Absence cannot be waited for, so the event loop gets a short time in which a delayed panel
    // would show up.
    QTest::qWait(50);
    QVERIFY(!Access::dbgResultPanel(fx.layer()));
}

void TestDbgResultPanel::fullTextWithoutResult()
{
    // Invoked by name before any recognition: one empty numbered line.
    DebugLayer fx;
    // invokeMethod returns false when no invokable method has this name, so renaming the slot
    // fails here and not at compile time. Caller and layer share a thread, so the call is direct
    // and the panel can be checked at once.
    QVERIFY(QMetaObject::invokeMethod(&fx.layer(), "_showFullText"));
    DbgResultPanel* panel = Access::dbgResultPanel(fx.layer());
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    QTextBrowser* browser = pane(panel, 0);
    QCOMPARE(browser->toHtml(), shownAs(fullTextReport({QString()}), browser));
}

// The recognised text goes into the report as it is, so the browser reads tags in it as
// formatting: the word "<b>bold</b>" appears as "bold" in bold type, and the tag itself is not
// visible.
void TestDbgResultPanel::markupInText()
{
    DebugLayer fx;
    QVERIFY(fx.attach({word(QStringLiteral("<b>bold</b>"), QRect(20, 30, 120, 30), 0),
                       word(QStringLiteral("plain"), QRect(160, 30, 80, 30), 0)}));
    QTRY_VERIFY(Access::dbgResultPanel(fx.layer()) && Access::dbgResultPanel(fx.layer())->isVisible());
    QTextBrowser* browser = fullTextPane(fx.layer());
    const QString shown = browser->toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("bold plain")), qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("<b>")), qPrintable(shown));
    QTextCursor bold = browser->document()->find(QStringLiteral("bold"));
    QVERIFY(!bold.isNull());
    // The cursor returned by find() selects the match, and its format is that of the character
    // before its position, here the last letter of the word.
    QCOMPARE(bold.charFormat().fontWeight(), int(QFont::Bold));
    QTextCursor plain = browser->document()->find(QStringLiteral("plain"));
    QVERIFY(!plain.isNull());
    QVERIFY(plain.charFormat().fontWeight() < int(QFont::Bold));
}

void TestDbgResultPanel::reopensWhereClosed()
{
    DebugLayer fx;
    QVERIFY(fx.attach(twoLines()));
    OcrTextLayerWidget& w = fx.layer();
    QTRY_VERIFY(Access::dbgResultPanel(w) && Access::dbgResultPanel(w)->isVisible());
    DbgResultPanel* panel = Access::dbgResultPanel(w);
    // Shown the first time at the screen's top-left corner.
    QCOMPARE(panel->pos(), QPoint(0, 0));

    const QPoint left(250, 160);
    panel->move(left);
    // Closing only hides the panel and does not delete it. The pointer stays valid, and the check
    // below confirms that the layer reuses the same object.
    QVERIFY(panel->close());
    QVERIFY(!panel->isVisible());
    fx.select(QRectF(10, 40, 40, 50));
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->pos(), left);
    QCOMPARE(Access::dbgResultPanel(w), panel);

    // The full-text report reopens it there too, and a report while it is
    // open leaves it where it is.
    panel->move(QPoint(300, 40));
    panel->close();
    QVERIFY(QMetaObject::invokeMethod(&w, "_showFullText"));
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->pos(), QPoint(300, 40));
    panel->move(QPoint(320, 60));
    // The height differs from the previous selection, 60 instead of 50, so this is a new rectangle
    // reported while the panel is open.
    fx.select(QRectF(10, 40, 40, 60));
    QCOMPARE(panel->pos(), QPoint(320, 60));
}

// The only test here that runs the real program instead of the prepared result, so the words come
// from actually reading the drawn picture.
void TestDbgResultPanel::realRecognition()
{
    DebugLayer fx(debugSwitches(), nullptr, testsupport::realTesseract());
    const QImage picture = testsupport::drawTextPicture(
        {QStringLiteral("HELLO WORLD"), QString(), QStringLiteral("GOOD MORNING")},
        testsupport::testFont(QStringLiteral("Liberation Sans"), 40));
    QVERIFY(fx.attachPicture(picture));
    QTRY_VERIFY(Access::dbgResultPanel(fx.layer()) && Access::dbgResultPanel(fx.layer())->isVisible());
    QTextBrowser* browser = fullTextPane(fx.layer());
    // The expected report is built from what the layer itself recognised, so this comparison does
    // not depend on how well the picture was read. The two checks for the drawn words cover that
    // separately.
    QCOMPARE(browser->toHtml(),
             shownAs(fullTextReport(fx.layer().getFullText().split(QLatin1Char('\n'))), browser));
    const QString shown = browser->toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("HELLO WORLD")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("GOOD MORNING")), qPrintable(shown));
}

// Supplies main() with an application object, which widgets need before they can be created. The
// class is defined in this source file, so the generated moc code has to be included after it.
QTEST_MAIN(TestDbgResultPanel)
#include "tst_dbgresultpanel.moc"
