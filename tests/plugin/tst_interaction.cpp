// Pointer and key input on a shown text layer: drag, double and triple
// click, Escape, the OCR button, cursor shapes, and which input reaches the
// host underneath.
#include "tst_interaction_helper.h"

#include "model/ocrlevel.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QtTest>

using namespace lumaread;

using layertest::Access;
using layertest::HeldClickWindow;
using layertest::LayerFixture;

namespace {

// A host that records the mouse presses the layer leaves to it.
class RecordingHost : public QWidget
{
    Q_OBJECT
public:
    QList<Qt::MouseButton> presses;
    int doubleClicks = 0;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        presses.append(e->button());
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        ++doubleClicks;
        e->accept();
    }
};

// Points of the three-line layout (see threeLineWords).
const QPoint kOnBrown(135, 48);
const QRectF kBrown(100, 36, 70, 24);
const QPoint kBetweenWords(95, 48);
const QPoint kOffText(300, 150);
const QPoint kOnButton(16, 16);

struct Layer
{
    RecordingHost* host = new RecordingHost;
    LayerFixture f{testsupport::fakeTesseract(), host};
    OcrTextLayerWidget& w = *f.layer;
};

} // namespace

class TestInteraction : public QObject
{
    Q_OBJECT

private:
    // A layer over the three-line layout with its result in.
    bool attachThreeLines(Layer& l)
    {
        const QList<testsupport::DrawnWord> words = layertest::threeLineWords();
        const QSize size = layertest::threeLineSize();
        return l.f.exposed
            && l.f.attach(layertest::drawWords(words, size), testsupport::tsvForWords(words, size))
            && Access::resultReady(l.w);
    }

private slots:
    void dragSelectsTheNormalisedRectangle_data();
    void dragSelectsTheNormalisedRectangle();
    void dragSelectsTheTextBetweenItsEnds_data();
    void dragSelectsTheTextBetweenItsEnds();
    void shiftClickExtendsTheSelection_data();
    void shiftClickExtendsTheSelection();
    void selectionEndFollowsTheScrolledPicture();
    void paragraphsAsTheEyeSeesThem_data();
    void paragraphsAsTheEyeSeesThem();
    void doubleClickSelectsTheWord_data();
    void doubleClickSelectsTheWord();
    void multiClickWindow_data();
    void multiClickWindow();
    void pressConsumption_data();
    void pressConsumption();
    void pressOffTextShrinksTheSelection();
    void escapeLetsGoOfTheSelection_data();
    void escapeLetsGoOfTheSelection();
    void buttonClickTogglesTextModeOnce();
    void buttonDragMovesItUntilTheNextReset();
    void cursorShapes();
    void buttonAreaOfASmallLayer_data();
    void buttonAreaOfASmallLayer();
    void realPictureWordAndParagraph();
};

void TestInteraction::dragSelectsTheNormalisedRectangle_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("up-right to down-left") << QPoint(50, 40) << QPoint(10, 90) << QRectF(10, 40, 40, 50);
    QTest::newRow("down-right, off the text") << QPoint(60, 45) << QPoint(330, 180)
                                              << QRectF(60, 45, 270, 135);
    QTest::newRow("no movement") << kOnBrown << kOnBrown << QRectF(135, 48, 0, 0);
}

void TestInteraction::dragSelectsTheNormalisedRectangle()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QRectF, expected);
    Layer l;
    QVERIFY(attachThreeLines(l));

    l.f.press(from);
    QVERIFY(Access::selecting(l.w));
    QCOMPARE(Access::selectType(l.w), 0);
    if (to != from) {
        l.f.pointAt(to);
        // The drag rectangle follows the pointer before the release.
        QCOMPARE(Access::selectionRect(l.w), expected);
    }
    l.f.release(to);

    QCOMPARE(Access::selectionRect(l.w), expected);
    QCOMPARE(Access::selectType(l.w), 4);
    QVERIFY(!Access::selecting(l.w));
    QCOMPARE(Access::pressPos(l.w), QPoint(0, 0));
    QCOMPARE(Access::curPos(l.w), QPoint(0, 0));
    // A press on text is the layer's; the host never saw it.
    QVERIFY(l.host->presses.isEmpty());
}

