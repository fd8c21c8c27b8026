// The viewer in a real X window (an Xvfb server the test starts itself):
// open a drawn picture, drag across a line, and the primary selection holds
// the line; Ctrl+C, and the clipboard holds it; at 200 % the selection still
// covers the same words and the OCR button stays in view; a selection is
// seen on a light and on a dark picture; a phone photo (EXIF orientation 6)
// is shown upright and a word dragged over is the word copied. Screenshots land in the working
// folder (the README's come from here). Skipped when no X server can be had.
#ifdef LUMAREAD_VIEWER_CORE

#include "common/photos.h"
#include "common/testsupport.h"
#include "common/xvfbserver.h"
#include "modulelayer.h"
#include "picturecanvas.h"
#include "recognition.h"
#include "tesseractlanguages.h"
#include "viewerwindow.h"

#include <QClipboard>
#include <QCursor>
#include <QProcess>
#include <QDir>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QStringList kLines{QStringLiteral("Morning light on the harbour"),
                         QStringLiteral("seven boats are waiting"),
                         QStringLiteral("for the evening tide")};

// The pages of the README's screenshots: a light document and a dark
// terminal-like screenshot.
const QStringList kPageLines{QStringLiteral("Select the words of any picture"),
                             QStringLiteral("drag across a line, double-click a word,"),
                             QStringLiteral("triple-click a paragraph, and copy them"),
                             QStringLiteral("with Ctrl+C, or middle-click to paste.")};


} // namespace

