// The debug tool bar: its controls and signals, what each control does to
// the text layer it belongs to, its visibility and where it is placed; and
// the debug module, whose layer is built with it.
#include "debuglayer.h"

#include "debug/dbgresultpanel.h"
#include "debug/dbgtoolbar.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLibrary>
#include <QMetaMethod>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpacerItem>
#include <QSplitter>
#include <QTextBrowser>
#include <QtTest>

using namespace lumaread;

using namespace debuglayer;

namespace {

// Searches the bar's descendants and returns the first control of type T whose caption equals the
// text exactly, or null when none does. The tests use the result without checking it, so a caption
// changed in the bar has to be changed here as well.
template<typename T>
T* control(DbgToolBar* bar, const QString& text)
{
    for (T* c : bar->findChildren<T*>()) {
        if (c->text() == text)
            return c;
    }
    return nullptr;
}

QCheckBox* box(DbgToolBar* bar, const QString& text)
{
    return control<QCheckBox>(bar, text);
}

QPushButton* button(DbgToolBar* bar, const QString& text)
{
    return control<QPushButton>(bar, text);
}

// The layer painted over an opaque grey, without its children.
QImage render(OcrTextLayerWidget& w)
{
    // A new QImage holds undefined pixels, so it is filled before painting. The fill is opaque,
    // which lets a test read an alpha below 255 as something the layer erased.
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 200, 200));
    // The empty flags replace the default ones, which would draw the window background and the
    // child widgets too. What remains is the layer's own painting over the grey.
    w.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Accepts a nearly pure, fully opaque red. The grey 200 background fails on all three colour
// tests: its red is not above 200, and its green and blue are not below 60.
bool isRed(QRgb p)
{
    return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60 && qAlpha(p) == 255;
}

// A point inside the paragraph of twoLines() but on no word's outline,
// and one outside it; both away from the OCR button and the debug frame.
const QPoint kInsideParagraph(105, 70);
const QPoint kOutsideParagraph(300, 200);

// The module folder's layer, built by the module's own entry.
QWidget* moduleLayer(const QString& dir)
{
    // The name has no suffix, because QLibrary tries the platform's own prefixes and suffixes. The
    // local object may go out of scope, since its destructor does not unload the library.
    QLibrary library(dir + QStringLiteral("/lumaread_sdk"));
    // Never unloaded: the layer's code lives there.
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    using Entry = QWidget* (*)();
    // resolve() loads the library on demand and gives null both when loading fails and when the
    // symbol is missing. Either way the caller gets a null layer to check for.
    auto entry = reinterpret_cast<Entry>(library.resolve("entryObject"));
    return entry ? entry() : nullptr;
}

// Counts by class name instead of by type. A typed search compares metaobject addresses, and a bar
// built inside a loaded module can have a metaobject other than the one linked into this test. The
// bar is a window, yet still a direct child object of its layer, so searching one level is enough.
int toolBarsOf(QWidget* layer)
{
    int n = 0;
    for (QDialog* d : layer->findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly))
        n += QByteArray(d->metaObject()->className()) == "DbgToolBar";
    return n;
}