void TestInteraction::dragSelectsTheTextBetweenItsEnds_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QString>("expected");
    // The ends lie in gaps between words, so no word is cut: x = 95 between
    // "Quick" and "brown" (and "jumps" and "over"), 175 after "brown".
    QTest::newRow("straight along a line") << QPoint(95, 48) << QPoint(175, 48) << "brown";
    QTest::newRow("straight along a line, leftwards") << QPoint(175, 48) << QPoint(95, 48) << "brown";
    QTest::newRow("straight down") << QPoint(95, 48) << QPoint(95, 82) << "brown fox\njumps";
    QTest::newRow("straight up") << QPoint(95, 82) << QPoint(95, 48) << "brown fox\njumps";
    QTest::newRow("straight down inside a word") << QPoint(135, 40) << QPoint(135, 56) << "";
    QTest::newRow("slanting, as before") << QPoint(95, 45) << QPoint(175, 52) << "brown";
}

// What is highlighted, what the host reads and what Ctrl+C copies are the
// text between the press and the release, also for a drag that keeps
// exactly to a row or a column.
void TestInteraction::dragSelectsTheTextBetweenItsEnds()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QString, expected);
    Layer l;
    QVERIFY(attachThreeLines(l));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    l.f.press(from);
    l.f.pointAt(to);
    l.f.release(to);

    QCOMPARE(l.w.getSelectedText(), expected);
    QCOMPARE(Access::ocrLogic(l.w)->selectionRects(Access::selectionRect(l.w), 0).isEmpty(),
             expected.isEmpty());
    l.f.host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(l.f.host.get()));
    QTest::keyClick(l.f.host.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected.isEmpty() ? QStringLiteral("before") : expected);
}

void TestInteraction::shiftClickExtendsTheSelection_data()
{
    QTest::addColumn<QString>("first"); // "drag", "double-click" or "nothing"
    QTest::addColumn<QPoint>("shiftClick");
    QTest::addColumn<QString>("expected");
    // The drag runs from between "Quick" and "brown" to after "brown".
    QTest::newRow("a drag, on down a line") << "drag" << QPoint(95, 82) << "brown fox\njumps";
    QTest::newRow("a drag, on down two lines") << "drag" << QPoint(175, 116) << "brown fox\njumps over\nlazy dogs";
    QTest::newRow("a drag, back to its start") << "drag" << QPoint(95, 48) << "";
    QTest::newRow("a double-clicked word, on down two lines")
        << "double-click" << QPoint(175, 116) << "brown fox\njumps over\nlazy dogs";
    QTest::newRow("nothing selected: a click") << "nothing" << QPoint(135, 48) << "";
}

// Shift with a click moves the selection's active end there, its anchor
// staying where the selection began, as in a text editor.
void TestInteraction::shiftClickExtendsTheSelection()
{
    QFETCH(QString, first);
    QFETCH(QPoint, shiftClick);
    QFETCH(QString, expected);
    Layer l;
    QVERIFY(attachThreeLines(l));
    if (first == QLatin1String("drag")) {
        l.f.press(QPoint(95, 48));
        l.f.pointAt(QPoint(175, 48));
        l.f.release(QPoint(175, 48));
        QCOMPARE(l.w.getSelectedText(), QStringLiteral("brown"));
    } else if (first == QLatin1String("double-click")) {
        l.f.doubleClick(kOnBrown);
        QCOMPARE(l.w.getSelectedText(), QStringLiteral("brown"));
        // Past the triple-click window, so the next press is a click.
        QTRY_VERIFY(!Access::clickTimer(l.w)->isActive());
    }

    l.f.press(shiftClick, Qt::LeftButton, Qt::ShiftModifier);
    l.f.release(shiftClick);
    QCOMPARE(l.w.getSelectedText(), expected);
    QVERIFY(l.host->presses.isEmpty());
}

