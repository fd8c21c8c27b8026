// What assistive technology reads of a text layer: its accessible interface
// carries the recognised text (the same as getFullText) and the user's
// selection in it, at any zoom, for a prepared and for a real recognition;
// a user at the picture is told when its text arrives.
#include "tst_interaction_helper.h"

#include <QAccessible>
#include <QtTest>

using layertest::Access;
using layertest::LayerFixture;

namespace {

// Two lines in which "the" comes three times: "the cat and the dog" over
// "the end", the words 40 pixels wide and 10 apart.
QList<testsupport::DrawnWord> repeatedWords()
{
    QList<testsupport::DrawnWord> words;
    const QList<QStringList> lines = {{"the", "cat", "and", "the", "dog"}, {"the", "end"}};
    for (int line = 0; line < lines.size(); ++line) {
        for (int i = 0; i < lines.at(line).size(); ++i) {
            testsupport::DrawnWord word;
            word.text = lines.at(line).at(i);
            word.box = QRect(20 + 50 * i, 36 + 34 * line, 40, 24);
            word.line = line;
            words << word;
        }
    }
    return words;
}
const QSize kRepeatedSize(300, 140);
const QString kRepeatedText = QStringLiteral("the cat and the dog\nthe end");

QAccessibleInterface* accessibleOf(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

// The layer's notice: its last accessible child.
QAccessibleInterface* noticeOf(QWidget* layer)
{
    QAccessibleInterface* iface = accessibleOf(layer);
    QAccessibleInterface* last = iface->child(iface->childCount() - 1);
    return last && last->role() == QAccessible::Notification ? last : nullptr;
}

} // namespace

class TestAccessible : public QObject
{
    Q_OBJECT

private slots:
    void textIsTheFullText_data();
    void textIsTheFullText();
    void selectionIsTheSelectedText_data();
    void selectionIsTheSelectedText();
    void positionsOfTheText();
    void wordsAsScreenReadersCountThem_data();
    void wordsAsScreenReadersCountThem();
    void arrivalToldToTheUserAtThePicture_data();
    void arrivalToldToTheUserAtThePicture();
};

void TestAccessible::textIsTheFullText_data()
{
    QTest::addColumn<QString>("result"); // "prepared", "none" or "real"
    QTest::addColumn<double>("zoom");
    QTest::newRow("prepared") << "prepared" << 1.0;
    QTest::newRow("prepared, at 250 %") << "prepared" << 2.5;
    QTest::newRow("no words") << "none" << 1.0;
    QTest::newRow("real recognition") << "real" << 1.0;
}

void TestAccessible::textIsTheFullText()
{
    QFETCH(QString, result);
    QFETCH(double, zoom);
    const bool real = result == QLatin1String("real");
    LayerFixture f(real ? testsupport::realTesseract() : testsupport::fakeTesseract());
    QVERIFY(f.exposed);
    OcrTextLayerWidget& w = *f.layer;

    // Before any picture: an empty text, not a missing one.
    QAccessibleInterface* iface = accessibleOf(&w);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QAccessibleTextInterface* text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 0);

    if (real) {
        const QImage picture = testsupport::drawTextPicture(
            {QStringLiteral("Words a screen reader"), QStringLiteral("can read aloud")},
            testsupport::testFont(QStringLiteral("Liberation Serif"), 38));
        QVERIFY(f.attach(picture));
    } else {
        const QByteArray tsv = result == QLatin1String("none") ? testsupport::tsvHeader()
                                                                : testsupport::tsvForWords(repeatedWords(), kRepeatedSize);
        QVERIFY(f.attach(layertest::drawWords(repeatedWords(), kRepeatedSize), tsv));
    }
    w.updateScaleRatio(zoom);

    const QString full = w.getFullText();
    if (result == QLatin1String("prepared"))
        QCOMPARE(full, kRepeatedText);
    if (real)
        QVERIFY(full.contains(QStringLiteral("screen reader")));
    QCOMPARE(text->characterCount(), int(full.size()));
    QCOMPARE(text->text(0, text->characterCount()), full);
    QCOMPARE(iface->text(QAccessible::Value), full);
    QVERIFY(!iface->text(QAccessible::Name).isEmpty());
    const QAccessible::State state = iface->state();
    QVERIFY(state.readOnly);
    QVERIFY(state.multiLine);
    QVERIFY(state.selectableText);
    QCOMPARE(text->selectionCount(), 0);
}

void TestAccessible::selectionIsTheSelectedText_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("start"); // -1: only the text is compared
    QTest::addColumn<int>("end");
    // Of the three "the", the one clicked.
    QTest::newRow("double click on the second \"the\"") << "double 190,48" << 12 << 15;
    QTest::newRow("double click on the last \"the\"") << "double 40,82" << 20 << 23;
    QTest::newRow("double click on \"dog\"") << "double 240,48" << 16 << 19;
    QTest::newRow("drag over both lines") << "drag 75,40 100,90" << -1 << -1;
    QTest::newRow("select all") << "all" << 0 << int(kRepeatedText.size());
    QTest::newRow("nothing") << "none" << 0 << 0;
}

