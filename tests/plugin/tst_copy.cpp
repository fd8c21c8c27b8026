// Copying from the text layer: Ctrl+A and Ctrl+C as window shortcuts, the
// copy-all command, the clipboard and the copy report, the text handed out
// without white space at its ends, and the (switched off) copy feedback.
#include "tst_interaction_helper.h"

#include "debug/toast.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QtTest>

using namespace lumaread;

using layertest::Access;
using layertest::HeldClickWindow;
using layertest::LayerFixture;

namespace {

// Names the mode outright, so text offered as the primary selection by a drag is not mistaken for
// a copy.
QString clipboardText()
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

// Window shortcuts fire only in the active window, and activation is up to the window system, so
// this waits for it. It returns false on a timeout, which callers must check before they send
// keys.
bool activate(LayerFixture& f)
{
    f.host->activateWindow();
    return QTest::qWaitForWindowActive(f.host.get());
}

// Sends the key to the host window and not to the layer, so the layer is reached through its
// window shortcut, without needing the focus.
void ctrl(LayerFixture& f, Qt::Key key)
{
    QTest::keyClick(f.host.get(), key, Qt::ControlModifier);
}

// The chain stops at the first step that fails: nothing is attached to a window that was never
// exposed. True means that the words are loaded and that Ctrl+A and Ctrl+C will be delivered.
bool attachThreeLines(LayerFixture& f)
{
    const QList<testsupport::DrawnWord> words = layertest::threeLineWords();
    const QSize size = layertest::threeLineSize();
    return f.exposed
        && f.attach(layertest::drawWords(words, size), testsupport::tsvForWords(words, size))
        && Access::resultReady(*f.layer) && activate(f);
}

} // namespace

// Each test builds its own LayerFixture, but the clipboard is shared by the whole process and
// keeps what an earlier test left. A test that expects it unchanged must therefore put a known
// text there first.
class TestCopy : public QObject
{
    Q_OBJECT

private slots:
    void selectAllThenCopy();
    void copyWithNothingSelectedKeepsTheClipboard_data();
    void copyWithNothingSelectedKeepsTheClipboard();
    void handedOutTextHasNoWhiteSpaceAtItsEnds_data();
    void handedOutTextHasNoWhiteSpaceAtItsEnds();
    void selectingLeavesTheClipboardAlone();
    void copyReportNamesTheGesture_data();
    void copyReportNamesTheGesture();
    void copyShowsNoFeedbackByDefault();
    void unsureWordsAreCopiedWhereHighlighted_data();
    void unsureWordsAreCopiedWhereHighlighted();
    void realPictureSelectAllThenCopy();
};

void TestCopy::selectAllThenCopy()
{
    LayerFixture f;
    QVERIFY(attachThreeLines(f));
    OcrTextLayerWidget& w = *f.layer;

    ctrl(f, Qt::Key_A);
    // Select-all covers the whole widget, empty margins included, not just the box around the
    // words.
    QCOMPARE(Access::selectionRect(w), QRectF(w.rect()));
    QCOMPARE(Access::selectType(w), 0); // select-all leaves the type alone
    QVERIFY(f.reportsWith(QStringLiteral("copy")).isEmpty());

    ctrl(f, Qt::Key_C);
    QCOMPARE(clipboardText(), layertest::threeLineText());
    const QList<QVariantMap> copies = f.reportsWith(QStringLiteral("copy"));
    QCOMPARE(copies.size(), 1);
    // Ctrl+A left the select type at 0, so this name has to come from something other than a
    // change of that type.
    QCOMPARE(copies.first().value(QStringLiteral("select_type")).toString(), QStringLiteral("selectall"));
    QCOMPARE(copies.first().value(QStringLiteral("textmode")).toString(), QStringLiteral("false"));

    // Copy-all puts the same text there, without a report.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    // Counts reports of all kinds, the one from Ctrl+C included, so the check below catches any
    // new report and not only a "copy" one.
    const int reports = f.reports->count();
    // Calls the slot by name, which returns false if there is no such slot. Both objects live in
    // this thread, so the call is direct and the clipboard can be read right after it.
    QVERIFY(QMetaObject::invokeMethod(&w, "_onCopyAll"));
    QCOMPARE(clipboardText(), layertest::threeLineText());
    QCOMPARE(f.reports->count(), reports);
}

void TestCopy::unsureWordsAreCopiedWhereHighlighted_data()
{
    QTest::addColumn<QByteArray>("conf");
    QTest::newRow("just under 30") << QByteArray("29.9");
    QTest::newRow("unsure") << QByteArray("4.2");
    QTest::newRow("zero") << QByteArray("0");
}