// While the button is held the host may scroll the picture under the
// pointer (the wheel, or scrolling at the view's edge): the selection's end
// is where the pointer now is on the picture, before and after the release.
void TestInteraction::selectionEndFollowsTheScrolledPicture()
{
    Layer l;
    QVERIFY(attachThreeLines(l));
    l.f.press(QPoint(95, 48));
    l.f.pointAt(QPoint(175, 48));
    QCOMPARE(l.w.getSelectedText(), QStringLiteral("brown"));

    // Scrolled down by 34 px, one line: the pointer stays, the picture moves.
    l.w.move(l.w.pos() - QPoint(0, 34));
    QCOMPARE(l.w.mapFromGlobal(QCursor::pos()), QPoint(175, 82));
    QCOMPARE(l.w.getSelectedText(), QStringLiteral("brown fox\njumps over"));
    l.f.release(QPoint(175, 82));
    QCOMPARE(l.w.getSelectedText(), QStringLiteral("brown fox\njumps over"));
}

void TestInteraction::paragraphsAsTheEyeSeesThem_data()
{
    // The three lines' tops (24 px high each) and the Tesseract paragraph
    // each is in.
    QTest::addColumn<QList<int>>("tops");
    QTest::addColumn<QList<int>>("paragraphOf");
    QTest::addColumn<QString>("tripleClicked"); // on "brown", line 1
    QTest::addColumn<QString>("copiedAll");
    QTest::newRow("Tesseract split a paragraph") << QList<int>{36, 70, 104} << QList<int>{1, 1, 2}
                                                 << "Quick brown fox\njumps over\nlazy dogs"
                                                 << "Quick brown fox\njumps over\nlazy dogs";
    QTest::newRow("Tesseract joined two") << QList<int>{36, 70, 140} << QList<int>{1, 1, 1}
                                          << "Quick brown fox\njumps over"
                                          << "Quick brown fox\njumps over\n\nlazy dogs";
    QTest::newRow("three apart") << QList<int>{36, 100, 164} << QList<int>{1, 2, 3} << "Quick brown fox"
                                 << "Quick brown fox\n\njumps over\n\nlazy dogs";
}

// A triple click selects the paragraph the eye sees (lines of a column less
// than about a line's height apart), whatever Tesseract's paragraphs were,
// and Copy All Text keeps paragraphs apart by a blank line; the full text
// keeps one line feed per line.
void TestInteraction::paragraphsAsTheEyeSeesThem()
{
    QFETCH(QList<int>, tops);
    QFETCH(QList<int>, paragraphOf);
    QFETCH(QString, tripleClicked);
    QFETCH(QString, copiedAll);
    using testsupport::tsvRow;
    QList<testsupport::DrawnWord> words = layertest::threeLineWords();
    for (testsupport::DrawnWord& w : words)
        w.box.moveTop(tops.at(w.line));
    const QSize size = layertest::threeLineSize();
    QByteArray tsv = testsupport::tsvHeader() + tsvRow(1, 1, 0, 0, 0, 0, QRect(QPoint(0, 0), size), -1, QString())
                     + tsvRow(2, 1, 1, 0, 0, 0, QRect(QPoint(0, 0), size), -1, QString());
    int lastLine = -1;
    int wordNumber = 0;
    for (const testsupport::DrawnWord& w : qAsConst(words)) {
        const int paragraph = paragraphOf.at(w.line);
        if (w.line != lastLine) {
            QRect lineBox;
            for (const testsupport::DrawnWord& other : qAsConst(words))
                lineBox |= other.line == w.line ? other.box : QRect();
            tsv += tsvRow(3, 1, 1, paragraph, 0, 0, lineBox, -1, QString());
            tsv += tsvRow(4, 1, 1, paragraph, w.line + 1, 0, lineBox, -1, QString());
            lastLine = w.line;
            wordNumber = 0;
        }
        tsv += tsvRow(5, 1, 1, paragraph, w.line + 1, ++wordNumber, w.box, 95, w.text);
    }
    Layer l;
    QVERIFY(l.f.exposed);
    QVERIFY(l.f.attach(layertest::drawWords(words, size), tsv));
    QVERIFY(Access::resultReady(l.w));

    {
        const HeldClickWindow window(l.w);
        l.f.doubleClick(kOnBrown);
        l.f.click(kOnBrown);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!Access::clickTimer(l.w)->isActive(), 2000);
    QCOMPARE(Access::selectType(l.w), 3);
    QCOMPARE(l.w.getSelectedText(), tripleClicked);

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QVERIFY(QMetaObject::invokeMethod(&l.w, "_onCopyAll"));
    QCOMPARE(QGuiApplication::clipboard()->text(), copiedAll);
    QCOMPARE(l.w.getFullText(), QStringLiteral("Quick brown fox\njumps over\nlazy dogs"));
}