// The bar is asked for height 30. Once shown, its layout holds it at its
// minimum height when that is more (the controls need more than 30 pixels
// with the default margins).
int placedHeight(DbgToolBar* bar)
{
    // With a minimum height of 42, for example, a visible bar is expected to be 42 high and a
    // hidden one 30, as the layout has not yet enforced its minimum.
    return bar->isVisible() ? qMax(30, bar->minimumHeight()) : 30;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds a slot from the one of
// the same name ending in _data, once per row. No layer is passed from one test to another, but
// the clipboard is shared by the whole process.
class TestDbgToolBar : public QObject
{
    Q_OBJECT

private slots:
    void controlsInOrder();
    void signalsInOrder();
    void initialStateKept();
    void slider_data();
    void slider();
    void paragraphMode();
    void wordFrame();
    void compositionMode_data();
    void compositionMode();
    void debugMode();
    void topWindow();
    void copyButtons();
    void panelShow();
    void placement();
    void placementInScrollArea_data();
    void placementInScrollArea();
    void onlyWithTheSwitch();
    void debugModule();
};

// Checks the window properties first, then turns each layout item into a short string, so that one
// list comparison covers order, type, caption and spacing together.
void TestDbgToolBar::controlsInOrder()
{
    DebugLayer fx;
    DbgToolBar* bar = Access::dbgToolBar(fx.layer());
    QVERIFY(bar);
    QCOMPARE(bar->parentWidget(), &fx.layer());
    // The layer is the bar's parent and so owns it, while the bar is still a top-level window.
    // That is why the placement tests compare its position in global coordinates.
    QVERIFY(bar->isWindow());
    QCOMPARE(bar->windowType(), Qt::Dialog);
    QVERIFY(bar->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(bar->focusPolicy(), Qt::NoFocus);
    QCOMPARE(bar->styleSheet(),
             QStringLiteral(".DbgToolBar{background-color:green;border:2px solid #a5a5a5;}"));
    // The class name has to stay free of a namespace: the style sheet's .DbgToolBar selector
    // matches the exact class name, and toolBarsOf() compares against it as well.
    QCOMPARE(bar->metaObject()->className(), "DbgToolBar");

    auto* layout = qobject_cast<QHBoxLayout*>(bar->layout());
    QVERIFY(layout);
    QStringList items;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QSpacerItem* spacer = item->spacerItem()) {
            // A stretch and a fixed gap are both spacer items. The expand flag in the horizontal
            // policy tells them apart, and only the fixed gap has a width worth recording.
            if (spacer->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag)
                items << QStringLiteral("stretch");
            else
                items << QStringLiteral("space %1").arg(spacer->sizeHint().width());
        } else if (QWidget* c = item->widget()) {
            QString text;
            if (auto* b = qobject_cast<QAbstractButton*>(c))
                text = b->text();
            else if (auto* l = qobject_cast<QLabel*>(c))
                text = l->text();
            else if (auto* combo = qobject_cast<QComboBox*>(c))
                text = QString::number(combo->count());
            // A control without a caption, such as the slider, would leave a trailing blank, which
            // trimmed() removes: "QSlider " becomes "QSlider". For the combo box the number of
            // entries stands in for the caption.
            items << QStringLiteral("%1 %2").arg(c->metaObject()->className(), text).trimmed();
        }
    }
    QCOMPARE(items, (QStringList{"QSlider", "QLabel 1", "space 50", "QCheckBox Debug Mode",
                                 "QCheckBox Paragraph Mode", "space 50", "QCheckBox Word Frame",
                                 "QCheckBox Top Window", "stretch", "QPushButton Copy",
                                 "QPushButton Copy All", "QComboBox 35"}));

    auto* slider = bar->findChild<QSlider*>();
    QCOMPARE(slider->minimum(), 1);
    QCOMPARE(slider->maximum(), 100);
    QCOMPARE(slider->toolTip(), QStringLiteral("最小置信度"));
    QCOMPARE(slider->tickPosition(), QSlider::TicksBothSides);
    QCOMPARE(slider->tickInterval(), 10);
    QCOMPARE(slider->orientation(), Qt::Horizontal);
    QCOMPARE(slider->singleStep(), 1);
    QCOMPARE(slider->minimumWidth(), 50);
    QCOMPARE(slider->maximumWidth(), 50);
    auto* label = bar->findChild<QLabel*>();
    QCOMPARE(label->minimumWidth(), 50);
    QCOMPARE(label->maximumWidth(), 50);

    auto* combo = bar->findChild<QComboBox*>();
    // Each entry's text is its own index, so the number on screen is also the mode value that the
    // layer receives.
    for (int i = 0; i < combo->count(); ++i)
        QCOMPARE(combo->itemText(i), QString::number(i));

    QVERIFY(!box(bar, QStringLiteral("Debug Mode"))->isChecked());
    QVERIFY(box(bar, QStringLiteral("Paragraph Mode"))->isChecked());
    QVERIFY(!box(bar, QStringLiteral("Word Frame"))->isChecked());
    QVERIFY(!box(bar, QStringLiteral("Top Window"))->isChecked());
}