// "brown" read with little confidence still lies under the first line's
// highlight: the copy, the full text and the accessible text all hold it.
void TestCopy::unsureWordsAreCopiedWhereHighlighted()
{
    QFETCH(QByteArray, conf);
    LayerFixture f;
    QVERIFY(f.exposed);
    const QList<testsupport::DrawnWord> words = layertest::threeLineWords();
    const QSize size = layertest::threeLineSize();
    QByteArray tsv = testsupport::tsvForWords(words, size);
    // replace() does nothing when its pattern is absent, and the test would then pass with "brown"
    // at its usual 95.5. This check makes a change in the helper's number format fail here
    // instead. For the row "zero" the line's end becomes "\t0\tbrown\n".
    QVERIFY(tsv.contains("\t95.500000\tbrown\n"));
    tsv.replace("\t95.500000\tbrown\n", "\t" + conf + "\tbrown\n");
    QVERIFY(f.attach(layertest::drawWords(words, size), tsv));
    QVERIFY(Access::resultReady(*f.layer));
    QVERIFY(activate(f));
    OcrTextLayerWidget& w = *f.layer;

    // Both ends lie within the first line, 2 pixels inside its edges at x 20 and 220. The
    // highlight is 218 - 22 = 196 wide but takes the line's full height of 24, not the 2 pixels
    // the pointer moved down.
    f.press(QPoint(22, 48));
    f.pointAt(QPoint(218, 50));
    f.release(QPoint(218, 50));
    QCOMPARE(Access::ocrLogic(w)->selectionRects(Access::selectionRect(w), 0),
             QList<QRectF>({QRectF(22, 36, 196, 24)}));
    ctrl(f, Qt::Key_C);
    QCOMPARE(clipboardText(), QStringLiteral("Quick brown fox"));

    QCOMPARE(w.getFullText(), layertest::threeLineText());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&w);
    QVERIFY(accessible && accessible->textInterface());
    // An end of -1 asks for the text up to its end, so the unsure word must be there for assistive
    // technology too.
    QCOMPARE(accessible->textInterface()->text(0, -1), layertest::threeLineText());
}

void TestCopy::copyWithNothingSelectedKeepsTheClipboard_data()
{
    QTest::addColumn<bool>("withWords");
    QTest::addColumn<QRectF>("selection");
    QTest::newRow("nothing selected") << true << QRectF();
    // This point lies on "brown", so only the missing size keeps the word from being copied.
    QTest::newRow("zero size on a word") << true << QRectF(135, 48, 0, 0);
    // Starts at x 240, beyond the longest line, which ends at 220.
    QTest::newRow("no line under the selection") << true << QRectF(240, 130, 100, 60);
    // The rectangle is large enough to cover the words, so it is the missing result that leaves
    // nothing to copy.
    QTest::newRow("no result") << false << QRectF(0, 0, 360, 200);
}

void TestCopy::copyWithNothingSelectedKeepsTheClipboard()
{
    QFETCH(bool, withWords);
    QFETCH(QRectF, selection);
    LayerFixture f;
    QVERIFY(f.exposed);
    const QList<testsupport::DrawnWord> words = layertest::threeLineWords();
    const QSize size = layertest::threeLineSize();
    // A table with a header and no rows gives a layer without a result, which the check of
    // resultReady below confirms.
    const QByteArray tsv = withWords ? testsupport::tsvForWords(words, size) : testsupport::tsvHeader();
    QVERIFY(f.attach(layertest::drawWords(words, size), tsv));
    QCOMPARE(Access::resultReady(*f.layer), withWords);
    QVERIFY(activate(f));
    // Sets the rectangle directly, since a mouse gesture could not produce every row's shape. The
    // refresh has to follow, so that the layer works from the new rectangle.
    Access::selectionRect(*f.layer) = selection;
    Access::refreshSelection(*f.layer);

    // What the user copied elsewhere survives a copy of nothing, by key, by
    // the slot and, without a result, by copy-all.
    QGuiApplication::clipboard()->setText(QStringLiteral("previous text"));
    // Comparing the text alone would miss a copy that writes the same text again; a count of 0
    // changes rules that out as well.
    QSignalSpy changes(QGuiApplication::clipboard(), &QClipboard::dataChanged);
    ctrl(f, Qt::Key_C);
    QVERIFY(QMetaObject::invokeMethod(f.layer, "_onCopy"));
    if (!withWords)
        QVERIFY(QMetaObject::invokeMethod(f.layer, "_onCopyAll"));
    QCOMPARE(clipboardText(), QStringLiteral("previous text"));
    QCOMPARE(changes.size(), 0);
    QVERIFY(f.reportsWith(QStringLiteral("copy")).isEmpty());
}