void TestInteraction::doubleClickSelectsTheWord_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("button");
    QTest::addColumn<QRectF>("expected");
    QTest::addColumn<int>("expectedType");
    QTest::addColumn<int>("hostPresses");
    QTest::addColumn<int>("hostDoubleClicks");
    QTest::newRow("left on a word") << kOnBrown << int(Qt::LeftButton) << kBrown << 2 << 0 << 0;
    // The double-click handler does not look at the button; the right
    // presses themselves are the host's.
    QTest::newRow("right on a word") << kOnBrown << int(Qt::RightButton) << kBrown << 2 << 1 << 0;
    // Inside the paragraph but on no word: the first click's empty drag
    // stays, and the double click goes on to the host.
    QTest::newRow("left between words") << kBetweenWords << int(Qt::LeftButton)
                                        << QRectF(QPointF(kBetweenWords), QSizeF(0, 0)) << 4 << 0 << 1;
}

void TestInteraction::doubleClickSelectsTheWord()
{
    QFETCH(QPoint, at);
    QFETCH(int, button);
    QFETCH(QRectF, expected);
    QFETCH(int, expectedType);
    QFETCH(int, hostPresses);
    QFETCH(int, hostDoubleClicks);
    Layer l;
    QVERIFY(attachThreeLines(l));

    l.f.doubleClick(at, Qt::MouseButton(button));

    QCOMPARE(Access::selectionRect(l.w), expected);
    QCOMPARE(Access::selectType(l.w), expectedType);
    QCOMPARE(Access::clickCount(l.w), 2);
    QVERIFY(Access::clickTimer(l.w)->isActive());
    QCOMPARE(l.host->presses.size(), hostPresses);
    QCOMPARE(l.host->doubleClicks, hostDoubleClicks);
    // The window closing with a count of 2 selects nothing more.
    QTRY_VERIFY_WITH_TIMEOUT(!Access::clickTimer(l.w)->isActive(), 2000);
    QCOMPARE(Access::clickCount(l.w), 0);
    QCOMPARE(Access::selectionRect(l.w), expected);
    QCOMPARE(Access::selectType(l.w), expectedType);
}

void TestInteraction::multiClickWindow_data()
{
    // What follows a double click on "brown", inside its 500 ms window:
    // c a click, p a press held past the window, d another double click,
    // l the pointer leaving the paragraph.
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("typeAtTimeout");
    QTest::addColumn<QRectF>("rectAtTimeout");
    QTest::addColumn<int>("typeAfterRelease");

    const QRectF paragraph = layertest::threeLineParagraph();
    const QRectF emptyDrag(QPointF(kOnBrown), QSizeF(0, 0));
    QTest::newRow("triple click") << "c" << 3 << 3 << paragraph << 3;
    QTest::newRow("two more clicks") << "cc" << 4 << 4 << emptyDrag << 4;
    QTest::newRow("pointer leaves the paragraph") << "cl" << 3 << 4 << emptyDrag << 4;
    // The window ends while the third press is held: the paragraph is
    // selected, and the release keeps it but calls it a drag.
    QTest::newRow("third press held") << "p" << 3 << 3 << paragraph << 4;
    // A double click inside the window counts only its press.
    QTest::newRow("another double click") << "d" << 3 << 3 << paragraph << 3;
}