class TestViewerXvfb : public QObject
{
    Q_OBJECT
public:
    explicit TestViewerXvfb(const QString& noServer)
        : noServer(noServer)
    {
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dragAndCopyALine();
    void selectionKeepsItsWordsAtTwoHundredPercent();
    void selectionSeenOnLightAndDarkPictures_data();
    void selectionSeenOnLightAndDarkPictures();
    void menusKeysAndNotices();
    void dragPastTheEdgeScrollsOn();
    void wheelDuringADragKeepsTheEndUnderThePointer();
    void phonePhotoShownUprightAndAWordOfItCopied();

private:
    // Presses on the first word of line, drags past its last word and
    // releases, at the window's zoom.
    void dragAcross(int line);
    void dragAcross(const QList<testsupport::DrawnWord>& drawn, int line);
    // At 200 % in a window too low for the three lines, scrolled to the
    // top: the layer's point at the start of the first line.
    QPoint zoomedInAtTheTop();
    // A press or move on the layer with the pointer at global.
    void sendToLayer(QEvent::Type type, const QPoint& global, Qt::MouseButton button, Qt::MouseButtons held);
    void copy();
    void screenshot(const QString& name);

    QString noServer;
    QTemporaryDir dir;
    QString picturePath;
    QList<testsupport::DrawnWord> words;
    ModuleLayer* module = nullptr;
    std::unique_ptr<ViewerWindow> window;
};

void TestViewerXvfb::initTestCase()
{
    if (!noServer.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no X server: ") + noServer));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    module = new ModuleLayer(this);
    QVERIFY2(module->load(testsupport::moduleDir()), qPrintable(module->errorString()));
    picturePath = dir.filePath(QStringLiteral("harbour.png"));
    QVERIFY(testsupport::drawTextPicture(kLines, testsupport::testFont(QStringLiteral("Liberation Sans"), 36),
                                         &words)
                .save(picturePath));
}

void TestViewerXvfb::init()
{
    window = std::make_unique<ViewerWindow>(module);
    window->resize(1000, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    QSignalSpy finished(window->recognition(), &Recognition::finished);
    QVERIFY(window->openPicture(picturePath));
    if (window->recognition()->isRunning()) {
        QVERIFY(window->isBusy());
        QVERIFY(testsupport::waitForSignals(finished, 1));
    }
    QCOMPARE(window->recognition()->outcome(), Recognition::Outcome::Text);
    QVERIFY(!window->isBusy());
    QCOMPARE(window->statusText().left(8), QStringLiteral("3 lines,"));
}

void TestViewerXvfb::cleanup()
{
    window.reset();
}

void TestViewerXvfb::dragAcross(int line)
{
    dragAcross(words, line);
}

void TestViewerXvfb::dragAcross(const QList<testsupport::DrawnWord>& drawn, int line)
{
    QList<QRect> boxes;
    for (const testsupport::DrawnWord& word : drawn) {
        if (word.line == line)
            boxes << word.box;
    }
    const double zoom = window->zoom();
    const int y = qRound(boxes.first().center().y() * zoom);
    const QPoint from(qRound(boxes.first().left() * zoom) + 3, y);
    const QPoint to(qRound(boxes.last().right() * zoom) + 8, y + 1);

    // Bring the line into view, as a user would scroll to it.
    QWidget* layer = module->widget();
    const QPoint onCanvas = layer->mapToParent((from + to) / 2);
    window->scrollArea()->ensureVisible(onCanvas.x(), onCanvas.y(), (to.x() - from.x()) / 2 + 20, 60);
    QCoreApplication::processEvents();

    // The layer reads the pointer where it is, so the pointer goes along.
    auto send = [layer](QEvent::Type type, const QPoint& at, Qt::MouseButton button,
                        Qt::MouseButtons held) {
        const QPoint global = layer->mapToGlobal(at);
        QCursor::setPos(global);
        QMouseEvent event(type, at, global, button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(layer, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 8; ++step) {
        send(QEvent::MouseMove, from + (to - from) * step / 8, Qt::NoButton, Qt::LeftButton);
        QTest::qWait(5);
    }
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
}

QPoint TestViewerXvfb::zoomedInAtTheTop()
{
    window->resize(700, 360);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(window.get(), Qt::Key_Plus, Qt::ControlModifier);
    QCoreApplication::processEvents();
    window->scrollArea()->verticalScrollBar()->setValue(0);
    window->scrollArea()->horizontalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    QList<QRect> first;
    for (const testsupport::DrawnWord& word : qAsConst(words)) {
        if (word.line == 0)
            first << word.box;
    }
    const double zoom = window->zoom();
    return QPoint(qRound(first.first().left() * zoom) + 3, qRound(first.first().center().y() * zoom));
}

void TestViewerXvfb::sendToLayer(QEvent::Type type, const QPoint& global, Qt::MouseButton button,
                                 Qt::MouseButtons held)
{
    QWidget* layer = module->widget();
    QCursor::setPos(global);
    QTRY_COMPARE(QCursor::pos(), global);
    QMouseEvent event(type, layer->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(layer, &event);
}

// A drag that goes on below the view scrolls the picture up under it, and
// the selection grows with it to the lines that come into view.
void TestViewerXvfb::dragPastTheEdgeScrollsOn()
{
    const QPoint start = zoomedInAtTheTop();
    QScrollBar* bar = window->scrollArea()->verticalScrollBar();
    QVERIFY2(bar->maximum() > 0, "the zoomed picture must not fit the view");
    QWidget* layer = module->widget();
    QWidget* view = window->scrollArea()->viewport();

    sendToLayer(QEvent::MouseButtonPress, layer->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton);
    // Right of every line, 40 px below the view.
    const QPoint below = view->mapToGlobal(QPoint(view->width() - 10, view->height() + 40));
    sendToLayer(QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
    QTRY_COMPARE(bar->value(), bar->maximum());
    QTRY_COMPARE(module->selectedText(), kLines.join(QLatin1Char('\n')));
    sendToLayer(QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(module->selectedText(), kLines.join(QLatin1Char('\n')));
    // Released, the view stays where it is.
    bar->setValue(0);
    QTest::qWait(100);
    QCOMPARE(bar->value(), 0);
}

// The wheel turned while the button is held scrolls the view, and the
// selection's end is where the pointer now is on the picture.
void TestViewerXvfb::wheelDuringADragKeepsTheEndUnderThePointer()
{
    const QPoint start = zoomedInAtTheTop();
    QScrollBar* bar = window->scrollArea()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QWidget* layer = module->widget();
    QWidget* view = window->scrollArea()->viewport();

    sendToLayer(QEvent::MouseButtonPress, layer->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton);
    const QPoint inView = view->mapToGlobal(QPoint(view->width() - 10, view->height() / 2));
    sendToLayer(QEvent::MouseMove, inView, Qt::NoButton, Qt::LeftButton);
    const QString before = module->selectedText();
    const QPoint endBefore = layer->mapFromGlobal(inView);

    // A real turn of the wheel (one the toolkit made itself would not
    // travel up to the scroll area).
    // Four notches: far enough down for the pointer to reach the next line.
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("--repeat"),
                                                         QStringLiteral("4"), QStringLiteral("5")}),
             0);
    QTRY_VERIFY(bar->value() > 0);
    QTest::qWait(200);
    const QPoint endAfter = layer->mapFromGlobal(inView);
    QCOMPARE(endAfter.y() - endBefore.y(), bar->value());
    // The end moved down the picture with the pointer: more is selected,
    // and it is what a drag to that place selects.
    const QString during = module->selectedText();
    QVERIFY2(!before.contains(QLatin1Char('\n')) && during.startsWith(kLines.at(0) + QLatin1Char('\n')),
             qPrintable(before + QStringLiteral(" / ") + during));
    sendToLayer(QEvent::MouseButtonRelease, inView, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(module->selectedText(), during);
}

void TestViewerXvfb::copy()
{
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    QCoreApplication::processEvents();
}

void TestViewerXvfb::screenshot(const QString& name)
{
    const QString path = QDir::current().filePath(name);
    QVERIFY(window->grab().save(path));
    qInfo("screenshot: %s", qPrintable(path));
}

void TestViewerXvfb::dragAndCopyALine()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    QVERIFY(clipboard->supportsSelection());
    clipboard->setText(QStringLiteral("copied before"));
    dragAcross(0);
    // The drag offers its text for a middle click; the clipboard keeps
    // what the user copied until the user copies again.
    QTRY_COMPARE(clipboard->text(QClipboard::Selection), kLines.at(0));
    QCOMPARE(clipboard->text(QClipboard::Clipboard), QStringLiteral("copied before"));
    copy();
    QCOMPARE(clipboard->text(), kLines.at(0));
    screenshot(QStringLiteral("viewer-xvfb-100.png"));
}

void TestViewerXvfb::selectionKeepsItsWordsAtTwoHundredPercent()
{
    dragAcross(1);
    QCOMPARE(module->selectedText(), kLines.at(1));

    // Three steps of Ctrl++ from 100 %: 125, 150, 200.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(window.get(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(window->zoom(), 2.0);
    QCOMPARE(module->widget()->size(), window->canvas()->pictureRect().size());
    QCOMPARE(module->selectedText(), kLines.at(1));
    copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), kLines.at(1));
    screenshot(QStringLiteral("viewer-xvfb-200.png"));
    // The scroll bars this zoom brought did not cover the OCR button.
    QVERIFY(window->scrollArea()->horizontalScrollBar()->isVisible()
            || window->scrollArea()->verticalScrollBar()->isVisible());
    const int size = ModuleLayer::ocrButtonSize(window->canvas());
    const QRect inView(window->canvas()->mapFromParent(QPoint(0, 0)), window->scrollArea()->viewport()->size());
    QVERIFY(inView.contains(QRect(window->ocrButtonPos(), QSize(size, size))));

    // A new drag at this zoom, on a line scrolled into view.
    dragAcross(2);
    copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), kLines.at(2));
}

void TestViewerXvfb::selectionSeenOnLightAndDarkPictures_data()
{
    QTest::addColumn<QColor>("paper");
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<QString>("shot");
    QTest::newRow("light") << QColor(Qt::white) << QColor(30, 30, 30) << "viewer-light.png";
    QTest::newRow("dark") << QColor(18, 18, 18) << QColor(230, 230, 230) << "viewer-dark.png";
}

void TestViewerXvfb::selectionSeenOnLightAndDarkPictures()
{
    QFETCH(QColor, paper);
    QFETCH(QColor, ink);
    QFETCH(QString, shot);
    QList<testsupport::DrawnWord> drawn;
    const QString path = dir.filePath(shot + QStringLiteral(".page.png"));
    QVERIFY(testsupport::drawTextPicture(kPageLines, testsupport::testFont(QStringLiteral("Liberation Sans"), 34),
                                         &drawn, paper, ink, 50, 1.7, QSize(900, 420))
                .save(path));
    window->resize(1000, 620);
    QSignalSpy finished(window->recognition(), &Recognition::finished);
    QVERIFY(window->openPicture(path));
    if (window->recognition()->isRunning())
        QVERIFY(testsupport::waitForSignals(finished, 1));
    QCOMPARE(window->recognition()->outcome(), Recognition::Outcome::Text);

    dragAcross(drawn, 1);
    QCOMPARE(module->selectedText(), kPageLines.at(1));
    QCoreApplication::processEvents();
    const QPixmap shotPixmap = window->grab();
    // In device pixels: twice the logical ones under QT_SCALE_FACTOR=2.
    const double ratio = shotPixmap.devicePixelRatio();
    const QImage grabbed = shotPixmap.toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(grabbed.save(QDir::current().filePath(shot)));
    qInfo("screenshot: %s", qPrintable(QDir::current().filePath(shot)));

    // On the real screen: the paper between two selected words, against the
    // paper above them, between the lines.
    QWidget* layer = module->widget();
    QList<QRect> boxes;
    for (const testsupport::DrawnWord& word : drawn) {
        if (word.line == 1)
            boxes << word.box;
    }
    const int gap = (boxes.at(0).right() + boxes.at(1).left()) / 2;
    const QPoint inside = layer->mapTo(window.get(), QPoint(gap, boxes.at(0).center().y())) * ratio;
    const QPoint outside = layer->mapTo(window.get(), QPoint(gap, boxes.at(0).top() - 12)) * ratio;
    QVERIFY2(testsupport::channelDistance(grabbed.pixel(inside), paper.rgb()) >= 60,
             qPrintable(QStringLiteral("selected paper %1").arg(QColor(grabbed.pixel(inside)).name())));
    QCOMPARE(QColor(grabbed.pixel(outside)), paper);
}

void TestViewerXvfb::menusKeysAndNotices()
{
    // Keys as the X server delivers them: Ctrl+A selects, Escape lets go.
    QTest::keyClick(window->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(module->selectedText(), kLines.join(QLatin1Char('\n')));
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QCOMPARE(module->selectedText(), QString());

    // A right click on the text, through the window: the viewer's menu.
    QWidget* layer = module->widget();
    QStringList offered;
    QTimer::singleShot(300, this, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                offered << action->objectName();
            menu->close();
        }
    });
    const QPoint onText = layer->mapTo(window.get(), QPoint(words.first().box.center()));
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier, onText);
    QTRY_COMPARE(offered, (QStringList{QStringLiteral("copyAction"), QStringLiteral("selectAllAction"),
                                       QStringLiteral("copyAllAction")}));

    // The installed languages in the menu, English ticked.
    QSignalSpy listed(window->installedLanguages(), &TesseractLanguages::finished);
    if (window->installedLanguages()->isLookingUp())
        QVERIFY(testsupport::waitForSignals(listed, 1, 20000));
    auto* languages = window->findChild<QMenu*>(QStringLiteral("languageMenu"));
    QAction* english = languages->findChild<QAction*>(QStringLiteral("language_eng"));
    QVERIFY(english && english->isChecked());
    QVERIFY(languages->findChild<QAction*>(QStringLiteral("language_deu")));

    // A picture too large to open: told where the picture would be.
    QImage wide(7200, 7000, QImage::Format_Mono);
    wide.fill(Qt::white);
    const QString path = dir.filePath(QStringLiteral("wide.png"));
    QVERIFY(wide.save(path));
    QVERIFY(!window->openPicture(path));
    QWidget* bar = window->findChild<QWidget*>(QStringLiteral("noticeBar"));
    QVERIFY(bar && bar->isVisible());
    QVERIFY(window->noticeText().contains(QStringLiteral("the limit is 50000000")));
    screenshot(QStringLiteral("viewer-xvfb-notice.png"));
}