void TestDbgToolBar::signalsInOrder()
{
    // Starts at methodOffset() to leave out what QDialog and its bases declare. The meta-object
    // compiler lists signals before slots, each in declaration order, so moving a declaration in
    // the header changes this list.
    const QMetaObject& mo = DbgToolBar::staticMetaObject;
    QStringList methods;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        const QString kind = m.methodType() == QMetaMethod::Signal ? QStringLiteral("signal")
                                                                   : QStringLiteral("slot");
        methods << kind + QLatin1Char(' ') + QString::fromLatin1(m.methodSignature());
    }
    QCOMPARE(methods, (QStringList{"signal sig_confChanged(int)",
                                   "signal sig_stayOnTopHitChanged(int)",
                                   "signal sig_dbgModeChanged(bool)", "signal sig_copy()",
                                   "signal sig_copyAll()", "signal sig_wordFrameStateChanged(int)",
                                   "signal sig_paragraphFrameStateChanged(int)",
                                   "signal sig_compositionModeChanged(int)",
                                   "slot _onConfChanged(int)"}));
    QCOMPARE(mo.method(mo.indexOfSlot("_onConfChanged(int)")).access(), QMetaMethod::Private);
}

void TestDbgToolBar::initialStateKept()
{
    // The controls signal while they are built, before the layer listens.
    DebugLayer fx;
    OcrTextLayerWidget& w = fx.layer();
    DbgToolBar* bar = Access::dbgToolBar(w);
    QVERIFY(box(bar, QStringLiteral("Paragraph Mode"))->isChecked());
    // The ticked box and the layer's flag disagree on purpose here, and so do the slider at 1 and
    // the confidence at 0. The layer keeps its own starting values until a control changes.
    QVERIFY(!Access::paragraphFrame(w));
    QCOMPARE(bar->findChild<QSlider*>()->value(), 1);
    QCOMPARE(bar->findChild<QLabel*>()->text(), QStringLiteral("1"));
    QCOMPARE(Access::minConf(w), 0);
    QCOMPARE(bar->findChild<QComboBox*>()->currentIndex(), 0);
    QCOMPARE(Access::compositionMode(w), 0);
    QVERIFY(!Access::wordFrame(w));
    QVERIFY(Access::dbgMode(w));
    QVERIFY(!Access::dbgPanelShow(w));

    // And nothing in a recognition changes that.
    QVERIFY(fx.attach(twoLines()));
    QVERIFY(!Access::paragraphFrame(w));
    const QImage image = render(w);
    // With the paragraph frame on, the area outside the paragraph would be darker than the inside.
    // Equal colours show that it stayed off after recognition too.
    QCOMPARE(QColor(image.pixel(kOutsideParagraph)), QColor(image.pixel(kInsideParagraph)));
}

void TestDbgToolBar::slider_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("40") << 40 << 40;
    QTest::newRow("top") << 100 << 100;
    // QSlider clamps the value to its maximum, so 150 arrives as 100 in the label, the signal and
    // the layer alike.
    QTest::newRow("beyond the range") << 150 << 100;
}

void TestDbgToolBar::slider()
{
    QFETCH(int, value);
    QFETCH(int, expected);
    DebugLayer fx;
    QVERIFY(fx.attach(twoLines()));
    OcrTextLayerWidget& w = fx.layer();
    DbgToolBar* bar = Access::dbgToolBar(w);
    // Set straight on the layer, so that there are outlines in the picture to compare. Without
    // them the two renderings would match whatever the confidence did to the words.
    Access::wordFrame(w) = true;
    const QImage before = render(w);
    QSignalSpy confChanged(bar, &DbgToolBar::sig_confChanged);

    bar->findChild<QSlider*>()->setValue(value);
    QCOMPARE(bar->findChild<QLabel*>()->text(), QString::number(expected));
    QCOMPARE(Access::minConf(w), expected);
    // One setValue() gives one signal, also when the value is clamped: from 1 to 150 the slider
    // makes a single change, to 100.
    QCOMPARE(confChanged.count(), 1);
    QCOMPARE(confChanged.at(0).at(0).toInt(), expected);
    // The confidence only keys the rectangle cache: the outlines stay.
    QCOMPARE(render(w), before);
}

void TestDbgToolBar::paragraphMode()
{
    DebugLayer fx;
    QVERIFY(fx.attach(twoLines()));
    OcrTextLayerWidget& w = fx.layer();
    QCheckBox* paragraph = box(Access::dbgToolBar(w), QStringLiteral("Paragraph Mode"));
    const QImage plain = render(w);

    // The box starts ticked while the layer's flag is off, so ticking it at once would change
    // nothing and send no signal. It has to be cleared first for the next step to reach the layer.
    paragraph->setChecked(false);
    QVERIFY(!Access::paragraphFrame(w));
    paragraph->setChecked(true);
    QVERIFY(Access::paragraphFrame(w));

    const QImage tinted = render(w);
    const QColor outside = tinted.pixelColor(kOutsideParagraph);
    // The paragraph is marked by darkening what lies around it. The outside point therefore loses
    // lightness, while the inside point keeps its exact colour.
    QVERIFY2(outside.lightness() < plain.pixelColor(kOutsideParagraph).lightness(),
             qPrintable(outside.name()));
    QCOMPARE(tinted.pixelColor(kInsideParagraph), plain.pixelColor(kInsideParagraph));

    paragraph->setChecked(false);
    QVERIFY(!Access::paragraphFrame(w));
    QCOMPARE(render(w), plain);
}