void TestInteraction::multiClickWindow()
{
    QFETCH(QString, after);
    QFETCH(int, count);
    QFETCH(int, typeAtTimeout);
    QFETCH(QRectF, rectAtTimeout);
    QFETCH(int, typeAfterRelease);
    Layer l;
    QVERIFY(attachThreeLines(l));

    HeldClickWindow window(l.w);
    l.f.doubleClick(kOnBrown);
    for (const QChar step : after) {
        if (step == QLatin1Char('c'))
            l.f.click(kOnBrown);
        else if (step == QLatin1Char('p'))
            l.f.press(kOnBrown);
        else if (step == QLatin1Char('d'))
            l.f.doubleClick(kOnBrown);
        else if (step == QLatin1Char('l'))
            l.f.pointAt(kOffText);
    }
    // Everything so far happened inside the window, and the paragraph is
    // not chosen before it ends.
    QCOMPARE(Access::clickCount(l.w), count);
    QVERIFY(Access::clickTimer(l.w)->isActive());
    QVERIFY(Access::selectType(l.w) != 3);
    window.release();

    QTRY_VERIFY_WITH_TIMEOUT(!Access::clickTimer(l.w)->isActive(), 2000);
    QCOMPARE(Access::clickCount(l.w), 0);
    QCOMPARE(Access::selectType(l.w), typeAtTimeout);
    QCOMPARE(Access::selectionRect(l.w), rectAtTimeout);

    if (after.endsWith(QLatin1Char('p')))
        l.f.release(kOnBrown);
    QCOMPARE(Access::selectType(l.w), typeAfterRelease);
    QCOMPARE(Access::selectionRect(l.w), rectAtTimeout);
}

void TestInteraction::pressConsumption_data()
{
    QTest::addColumn<bool>("withWords");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("consumed");
    QTest::addColumn<bool>("selecting");
    QTest::newRow("left on text") << true << kOnBrown << int(Qt::LeftButton) << true << true;
    QTest::newRow("left off text") << true << kOffText << int(Qt::LeftButton) << false << false;
    QTest::newRow("right on text") << true << kOnBrown << int(Qt::RightButton) << false << false;
    QTest::newRow("left on the button") << true << kOnButton << int(Qt::LeftButton) << true << false;
    // A recognition without words leaves the layer without a result.
    QTest::newRow("no result, on the text's place") << false << kOnBrown << int(Qt::LeftButton) << false << false;
    QTest::newRow("no result, on the button") << false << kOnButton << int(Qt::LeftButton) << false << false;
}

void TestInteraction::pressConsumption()
{
    QFETCH(bool, withWords);
    QFETCH(QPoint, at);
    QFETCH(int, button);
    QFETCH(bool, consumed);
    QFETCH(bool, selecting);
    Layer l;
    QVERIFY(l.f.exposed);
    const QList<testsupport::DrawnWord> words = layertest::threeLineWords();
    const QSize size = layertest::threeLineSize();
    const QByteArray tsv = withWords ? testsupport::tsvForWords(words, size) : testsupport::tsvHeader();
    QVERIFY(l.f.attach(layertest::drawWords(words, size), tsv));
    QCOMPARE(Access::resultReady(l.w), withWords);

    l.f.press(at, Qt::MouseButton(button));

    QCOMPARE(l.host->presses.size(), consumed ? 0 : 1);
    QCOMPARE(Access::selecting(l.w), selecting);
    QCOMPARE(Access::ocrBtnPressed(l.w), withWords && at == kOnButton);
    // Every press records where it happened, whatever else it does.
    QCOMPARE(Access::pressPos(l.w), at);
}

void TestInteraction::pressOffTextShrinksTheSelection()
{
    Layer l;
    QVERIFY(attachThreeLines(l));
    l.f.doubleClick(kOnBrown);
    QCOMPARE(Access::selectionRect(l.w), kBrown);
    QTRY_VERIFY_WITH_TIMEOUT(!Access::clickTimer(l.w)->isActive(), 2000);

    l.f.press(kOffText);

    QCOMPARE(Access::selectionRect(l.w), QRectF(kBrown.topLeft(), QSizeF(0, 0)));
    QVERIFY(Access::ocrLogic(l.w)->selectionRects(Access::selectionRect(l.w), 0).isEmpty());
    QVERIFY(!Access::selecting(l.w));
    QCOMPARE(l.host->presses, QList<Qt::MouseButton>{Qt::LeftButton});
    l.f.release(kOffText);
    QCOMPARE(Access::selectionRect(l.w), QRectF(kBrown.topLeft(), QSizeF(0, 0)));
}

