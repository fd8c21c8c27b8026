// The layer read with the keyboard, as a read-only text view: a caret that
// Left/Right move by character, Ctrl+Left/Right by word, Up/Down by line,
// Home/End to the line's ends and Ctrl+Home/End to the text's; Shift with
// any of them selects, and what is selected is what a copy gives and what
// assistive technology is told. The keys are the layer's while it has the
// focus, not the host's; assistive technology moves the caret and the
// selection too; the caret is drawn only once the keyboard is used.
#include "tst_interaction_helper.h"

#include <QAccessible>
#include <QAction>
#include <QtTest>

using layertest::LayerFixture;

namespace {

// "Quick brown fox\njumps over\nlazy dogs": lines start at 0, 16 and 27;
// the text is 36 long.
const QString kText = QStringLiteral("Quick brown fox\njumps over\nlazy dogs");

QAccessibleTextInterface* textOf(QWidget* w)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->textInterface() : nullptr;
}

// Presses keys written as "Shift+Right Ctrl+End ..." on the focused widget.
void press(const QString& keys)
{
    for (const QString& chord : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QKeySequence sequence(chord);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        const int combined = sequence[0].toCombined();
#else
        const int combined = sequence[0];
#endif
        const Qt::Key key = Qt::Key(combined & ~Qt::KeyboardModifierMask);
        const Qt::KeyboardModifiers mods = Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask);
        QTest::keyClick(QApplication::focusWidget(), key, mods);
    }
}

} // namespace

class TestCaret : public QObject
{
    Q_OBJECT

private slots:
    void keysMoveTheCaretAndSelect_data();
    void keysMoveTheCaretAndSelect();
    void assistiveTechnologyMovesCaretAndSelection();
    void caretDrawnOnlyForTheKeyboard();

private:
    bool attachThreeLines(LayerFixture& f);
};

bool TestCaret::attachThreeLines(LayerFixture& f)
{
    const QList<testsupport::DrawnWord> words = layertest::threeLineWords();
    const QSize size(400, 200);
    return f.exposed && f.attach(layertest::drawWords(words, size), testsupport::tsvForWords(words, size));
}

void TestCaret::keysMoveTheCaretAndSelect_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("start"); // the selection, [start, end)
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("copied");

    QTest::newRow("Right") << "Right" << 1 << 0 << 0 << "";
    QTest::newRow("Right, Right, Left") << "Right Right Left" << 1 << 0 << 0 << "";
    QTest::newRow("Left at the start stays") << "Left" << 0 << 0 << 0 << "";
    QTest::newRow("Ctrl+Right: the next word") << "Ctrl+Right" << 6 << 0 << 0 << "";
    QTest::newRow("Ctrl+Right twice") << "Ctrl+Right Ctrl+Right" << 12 << 0 << 0 << "";
    QTest::newRow("Ctrl+Right over a line's end") << "Ctrl+Right Ctrl+Right Ctrl+Right" << 16 << 0 << 0 << "";
    QTest::newRow("End, Ctrl+Left: the last word") << "End Ctrl+Left" << 12 << 0 << 0 << "";
    QTest::newRow("Down: the next line") << "Down" << 16 << 0 << 0 << "";
    QTest::newRow("Down twice") << "Down Down" << 27 << 0 << 0 << "";
    QTest::newRow("Up on the first line: its start") << "Right Up" << 0 << 0 << 0 << "";
    QTest::newRow("Down on the last line: the end") << "Down Down Down" << 36 << 0 << 0 << "";
    QTest::newRow("End") << "Right End" << 15 << 0 << 0 << "";
    QTest::newRow("Down, End") << "Down End" << 26 << 0 << 0 << "";
    QTest::newRow("Down, End, Home") << "Down End Home" << 16 << 0 << 0 << "";
    QTest::newRow("Ctrl+End") << "Ctrl+End" << 36 << 0 << 0 << "";
    QTest::newRow("Ctrl+End, Ctrl+Home") << "Ctrl+End Ctrl+Home" << 0 << 0 << 0 << "";

    QTest::newRow("Shift+Right three times") << "Shift+Right Shift+Right Shift+Right" << 3 << 0 << 3 << "Qui";
    QTest::newRow("Right, then Shift+Right three times")
        << "Right Shift+Right Shift+Right Shift+Right" << 4 << 1 << 4 << "uic";
    QTest::newRow("Shift+Ctrl+Right: a word, handed out without its space")
        << "Shift+Ctrl+Right" << 6 << 0 << 6 << "Quick";
    QTest::newRow("Shift+End") << "Shift+End" << 15 << 0 << 15 << "Quick brown fox";
    QTest::newRow("Shift+Down") << "Right Shift+Down" << 17 << 1 << 17 << "uick brown fox\nj";
    QTest::newRow("Shift+Left from the end, backwards")
        << "End Shift+Left Shift+Left" << 13 << 13 << 15 << "ox";
    QTest::newRow("Shift+Right, Shift+Left: nothing") << "Shift+Right Shift+Left" << 0 << 0 << 0 << "";
    QTest::newRow("Left over a selection: its start") << "Right Shift+Right Shift+Right Left" << 1 << 0 << 0 << "";
    QTest::newRow("Right over a selection: its end") << "Shift+Right Shift+Right Right" << 2 << 0 << 0 << "";
    QTest::newRow("Escape lets go, the caret stays") << "Shift+Right Shift+Right Escape" << 2 << 0 << 0 << "";
    QTest::newRow("Ctrl+A, then Shift+Left") << "Ctrl+A Shift+Left" << 35 << 0 << 35
                                             << "Quick brown fox\njumps over\nlazy dog";
    QTest::newRow("Ctrl+A, then Right: the end") << "Ctrl+A Right" << 36 << 0 << 0 << "";
}

