// The viewer in a real X window (an Xvfb server the test starts itself):
// open a drawn picture, drag across a line, Ctrl+C, and the clipboard holds
// the line; at 200 % the selection still covers the same words. Screenshots
// land in the working folder. Skipped when no X server can be had.
#ifdef LUMAREAD_VIEWER_CORE

#include "common/testsupport.h"
#include "common/xvfbserver.h"
#include "modulelayer.h"
#include "picturecanvas.h"
#include "recognition.h"
#include "viewerwindow.h"

#include <QClipboard>
#include <QDir>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QStringList kLines{QStringLiteral("Morning light on the harbour"),
                         QStringLiteral("seven boats are waiting"),
                         QStringLiteral("for the evening tide")};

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

private:
    // Presses on the first word of line, drags past its last word and
    // releases, at the window's zoom.
    void dragAcross(int line);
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
    QList<QRect> boxes;
    for (const testsupport::DrawnWord& word : words) {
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
    dragAcross(0);
    copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), kLines.at(0));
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

    // A new drag at this zoom, on a line scrolled into view.
    dragAcross(2);
    copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), kLines.at(2));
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