void TestDbgToolBar::wordFrame()
{
    DebugLayer fx;
    QVERIFY(fx.attach(twoLines()));
    OcrTextLayerWidget& w = fx.layer();
    const QImage plain = render(w);
    // The probe is halfway along the edge, as x runs from 20 to 100. Checking it before the box is
    // ticked proves that the red found later comes from the word frame.
    QVERIFY(!isRed(plain.pixel(60, 30)));

    box(Access::dbgToolBar(w), QStringLiteral("Word Frame"))->setChecked(true);
    QVERIFY(Access::wordFrame(w));
    // The top edge of "alpha" (20, 30, 80, 30).
    QVERIFY(isRed(render(w).pixel(60, 30)));
    box(Access::dbgToolBar(w), QStringLiteral("Word Frame"))->setChecked(false);
    QVERIFY(!Access::wordFrame(w));
    QCOMPARE(render(w), plain);
}

void TestDbgToolBar::compositionMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("0 SourceOver") << 0 << false;
    // The combo index is used as a QPainter composition mode, in which 2 is Clear. It writes
    // transparent pixels, so the selection punches a hole into the grey.
    QTest::newRow("2 Clear") << 2 << true;
}

void TestDbgToolBar::compositionMode()
{
    QFETCH(int, mode);
    QFETCH(bool, cleared);
    DebugLayer fx;
    QVERIFY(fx.attach(twoLines()));
    OcrTextLayerWidget& w = fx.layer();
    QComboBox* combo = Access::dbgToolBar(w)->findChild<QComboBox*>();
    // Leave 0 first, so that choosing it is a change too.
    combo->setCurrentIndex(5);
    combo->setCurrentIndex(mode);
    QCOMPARE(Access::compositionMode(w), mode);

    // The first line, (20, 30) to (180, 60).
    fx.select(QRectF(15, 35, 200, 20));
    const QImage image = render(w);
    const QRgb inSelection = image.pixel(60, 45);
    if (cleared) {
        QCOMPARE(qAlpha(inSelection), 0);
        // Row 55 is just below the dragged rectangle, which spans y from 35 to 55. It is cleared
        // all the same, because the highlight covers the full height of the line down to 60.
        QCOMPARE(qAlpha(image.pixel(170, 55)), 0);
    } else {
        QCOMPARE(qAlpha(inSelection), 255);
        // The grey has equal red and blue, so a lead of more than 20 for blue can only come from
        // the selection colour.
        QVERIFY2(qBlue(inSelection) > qRed(inSelection) + 20, qPrintable(QString::number(inSelection, 16)));
    }
    // Nothing but the selection is touched by the mode.
    for (const QPoint& p : {QPoint(60, 95), QPoint(190, 45), kOutsideParagraph, QPoint(60, 25)}) {
        // The points lie on the second line, right of the first line, far away and just above the
        // first line. The point (190, 45) is inside the dragged rectangle, which reaches x 215,
        // but past the line's end at 180, so it must stay untouched.
        QCOMPARE(qAlpha(image.pixel(p)), 255);
        QVERIFY(qAbs(qBlue(image.pixel(p)) - 200) <= 2);
    }
}