void TestCopy::handedOutTextHasNoWhiteSpaceAtItsEnds_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QRectF>("selection"); // for "rect"
    QTest::addColumn<QString>("text");     // a pattern for the text
    // Lines: "Quick brown fox" x 20..220, "jumps over" x 20..160, "lazy
    // dogs" x 20..140 (see threeLineWords).
    QTest::newRow("double click inside a line") << "double" << QRectF() << "^brown$";
    // The words after the cut in the last line leave their separators.
    QTest::newRow("ends inside a line's first word") << "rect" << QRectF(20, 40, 30, 40)
                                                     << "^Quick brown fox\\nj[a-z]{0,4}$";
    // One pixel wide, from (95, 40) in the first line to (96, 80) in the second, yet the text runs
    // on from "brown" to the first line's end and then from the second line's start to "jumps".
    // The spaces next to both cuts are dropped.
    QTest::newRow("starts and ends between words") << "rect" << QRectF(95, 40, 1, 40)
                                                   << "^brown fox\\njumps$";
    QTest::newRow("select all keeps the line feeds inside")
        << "all" << QRectF() << "^Quick brown fox\\njumps over\\nlazy dogs$";
}

void TestCopy::handedOutTextHasNoWhiteSpaceAtItsEnds()
{
    QFETCH(QString, gesture);
    QFETCH(QRectF, selection);
    QFETCH(QString, text);
    LayerFixture f;
    QVERIFY(attachThreeLines(f));
    OcrTextLayerWidget& w = *f.layer;

    if (gesture == QLatin1String("double"))
        f.doubleClick(QPoint(135, 48));
    else if (gesture == QLatin1String("all"))
        ctrl(f, Qt::Key_A);
    else {
        Access::selectionRect(w) = selection;
        Access::refreshSelection(w);
    }
    ctrl(f, Qt::Key_C);

    const QString copied = clipboardText();
    // The pattern j[a-z]{0,4} takes anything from "j" to "jumps", as the exact cut depends on the
    // fitted font. A space before the first word or after the last one fails the match.
    QVERIFY2(QRegularExpression(text).match(copied).hasMatch(), qPrintable(copied));
    // The selected text has to be trimmed just as the copy is, so the two ways out of the layer
    // agree.
    QCOMPARE(w.getSelectedText(), copied);
}

void TestCopy::selectingLeavesTheClipboardAlone()
{
    // A selection is offered as the primary selection where the platform
    // has one; the clipboard proper changes only by a copy.
    LayerFixture f;
    QVERIFY(attachThreeLines(f));
    QGuiApplication::clipboard()->setText(QStringLiteral("previous text"));
    f.press(QPoint(25, 40));
    f.pointAt(QPoint(150, 90));
    f.release(QPoint(150, 90));
    {
        // Lives only for the double click and the click after it, which together make the triple
        // click, and is gone before the wait below starts.
        const HeldClickWindow window(*f.layer);
        f.doubleClick(QPoint(135, 48));
        f.click(QPoint(135, 48));
    }
    // The triple click may take effect later, so its select type, 3, is polled for up to 2
    // seconds. Going on at once could leave that gesture out of the clipboard check.
    QTRY_COMPARE_WITH_TIMEOUT(Access::selectType(*f.layer), 3, 2000);
    ctrl(f, Qt::Key_A);
    QCOMPARE(clipboardText(), QStringLiteral("previous text"));
    QVERIFY(f.reportsWith(QStringLiteral("copy")).isEmpty());
}

void TestCopy::copyReportNamesTheGesture_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QString>("selectType");
    QTest::addColumn<QString>("text"); // a pattern for the copied text
    // The drag ends inside "jumps": font fitting keeps its first letters.
    QTest::newRow("drag") << QStringLiteral("drag") << QStringLiteral("normal")
                          << QStringLiteral("^Quick brown fox\\nj[a-z]{0,4}$");
    QTest::newRow("double click") << QStringLiteral("double") << QStringLiteral("doubleclick")
                                  << QStringLiteral("^brown$");
    // A triple click on "brown" takes all three lines, not just the one clicked.
    QTest::newRow("triple click") << QStringLiteral("triple") << QStringLiteral("tripleclick")
                                  << QStringLiteral("^Quick brown fox\\njumps over\\nlazy dogs$");
    QTest::newRow("select all") << QStringLiteral("all") << QStringLiteral("selectall")
                                << QStringLiteral("^Quick brown fox\\njumps over\\nlazy dogs$");
}