void TestInteraction::escapeLetsGoOfTheSelection_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("layerTakesEscape");
    QTest::newRow("after a drag") << "drag" << true;
    QTest::newRow("during a drag") << "held" << true;
    QTest::newRow("after a double click") << "double" << true;
    QTest::newRow("after select all") << "all" << true;
    // With nothing selected the key stays the host's.
    QTest::newRow("nothing selected") << "click" << false;
    QTest::newRow("a drag between the lines") << "between" << false;
}

void TestInteraction::escapeLetsGoOfTheSelection()
{
    QFETCH(QString, gesture);
    QFETCH(bool, layerTakesEscape);
    Layer l;
    QVERIFY(attachThreeLines(l));
    // The host has an Escape of its own, as viewers do (leave full screen).
    auto* hostEscape = new QAction(l.host);
    hostEscape->setShortcut(QKeySequence(Qt::Key_Escape));
    l.host->addAction(hostEscape);
    QSignalSpy hostEscapes(hostEscape, &QAction::triggered);
    l.host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(l.host));

    if (gesture == QLatin1String("drag") || gesture == QLatin1String("held")) {
        l.f.press(QPoint(25, 40));
        l.f.pointAt(QPoint(150, 90));
        if (gesture == QLatin1String("drag"))
            l.f.release(QPoint(150, 90));
    } else if (gesture == QLatin1String("double")) {
        l.f.doubleClick(kOnBrown);
    } else if (gesture == QLatin1String("all")) {
        l.f.click(kOnBrown);
        QTest::keyClick(l.host, Qt::Key_A, Qt::ControlModifier);
    } else if (gesture == QLatin1String("between")) {
        l.f.press(QPoint(30, 62));
        l.f.pointAt(QPoint(130, 67));
        l.f.release(QPoint(130, 67));
    } else {
        l.f.click(kOnBrown);
    }
    // A press on the text gives the layer the keyboard.
    QVERIFY(l.w.hasFocus());
    const bool selected = !l.f.layer->getSelectedText().isEmpty();
    QCOMPARE(selected, layerTakesEscape);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    QCOMPARE(hostEscapes.size(), layerTakesEscape ? 0 : 1);
    QVERIFY(Access::ocrLogic(l.w)->selectionRects(Access::selectionRect(l.w), 0).isEmpty());
    QCOMPARE(l.w.getSelectedText(), QString());
    QVERIFY(!Access::selecting(l.w));
    if (gesture == QLatin1String("held")) {
        // The drag is over: moving on and letting go selects nothing.
        l.f.pointAt(QPoint(200, 120));
        l.f.release(QPoint(200, 120));
        QCOMPARE(l.w.getSelectedText(), QString());
    }
    // The second Escape finds nothing to let go of and goes to the host.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(hostEscapes.size(), layerTakesEscape ? 1 : 2);
}

void TestInteraction::buttonClickTogglesTextModeOnce()
{
    Layer l;
    QVERIFY(attachThreeLines(l));
    QSignalSpy textMode(&l.w, &OcrTextLayerWidget::textMode);

    const QStringList expectedItems = {QStringLiteral("textmode_on"), QStringLiteral("textmode_off")};
    for (int i = 0; i < expectedItems.size(); ++i) {
        const bool before = Access::textModeOn(l.w);
        l.f.press(kOnButton);
        QVERIFY(Access::ocrBtnPressed(l.w));
        QTest::mouseRelease(&l.w, Qt::LeftButton, Qt::NoModifier, kOnButton);
        QCOMPARE(textMode.count(), i + 1);
        QVERIFY(!Access::ocrBtnPressed(l.w));
        // The toggle is queued: it waits for the event loop.
        QCOMPARE(Access::textModeOn(l.w), before);
        QCOMPARE(l.f.reportsWith(QStringLiteral("click")).size(), i);
        QCoreApplication::processEvents();
        QCOMPARE(Access::textModeOn(l.w), !before);
        const QList<QVariantMap> clicks = l.f.reportsWith(QStringLiteral("click"));
        QCOMPARE(clicks.size(), i + 1);
        QCOMPARE(clicks.last().value(QStringLiteral("item")).toString(), expectedItems.at(i));
    }
    QCOMPARE(textMode.count(), 2);
    QVERIFY(l.host->presses.isEmpty());
}