void TestAccessible::selectionIsTheSelectedText()
{
    QFETCH(QString, gesture);
    QFETCH(int, start);
    QFETCH(int, end);
    LayerFixture f;
    QVERIFY(f.exposed);
    QVERIFY(f.attach(layertest::drawWords(repeatedWords(), kRepeatedSize),
                     testsupport::tsvForWords(repeatedWords(), kRepeatedSize)));
    OcrTextLayerWidget& w = *f.layer;
    f.host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.host.get()));

    auto point = [](const QString& xy) {
        return QPoint(xy.section(QLatin1Char(','), 0, 0).toInt(), xy.section(QLatin1Char(','), 1, 1).toInt());
    };
    const QStringList steps = gesture.split(QLatin1Char(' '));
    if (steps.first() == QLatin1String("double")) {
        f.doubleClick(point(steps.at(1)));
    } else if (steps.first() == QLatin1String("drag")) {
        f.press(point(steps.at(1)));
        f.pointAt(point(steps.at(2)));
        f.release(point(steps.at(2)));
    } else if (steps.first() == QLatin1String("all")) {
        QTest::keyClick(f.host.get(), Qt::Key_A, Qt::ControlModifier);
    }

    QAccessibleTextInterface* text = accessibleOf(&w)->textInterface();
    const QString selected = w.getSelectedText();
    int from = -1;
    int to = -1;
    text->selection(0, &from, &to);
    if (steps.first() == QLatin1String("drag"))
        QVERIFY2(selected.contains(QLatin1Char('\n')), qPrintable(selected));
    QCOMPARE(text->selectionCount(), selected.isEmpty() ? 0 : 1);
    QCOMPARE(text->text(from, to), selected);
    if (start >= 0) {
        QCOMPARE(from, start);
        QCOMPARE(to, end);
    }
    QCOMPARE(text->cursorPosition(), to);
}

void TestAccessible::positionsOfTheText()
{
    LayerFixture f;
    QVERIFY(f.exposed);
    QVERIFY(f.attach(layertest::drawWords(repeatedWords(), kRepeatedSize),
                     testsupport::tsvForWords(repeatedWords(), kRepeatedSize)));
    OcrTextLayerWidget& w = *f.layer;
    w.updateScaleRatio(2.0);
    QAccessibleTextInterface* text = accessibleOf(&w)->textInterface();

    // "end" lies on the second line, (20, 70, 90, 24) in the picture: at
    // 200 % that is (40, 140, 180, 48) on the layer, on screen wherever the
    // layer is; the word itself is (140, 140, 80, 48). Its characters lie
    // in it one after the other, "e" from its left edge, each as tall as
    // the line and narrower than the word.
    const int end = int(kRepeatedText.indexOf(QStringLiteral("end")));
    const QRect lineOnScreen(w.mapToGlobal(QPoint(40, 140)), QSize(180, 48));
    const QRect wordOnScreen(w.mapToGlobal(QPoint(140, 140)), QSize(80, 48));
    QRect previous;
    for (int k = end; k < end + 3; ++k) {
        const QRect c = text->characterRect(k);
        QVERIFY2(wordOnScreen.adjusted(-1, 0, 1, 0).contains(c), qPrintable(QString::number(k)));
        QVERIFY(c.width() > 0 && c.width() < wordOnScreen.width() / 2);
        QCOMPARE(c.height(), lineOnScreen.height());
        if (previous.isValid())
            QVERIFY(c.left() >= previous.right() - 1);
        else
            QVERIFY(qAbs(c.left() - wordOnScreen.left()) <= 1);
        previous = c;
    }
    // The space before it fills the gap between "the" and "end".
    const QRect space = text->characterRect(end - 1);
    QVERIFY(space.left() >= w.mapToGlobal(QPoint(119, 0)).x() && space.right() <= wordOnScreen.left());
    const int at = text->offsetAtPoint(lineOnScreen.center());
    QVERIFY2(at > int(kRepeatedText.indexOf(QLatin1Char('\n'))) && at < int(kRepeatedText.size()),
             qPrintable(QString::number(at)));
    QCOMPARE(text->offsetAtPoint(w.mapToGlobal(QPoint(280, 260))), -1);
    QCOMPARE(text->characterRect(int(kRepeatedText.size())), QRect());
}

void TestAccessible::wordsAsScreenReadersCountThem_data()
{
    // In "the cat and the dog\nthe end": a word runs to the next one's
    // start, where Ctrl+Right puts the caret; Orca speaks the word passed.
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("at");
    QTest::addColumn<int>("atStart");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("in the first word") << 1 << "the " << 0 << "" << "cat ";
    QTest::newRow("on the space after it") << 3 << "the " << 0 << "" << "cat ";
    QTest::newRow("at a word's start") << 4 << "cat " << 4 << "the " << "and ";
    QTest::newRow("before the line break") << 18 << "dog\n" << 16 << "the " << "the ";
    QTest::newRow("in the last word") << 25 << "end" << 24 << "the " << "";
}