void TestDbgToolBar::debugMode()
{
    DebugLayer fx;
    QVERIFY(fx.attach(twoLines()));
    OcrTextLayerWidget& w = fx.layer();
    DbgToolBar* bar = Access::dbgToolBar(w);
    // Runs the event loop while waiting, so the panel may also appear some time after attach() has
    // returned.
    QTRY_VERIFY(Access::dbgResultPanel(w));
    DbgResultPanel* panel = Access::dbgResultPanel(w);
    // Hidden first, so that finding it visible later shows that ticking the box brought it up.
    panel->hide();
    // Debug mode off, with a selection made meanwhile (no report then).
    Access::dbgMode(w) = false;
    fx.select(QRectF(10, 40, 40, 50));
    QVERIFY(!panel->isVisible());
    // Counted after the selection was made, so the later difference belongs to the box alone.
    const int copies = countReports(fx.reports(), QStringLiteral("copy"));

    const int midY = w.height() / 2;
    const int midX = w.width() / 2;
    QImage image = render(w);
    QVERIFY(!isRed(image.pixel(1, midY)));
    QVERIFY(!isRed(image.pixel(midX, 1)));

    QSignalSpy dbgModeChanged(bar, &DbgToolBar::sig_dbgModeChanged);
    // The box starts unticked although the layer starts in debug mode. With the layer's flag
    // cleared above, ticking the box is a real change on both sides.
    box(bar, QStringLiteral("Debug Mode"))->setChecked(true);
    QCOMPARE(dbgModeChanged.count(), 1);
    QCOMPARE(dbgModeChanged.at(0).at(0), QVariant(true));
    QVERIFY(Access::dbgMode(w));

    // The frame: one red pixel wide, one pixel in from the left and top.
    image = render(w);
    QVERIFY(isRed(image.pixel(1, midY)));
    QVERIFY(isRed(image.pixel(midX, 1)));
    QVERIFY(!isRed(image.pixel(0, midY)));
    QVERIFY(!isRed(image.pixel(2, midY)));
    QVERIFY(!isRed(image.pixel(midX, 0)));
    QVERIFY(!isRed(image.pixel(midX, 2)));
    // On the right and bottom the frame lies in the very last column and row, unlike the left and
    // top, where it is one pixel in.
    QVERIFY(isRed(image.pixel(w.width() - 1, midY)));
    QVERIFY(isRed(image.pixel(midX, w.height() - 1)));

    // And the selection report, with its copy report.
    QVERIFY(panel->isVisible());
    // The splitter's second pane holds the selection report; the index depends on the order in
    // which the panel adds its panes.
    auto* selectionPane = qobject_cast<QTextBrowser*>(panel->findChild<QSplitter*>()->widget(1));
    // The report quotes the rectangle as it was dragged while debug mode was off, so the layer
    // must have kept that selection.
    QVERIFY(selectionPane->toPlainText().contains(
        QStringLiteral("x: 10, y: 40, width: 40, height: 50")));
    QCOMPARE(countReports(fx.reports(), QStringLiteral("copy")), copies + 1);

    panel->hide();
    box(bar, QStringLiteral("Debug Mode"))->setChecked(false);
    QVERIFY(!Access::dbgMode(w));
    QVERIFY(!panel->isVisible());
    QVERIFY(!isRed(render(w).pixel(1, midY)));
}