void TestCaret::keysMoveTheCaretAndSelect()
{
    QFETCH(QString, keys);
    QFETCH(int, caret);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, copied);
    LayerFixture f;
    QVERIFY(attachThreeLines(f));
    OcrTextLayerWidget& w = *f.layer;
    QCOMPARE(w.getFullText(), kText);
    // The host steps through its pictures with Left and Right, as viewers
    // do: while the layer has the focus the keys are the layer's.
    auto* previous = new QAction(f.host.get());
    previous->setShortcuts({QKeySequence(Qt::Key_Left), QKeySequence(Qt::Key_Up), QKeySequence(Qt::Key_Home)});
    auto* next = new QAction(f.host.get());
    next->setShortcuts({QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_Down), QKeySequence(Qt::Key_End)});
    f.host->addAction(previous);
    f.host->addAction(next);
    QSignalSpy hostKeys(next, &QAction::triggered);
    QSignalSpy hostKeysBack(previous, &QAction::triggered);
    f.host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.host.get()));
    w.setFocus(Qt::TabFocusReason);
    QVERIFY(w.hasFocus());

    press(keys);

    QAccessibleTextInterface* text = textOf(&w);
    QVERIFY(text);
    QCOMPARE(text->cursorPosition(), caret);
    int from = -1;
    int to = -1;
    text->selection(0, &from, &to);
    QCOMPARE(from, start);
    QCOMPARE(to, end);
    QCOMPARE(text->selectionCount(), end > start ? 1 : 0);
    QCOMPARE(text->text(from, to), kText.mid(start, end - start));
    QCOMPARE(w.getSelectedText(), copied);
    QCOMPARE(hostKeys.size() + hostKeysBack.size(), 0);
    QCOMPARE(w.getFullText(), kText);
}

void TestCaret::assistiveTechnologyMovesCaretAndSelection()
{
    LayerFixture f;
    QVERIFY(attachThreeLines(f));
    OcrTextLayerWidget& w = *f.layer;
    QAccessibleTextInterface* text = textOf(&w);
    QVERIFY(text);

    text->setCursorPosition(6);
    QCOMPARE(text->cursorPosition(), 6);
    QCOMPARE(text->selectionCount(), 0);

    text->setSelection(0, 2, 7);
    int from = -1;
    int to = -1;
    text->selection(0, &from, &to);
    QCOMPARE(from, 2);
    QCOMPARE(to, 7);
    QCOMPARE(w.getSelectedText(), QStringLiteral("ick b"));

    // One selection at most: a second replaces the first.
    text->addSelection(16, 21);
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &from, &to);
    QCOMPARE(from, 16);
    QCOMPARE(to, 21);
    QCOMPARE(w.getSelectedText(), QStringLiteral("jumps"));
    // The copy report names no gesture for it.
    w.getSelectedText();
    QCOMPARE(f.reports->last().at(1).toMap().value(QStringLiteral("select_type")).toString(), QStringLiteral("other"));

    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
    QCOMPARE(w.getSelectedText(), QString());

    // Out of range: the ends of the text.
    text->setCursorPosition(500);
    QCOMPARE(text->cursorPosition(), int(kText.size()));
    text->setCursorPosition(-3);
    QCOMPARE(text->cursorPosition(), 0);

    // A new picture: the caret goes back to its start.
    text->setCursorPosition(9);
    QVERIFY(attachThreeLines(f));
    QCOMPARE(text->cursorPosition(), 0);
}

void TestCaret::caretDrawnOnlyForTheKeyboard()
{
    LayerFixture f;
    QVERIFY(attachThreeLines(f));
    OcrTextLayerWidget& w = *f.layer;
    f.host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.host.get()));
    // The caret stands at the left edge of "Quick", (20, 36, ..., 24) in
    // the picture: a blue bar where the picture is white.
    const QPoint atCaret(20, 48);
    auto blueAtCaret = [&] {
        const QImage shot = w.grab().toImage();
        for (int x = atCaret.x() - 2; x <= atCaret.x() + 2; ++x) {
            const QColor c = shot.pixelColor(x, atCaret.y());
            if (c.blue() > 200 && c.red() < 60)
                return true;
        }
        return false;
    };
    w.setFocus(Qt::MouseFocusReason);
    QVERIFY(w.hasFocus());
    QVERIFY(!blueAtCaret());
    press(QStringLiteral("Right Left"));
    QVERIFY(blueAtCaret());
    w.clearFocus();
    QVERIFY(!blueAtCaret());
    w.setFocus(Qt::TabFocusReason);
    QVERIFY(blueAtCaret());
}

QTEST_MAIN(TestCaret)
#include "tst_caret.moc"