void TestAccessible::wordsAsScreenReadersCountThem()
{
    QFETCH(int, offset);
    QFETCH(QString, at);
    QFETCH(int, atStart);
    QFETCH(QString, before);
    QFETCH(QString, after);
    LayerFixture f;
    QVERIFY(f.exposed);
    QVERIFY(f.attach(layertest::drawWords(repeatedWords(), kRepeatedSize),
                     testsupport::tsvForWords(repeatedWords(), kRepeatedSize)));
    QAccessibleTextInterface* text = accessibleOf(f.layer)->textInterface();
    int start = -1;
    int end = -1;
    QCOMPARE(text->textAtOffset(offset, QAccessible::WordBoundary, &start, &end), at);
    QCOMPARE(start, atStart);
    QCOMPARE(end, atStart + int(at.size()));
    QCOMPARE(text->textBeforeOffset(offset, QAccessible::WordBoundary, &start, &end), before);
    QCOMPARE(text->text(start, end), before);
    QCOMPARE(text->textAfterOffset(offset, QAccessible::WordBoundary, &start, &end), after);
    QCOMPARE(text->text(start, end), after);
    // Lines stay Qt's.
    QCOMPARE(text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end),
             kRepeatedText.section(QLatin1Char('\n'), offset < 20 ? 0 : 1, offset < 20 ? 0 : 1)
                 + (offset < 20 ? QStringLiteral("\n") : QString()));
}

void TestAccessible::arrivalToldToTheUserAtThePicture_data()
{
    QTest::addColumn<QString>("focus"); // "layer", "host" (the widget under it) or "elsewhere"
    QTest::addColumn<bool>("words");
    QTest::addColumn<QString>("name"); // "" when nothing is to be told
    QTest::addColumn<QString>("description");
    QTest::newRow("focused layer") << "layer" << true << "Text found, 2 lines" << "the cat and the dog";
    QTest::newRow("focus on the picture under it") << "host" << true << "Text found, 2 lines"
                                                   << "the cat and the dog";
    QTest::newRow("focus elsewhere") << "elsewhere" << true << "" << "";
    QTest::newRow("focused layer, no words") << "layer" << false << "No text found in the picture" << "";
}

void TestAccessible::arrivalToldToTheUserAtThePicture()
{
    QFETCH(QString, focus);
    QFETCH(bool, words);
    QFETCH(QString, name);
    QFETCH(QString, description);
    LayerFixture f;
    QVERIFY(f.exposed);
    OcrTextLayerWidget& w = *f.layer;
    f.host->setFocusPolicy(Qt::StrongFocus);
    auto* other = new QWidget(f.host.get());
    other->setFocusPolicy(Qt::StrongFocus);
    other->setGeometry(650, 450, 20, 20);
    other->show();
    f.host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.host.get()));

    QVERIFY(f.prepareResult(words ? testsupport::tsvForWords(repeatedWords(), kRepeatedSize)
                                  : testsupport::tsvHeader()));
    const QString path = f.savePicture(layertest::drawWords(repeatedWords(), kRepeatedSize));
    const int reports = f.reports->count();
    w.attach(f.host.get(), path, QPoint(20, 10));
    QWidget* focused = focus == QLatin1String("layer") ? static_cast<QWidget*>(&w)
                       : focus == QLatin1String("host") ? f.host.get()
                                                        : other;
    focused->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), focused);
    QVERIFY(f.waitForResult(reports));

    // The notice, the layer's last accessible child: what a screen reader
    // is shown (the AT-SPI test sees that event, and what Orca speaks).
    QAccessibleInterface* notice = noticeOf(&w);
    QVERIFY(notice);
    QAccessibleInterface* layer = notice->parent();
    QVERIFY(layer);
    QCOMPARE(layer->object(), &w);
    QCOMPARE(layer->indexOfChild(notice), layer->childCount() - 1);
    // Pointing at the text finds the text, not the notice.
    const QPoint onText = w.mapToGlobal(QPoint(60, 48));
    QVERIFY(layer->childAt(onText.x(), onText.y()) != notice);

    if (name.isEmpty()) {
        QTRY_VERIFY(!w.getFullText().isEmpty());
        QCoreApplication::processEvents();
        QVERIFY(notice->state().invisible);
        return;
    }
    QTRY_VERIFY(!notice->state().invisible);
    QCOMPARE(notice->text(QAccessible::Name), name);
    QCOMPARE(notice->text(QAccessible::Description), description);

    if (words) {
        // The text goes with the picture, and the notice with it.
        w.detach();
        QVERIFY(notice->state().invisible);
    }
}

QTEST_MAIN(TestAccessible)
#include "tst_accessible.moc"