void TestDbgToolBar::topWindow()
{
    DebugLayer fx;
    QVERIFY(fx.attach(twoLines()));
    OcrTextLayerWidget& w = fx.layer();
    DbgToolBar* bar = Access::dbgToolBar(w);
    QCheckBox* top = box(bar, QStringLiteral("Top Window"));
    // Needed as a starting point: the later visibility checks mean something only if the layer was
    // visible before its flags changed.
    QVERIFY(w.isVisible());

    top->setChecked(true);
    QVERIFY(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!bar->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Shown again after the flags hid it, still inside its host.
    QVERIFY(w.isVisible());
    QCOMPARE(w.parentWidget(), &fx.host());

    top->setChecked(false);
    QVERIFY(!w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(w.isVisible());
}

void TestDbgToolBar::copyButtons()
{
    DebugLayer fx;
    QVERIFY(fx.attach(twoLines()));
    OcrTextLayerWidget& w = fx.layer();
    DbgToolBar* bar = Access::dbgToolBar(w);
    // The buttons sit in the bar's own window, which stays hidden until asked for, so it is shown
    // and exposed before any clicks are sent.
    w.setDbgPanelShow(true);
    QVERIFY(QTest::qWaitForWindowExposed(bar));
    QClipboard* clipboard = QGuiApplication::clipboard();

    // The rectangle runs from (15, 85) to (55, 95) and touches just the first word of the second
    // line.
    fx.select(QRectF(15, 85, 40, 10));
    // Written after the selection is made, so that the text found next can only have been put
    // there by the button.
    clipboard->setText(QStringLiteral("before"));
    QTest::mouseClick(button(bar, QStringLiteral("Copy")), Qt::LeftButton);
    QCOMPARE(clipboard->text(QClipboard::Clipboard), QStringLiteral("of"));

    QTest::mouseClick(button(bar, QStringLiteral("Copy All")), Qt::LeftButton);
    // "of" is still selected here, and Copy All ignores that. Words are joined by a blank and
    // lines by a line break.
    QCOMPARE(clipboard->text(QClipboard::Clipboard), QStringLiteral("alpha beta\nof gamma"));

    // An empty selection leaves the clipboard as it was.
    fx.select(QRectF(250, 150, 60, 40));
    QTest::mouseClick(button(bar, QStringLiteral("Copy")), Qt::LeftButton);
    QCOMPARE(clipboard->text(QClipboard::Clipboard), QStringLiteral("alpha beta\nof gamma"));
}

void TestDbgToolBar::panelShow()
{
    DebugLayer fx;
    QVERIFY(fx.attach(twoLines()));
    OcrTextLayerWidget& w = fx.layer();
    DbgToolBar* bar = Access::dbgToolBar(w);
    // Shown with the layer only when wanted.
    QVERIFY(w.isVisible());
    // The layer being visible is not enough; the bar also needs the wish set through
    // setDbgPanelShow().
    QVERIFY(!bar->isVisible());

    w.setDbgPanelShow(true);
    QVERIFY(Access::dbgPanelShow(w));
    QVERIFY(bar->isVisible());
    w.setDbgPanelShow(false);
    QVERIFY(!Access::dbgPanelShow(w));
    QVERIFY(!bar->isVisible());

    // It follows the layer's hide and show.
    w.setDbgPanelShow(true);
    w.detach();
    QVERIFY(!w.isVisible());
    QVERIFY(!bar->isVisible());
    // Hiding the layer takes the bar away but keeps the wish, which is what brings the bar back on
    // the next show.
    QVERIFY(Access::dbgPanelShow(w));
    w.show();
    QVERIFY(bar->isVisible());
    w.setDbgPanelShow(false);
    w.hide();
    w.show();
    QVERIFY(!bar->isVisible());
}

void TestDbgToolBar::placement()
{
    DebugLayer fx;
    // The offset keeps the layer's corner apart from the host's, so a bar placed at the host's
    // corner would be noticed.
    QVERIFY(fx.attach(twoLines(), QPoint(30, 20)));
    OcrTextLayerWidget& w = fx.layer();
    DbgToolBar* bar = Access::dbgToolBar(w);
    // The window system may still move the host while mapping it, so global positions are compared
    // only once it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&fx.host()));

    // Placed on show, though not wanted visible yet.
    QVERIFY(!bar->isVisible());
    QCOMPARE(bar->pos(), w.mapToGlobal(QPoint(0, 0)));
    QCOMPARE(bar->height(), 30);

    w.setDbgPanelShow(true);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->pos(), w.mapToGlobal(QPoint(0, 0)));
    // Taken once the bar is visible and its layout has been applied; the later placements must
    // keep this width.
    const int width = bar->width();

    // On resize.
    w.updatePos(QPoint(60, 45), QPoint(60, 45));
    // Moving the layer leaves the bar behind. This check makes sure of that, so that the match
    // after the resize is the resize's doing.
    QVERIFY(bar->pos() != w.mapToGlobal(QPoint(0, 0)));
    w.resize(350, 200);
    QCOMPARE(bar->pos(), w.mapToGlobal(QPoint(0, 0)));
    QCOMPARE(bar->size(), QSize(width, placedHeight(bar)));

    // On enter.
    fx.host().move(fx.host().pos() + QPoint(40, 25));
    w.move(70, 50);
    QVERIFY(bar->pos() != w.mapToGlobal(QPoint(0, 0)));
    // Sent by hand and handled before sendEvent() returns, so the test does not depend on where
    // the real pointer is.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&w, &enter);
    QCOMPARE(bar->pos(), w.mapToGlobal(QPoint(0, 0)));
    QCOMPARE(bar->size(), QSize(width, placedHeight(bar)));

    // On show.
    w.hide();
    // Moved while hidden, so that show() is what has to bring the bar to the new corner.
    w.move(90, 60);
    w.show();
    QCOMPARE(bar->pos(), w.mapToGlobal(QPoint(0, 0)));
}

void TestDbgToolBar::placementInScrollArea_data()
{
    QTest::addColumn<bool>("nested");
    QTest::newRow("in a scroll area") << false;
    QTest::newRow("in the inner of two") << true;
}

void TestDbgToolBar::placementInScrollArea()
{
    QFETCH(bool, nested);
    QScrollArea outer;
    auto* outerContent = new QWidget;
    outerContent->resize(1400, 1000);
    outer.setWidget(outerContent);
    outer.resize(700, 500);
    outer.move(150, 100);
    QScrollArea* area = &outer;
    if (nested) {
        // Created before the outer area is shown, so it becomes visible along with its parent and
        // needs no show() of its own.
        area = new QScrollArea(outerContent);
        area->setGeometry(80, 60, 500, 400);
    }
    auto* content = new QWidget;
    content->resize(1200, 900);
    area->setWidget(content);
    outer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&outer));

    // Declared after the scroll areas, so it is destroyed before them, while the content widget it
    // was given still exists.
    DebugLayer fx(debugSwitches(), content);
    QVERIFY(fx.attach(twoLines(), QPoint(100, 80)));
    OcrTextLayerWidget& w = fx.layer();
    DbgToolBar* bar = Access::dbgToolBar(w);
    const QPoint areaCorner = area->mapToGlobal(QPoint(0, 0));
    // The two corners must differ, or the next comparison could not tell a bar placed at the area
    // from one placed at the layer. In the nested case the expected corner is that of the inner
    // area, the nearest one around the layer.
    QVERIFY(areaCorner != w.mapToGlobal(QPoint(0, 0)));
    QCOMPARE(bar->pos(), areaCorner);
    QCOMPARE(bar->height(), 30);
    w.setDbgPanelShow(true);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->pos(), areaCorner);

    // Scrolled: the layer moves, the bar stays with the area.
    area->verticalScrollBar()->setValue(60);
    // The Enter event makes the layer place the bar again after the scroll. An unchanged position
    // then shows that the area is the reference, not merely that nothing ran.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&w, &enter);
    QCOMPARE(bar->pos(), areaCorner);
    QCOMPARE(bar->height(), placedHeight(bar));
    outer.move(260, 170);
    w.resize(300, 200);
    // Confirms that the window really moved; otherwise the old position would pass as the new one.
    // The resize before it is what triggers the placement.
    QVERIFY(area->mapToGlobal(QPoint(0, 0)) != areaCorner);
    QCOMPARE(bar->pos(), area->mapToGlobal(QPoint(0, 0)));
}