void TestInteraction::buttonDragMovesItUntilTheNextReset()
{
    Layer l;
    QVERIFY(attachThreeLines(l));
    QSignalSpy textMode(&l.w, &OcrTextLayerWidget::textMode);
    const int reportsBefore = l.f.reports->count();
    const QRect start = Access::ocrBtnRect(l.w);
    QCOMPARE(start.topLeft(), QPoint(0, 0));

    l.f.press(kOnButton);
    l.f.pointAt(kOnButton + QPoint(30, 20));
    QCOMPARE(Access::ocrBtnRect(l.w), start.translated(30, 20));
    QVERIFY(Access::ocrBtnDragged(l.w));
    l.f.release(kOnButton + QPoint(30, 20));
    QCoreApplication::processEvents();

    QCOMPARE(Access::ocrBtnRect(l.w), start.translated(30, 20));
    QCOMPARE(textMode.count(), 0);
    QVERIFY(!Access::textModeOn(l.w));
    QCOMPARE(l.f.reports->count(), reportsBefore);
    QVERIFY(!Access::ocrBtnDragged(l.w));
    QVERIFY(Access::ocrBtnMoved(l.w));

    // The host's placement no longer moves a button the user has placed...
    const QPoint layerPos = l.w.pos();
    l.w.updatePos(layerPos, layerPos + QPoint(5, 5));
    QCOMPARE(Access::ocrBtnRect(l.w), start.translated(30, 20));

    // ...until the layer is reset by detach and attached again (the same
    // picture: its result is taken over at once).
    const QString path = Access::attachedPath(l.w);
    l.w.detach();
    l.w.attach(l.f.host.get(), path, layerPos);
    QVERIFY(Access::resultReady(l.w));
    QVERIFY(!Access::ocrBtnMoved(l.w));
    l.w.updatePos(layerPos, layerPos + QPoint(5, 5));
    QCOMPARE(Access::ocrBtnRect(l.w), start.translated(5, 5));
}

void TestInteraction::cursorShapes()
{
    // Cleared when the test ends, after the recognition's process has read
    // its environment.
    const auto clearDelay = qScopeGuard([] { qunsetenv("FAKE_TESSERACT_DELAY"); });
    Layer l;
    QVERIFY(l.f.exposed);
    const QList<testsupport::DrawnWord> words = layertest::threeLineWords();
    const QSize size = layertest::threeLineSize();
    QVERIFY(l.f.prepareResult(testsupport::tsvForWords(words, size)));
    qputenv("FAKE_TESSERACT_DELAY", "1");
    const QString path = l.f.savePicture(layertest::drawWords(words, size));
    const int reportsBefore = l.f.reports->count();
    l.w.attach(l.f.host.get(), path, QPoint(20, 10));

    // While the recognition runs the layer leaves the cursor alone.
    QVERIFY(l.w.isVisible());
    QVERIFY(!Access::resultReady(l.w));
    for (const QPoint& p : {kOnButton, kOnBrown, kOffText}) {
        l.f.pointAt(p);
        QVERIFY(!l.w.testAttribute(Qt::WA_SetCursor));
    }

    QVERIFY(l.f.waitForResult(reportsBefore));
    QVERIFY(Access::resultReady(l.w));
    const QList<QPair<QPoint, Qt::CursorShape>> expected = {
        {kOnButton, Qt::PointingHandCursor},
        {kOnBrown, Qt::IBeamCursor},
        {kBetweenWords, Qt::IBeamCursor}, // inside the paragraph
        {kOffText, Qt::OpenHandCursor},
        {kOnButton, Qt::PointingHandCursor},
    };
    for (const auto& e : expected) {
        l.f.pointAt(e.first);
        QVERIFY(l.w.testAttribute(Qt::WA_SetCursor));
        QCOMPARE(l.w.cursor().shape(), e.second);
    }
}