void TestViewerXvfb::phonePhotoShownUprightAndAWordOfItCopied()
{
    // A phone's JPEG: the pixels stored turned, EXIF orientation 6 to show
    // them upright, as every desktop viewer does.
    QList<testsupport::DrawnWord> drawn;
    const QImage upright =
        testsupport::drawTextPicture(kPageLines, testsupport::testFont(QStringLiteral("Liberation Sans"), 34),
                                     &drawn, Qt::white, QColor(30, 30, 30), 50, 1.7, QSize(900, 420));
    const QString path = dir.filePath(QStringLiteral("phone.jpg"));
    QVERIFY(testsupport::saveOrientedJpeg(upright, 6, path));
    QCOMPARE(QImage(path).size(), upright.size().transposed());

    QSignalSpy finished(window->recognition(), &Recognition::finished);
    QVERIFY(window->openPicture(path));
    if (window->recognition()->isRunning())
        QVERIFY(testsupport::waitForSignals(finished, 1));
    QCOMPARE(window->recognition()->outcome(), Recognition::Outcome::Text);
    QCOMPARE(window->canvas()->pictureRect().size(), upright.size());
    QCOMPARE(module->widget()->size(), upright.size());

    // From the gap before a word to the gap after it: that word alone.
    testsupport::DrawnWord word;
    for (const testsupport::DrawnWord& w : qAsConst(drawn)) {
        if (w.line == 1 && w.text == QLatin1String("across"))
            word = w;
    }
    QVERIFY(!word.text.isEmpty());
    testsupport::DrawnWord from = word;
    from.box = QRect(word.box.left() - 10, word.box.top(), 1, word.box.height());
    testsupport::DrawnWord to = word;
    to.box = QRect(word.box.right() - 6, word.box.top(), 1, word.box.height()); // the drag ends 8 px on
    dragAcross({from, to}, 1);
    copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), word.text);
    screenshot(QStringLiteral("viewer-xvfb-phone-photo.png"));
}

int main(int argc, char** argv)
{
    // The platform is fixed when the application is made: find the server
    // first. Without one the tests are skipped, on the platform set.
    XvfbServer server;
    QString noServer;
    if (server.start()) {
        server.useForTheApplication();
    } else {
        noServer = server.error();
    }
    // The viewer remembers its languages: not in the user's settings.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    TestViewerXvfb test(noServer);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_viewerxvfb.moc"

#else

#include <cstdio>

int main()
{
    std::puts("SKIP: the viewer is not built (LUMAREAD_BUILD_HOST=OFF)");
    return 0;
}

#endif