void TestDbgToolBar::onlyWithTheSwitch()
{
    // Declared first, so it outlives both layers built below.
    testsupport::ModuleDir moduleDir;
    OcrTextLayerWidget plain(nullptr, LayerSwitches());
    QVERIFY(!Access::dbgToolBar(plain));
    QVERIFY(!plain.findChild<DbgToolBar*>());
    QVERIFY(!Access::dbgMode(plain));
    // setDbgPanelShow without a bar only remembers the wish.
    plain.setDbgPanelShow(true);
    QVERIFY(Access::dbgPanelShow(plain));

    OcrTextLayerWidget withBar(nullptr, debugSwitches());
    // The search goes through all descendants, so a second bar created anywhere below the layer
    // would be counted too.
    QCOMPARE(withBar.findChildren<DbgToolBar*>().size(), 1);
    QCOMPARE(withBar.findChild<DbgToolBar*>(), Access::dbgToolBar(withBar));
}

void TestDbgToolBar::debugModule()
{
    QWidget* debugLayer = moduleLayer(testsupport::debugModuleDir());
    QVERIFY(debugLayer);
    QCOMPARE(toolBarsOf(debugLayer), 1);
    QWidget* plainLayer = moduleLayer(testsupport::moduleDir());
    QVERIFY(plainLayer);
    // Both folders hold a library with the same base name. Separate layers, with one bar in the
    // first and none in the second, show that each path ran its own module's code.
    QVERIFY(plainLayer != debugLayer);
    QCOMPARE(toolBarsOf(plainLayer), 0);
    // The layers come without a parent to delete them here, so the test does it; the debug layer
    // takes its bar with it as a child.
    delete debugLayer;
    delete plainLayer;
}

// Supplies main() with the application object that widgets need. The class is declared in a source
// file, so its generated moc code has to be included after it.
QTEST_MAIN(TestDbgToolBar)
#include "tst_dbgtoolbar.moc"