void TestInteraction::buttonAreaOfASmallLayer_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("paragraph");
    QTest::addColumn<bool>("buttonPressed");
    QTest::addColumn<bool>("selecting");
    QTest::addColumn<int>("hostPresses");
    // 100 x 200 is exactly the threshold area: the button is drawn but does
    // not react, so a press on it is a press on whatever lies below.
    QTest::newRow("at the threshold, text below") << QSize(100, 200) << QRect(0, 0, 60, 60) << false
                                                  << true << 0;
    QTest::newRow("at the threshold, nothing below") << QSize(100, 200) << QRect(40, 120, 40, 20)
                                                     << false << false << 1;
    QTest::newRow("one row above the threshold") << QSize(100, 201) << QRect(0, 0, 60, 60) << true
                                                 << false << 0;
}

void TestInteraction::buttonAreaOfASmallLayer()
{
    QFETCH(QSize, size);
    QFETCH(QRect, paragraph);
    QFETCH(bool, buttonPressed);
    QFETCH(bool, selecting);
    QFETCH(int, hostPresses);
    Layer l;
    QVERIFY(l.f.exposed);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QVERIFY(l.f.attach(picture, layertest::tsvForParagraphs({paragraph}, size)));
    QCOMPARE(l.w.size(), size);

    l.f.press(kOnButton);
    QCOMPARE(Access::ocrBtnPressed(l.w), buttonPressed);
    QCOMPARE(Access::selecting(l.w), selecting);
    QCOMPARE(l.host->presses.size(), hostPresses);

    QSignalSpy textMode(&l.w, &OcrTextLayerWidget::textMode);
    l.f.release(kOnButton);
    QCOMPARE(textMode.count(), buttonPressed ? 1 : 0);
}

void TestInteraction::realPictureWordAndParagraph()
{
    RecordingHost* host = new RecordingHost;
    LayerFixture f(testsupport::realTesseract(), host);
    QVERIFY(f.exposed);
    QList<testsupport::DrawnWord> drawn;
    const QImage picture = testsupport::drawTextPicture(
        {QStringLiteral("Selectable words on a page"), QStringLiteral("drawn for recognition")},
        testsupport::testFont(QStringLiteral("Liberation Sans"), 36), &drawn);
    QVERIFY(f.attach(picture));
    OcrTextLayerWidget& w = *f.layer;
    QVERIFY(Access::resultReady(w));

    const testsupport::DrawnWord& target = drawn.at(1); // "words"
    HeldClickWindow window(w);
    f.doubleClick(target.box.center());
    const QRectF word = Access::selectionRect(w);
    QCOMPARE(Access::selectType(w), 2);
    QVERIFY2(word.contains(QPointF(target.box.center())), "the selected word is not under the pointer");
    // The recognised box is the drawn word's, give or take a few pixels.
    const QRectF ink(target.box);
    const QRectF common = word.intersected(ink);
    QVERIFY2(common.width() * common.height() > 0.6 * qMax(word.width() * word.height(),
                                                           ink.width() * ink.height()),
             "the selected box is not the drawn word's");
    // Without the space that separates it from the next word.
    QCOMPARE(w.getSelectedText(), target.text);

    f.click(target.box.center());
    window.release();
    QTRY_COMPARE_WITH_TIMEOUT(Access::selectType(w), 3, 2000);
    const QRectF paragraph = Access::selectionRect(w);
    QVERIFY(paragraph.contains(word));
    QVERIFY(host->presses.isEmpty());
}

QTEST_MAIN(TestInteraction)
#include "tst_interaction.moc"