void TestCopy::copyReportNamesTheGesture()
{
    QFETCH(QString, gesture);
    QFETCH(QString, selectType);
    QFETCH(QString, text);
    LayerFixture f;
    QVERIFY(attachThreeLines(f));
    OcrTextLayerWidget& w = *f.layer;

    const QPoint onBrown(135, 48);
    if (gesture == QLatin1String("drag")) {
        // Drags down and to the left, from x 50 to x 10. The text still starts at "Quick", because
        // the rectangle spans x 10 to 50 and is read from its top left corner to its bottom right
        // one.
        f.press(QPoint(50, 40));
        f.pointAt(QPoint(10, 90));
        f.release(QPoint(10, 90));
    } else if (gesture == QLatin1String("double")) {
        f.doubleClick(onBrown);
    } else if (gesture == QLatin1String("triple")) {
        {
            const HeldClickWindow window(w);
            f.doubleClick(onBrown);
            f.click(onBrown);
        }
        // Copying before the type is 3 could report the double click that came first.
        QTRY_COMPARE_WITH_TIMEOUT(Access::selectType(w), 3, 2000);
    } else {
        ctrl(f, Qt::Key_A);
    }
    ctrl(f, Qt::Key_C);

    const QRegularExpression pattern(text);
    QVERIFY2(pattern.match(clipboardText()).hasMatch(), qPrintable(clipboardText()));
    const QList<QVariantMap> copies = f.reportsWith(QStringLiteral("copy"));
    // One copy makes one report, even where the gesture was built from several clicks.
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies.first().value(QStringLiteral("select_type")).toString(), selectType);
}

void TestCopy::copyShowsNoFeedbackByDefault()
{
    LayerFixture f;
    QVERIFY(attachThreeLines(f));
    OcrTextLayerWidget& w = *f.layer;
    QVERIFY(!Access::toastEnabled(w));
    QVERIFY(!Access::toast(w));
    QVERIFY(w.findChildren<Toast*>().isEmpty());

    ctrl(f, Qt::Key_A);
    ctrl(f, Qt::Key_C);
    QVERIFY(QMetaObject::invokeMethod(&w, "_onCopyAll"));
    // Lets queued events run first, so feedback that is shown with a delay of one event loop pass
    // would be there for the checks below.
    QCoreApplication::processEvents();
    QCOMPARE(clipboardText(), layertest::threeLineText());

    // Nothing new appeared: no child of the layer, no window.
    QVERIFY(w.findChildren<Toast*>().isEmpty());
    // The search goes through all levels of children. Hidden ones are allowed; only a visible one
    // counts as feedback.
    for (QWidget* child : w.findChildren<QWidget*>())
        QVERIFY2(!child->isVisible(), child->metaObject()->className());
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY2(top == f.host.get() || !top->isVisible(), top->metaObject()->className());
}

// Runs the real recognition on a drawn picture instead of a prepared table, so the copied words
// are what was actually read.
void TestCopy::realPictureSelectAllThenCopy()
{
    LayerFixture f(testsupport::realTesseract());
    QVERIFY(f.exposed);
    const QStringList lines = {QStringLiteral("Copy these words"), QStringLiteral("from a drawn picture")};
    const QImage picture = testsupport::drawTextPicture(
        lines, testsupport::testFont(QStringLiteral("Liberation Serif"), 38));
    QVERIFY(f.attach(picture));
    OcrTextLayerWidget& w = *f.layer;
    QVERIFY(Access::resultReady(w));
    QVERIFY(activate(f));

    ctrl(f, Qt::Key_A);
    ctrl(f, Qt::Key_C);
    const QString copied = clipboardText();
    QCOMPARE(copied, w.getFullText());
    QStringList read = copied.split(QLatin1Char('\n'));
    // simplified() trims the line and turns each inner run of white space into one space, so "Copy
    // these words" equals "Copy these words". The words and the split into lines must still match
    // exactly.
    for (QString& line : read)
        line = line.simplified();
    QCOMPARE(read, lines);
    const QList<QVariantMap> copies = f.reportsWith(QStringLiteral("copy"));
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies.first().value(QStringLiteral("select_type")).toString(), QStringLiteral("selectall"));
}

QTEST_MAIN(TestCopy)
#include "tst_copy.moc"
