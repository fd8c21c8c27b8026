// The viewer window in this process, with the module loaded from its folder
// by name like any host does, and the real Tesseract reading drawn pictures.
#ifdef LUMAREAD_VIEWER_CORE

#include "common/testsupport.h"
#include "modulelayer.h"
#include "picturecanvas.h"
#include "recognition.h"
#include "tesseractlanguages.h"
#include "usagereport.h"
#include "viewerwindow.h"

#include <QAction>
#include <QClipboard>
#include <QDataStream>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <tuple>

namespace {

const QString kHarbourText = QStringLiteral("Morning light on the harbour\nseven boats waiting");

// The 54 bytes of a 24-bit BMP's headers that claim width × height pixels,
// and no pixels after them.
QByteArray bmpHeader(qint32 width, qint32 height)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 rowBytes = (quint32(width) * 3 + 3) / 4 * 4;
    out.writeRawData("BM", 2);
    out << quint32(54 + rowBytes * quint32(qAbs(height))) << quint32(0) << quint32(54);
    out << quint32(40) << width << height << quint16(1) << quint16(24) << quint32(0)
        << quint32(rowBytes * quint32(qAbs(height))) << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    return bytes;
}

// Every report the module sends while it lives.
class ReportLog
{
public:
    explicit ReportLog(ModuleLayer* layer)
        : connection(QObject::connect(layer, &ModuleLayer::reported,
                                      [this](const UsageReport& report) { reports << report; }))
    {
    }
    ~ReportLog() { QObject::disconnect(connection); }
    QList<UsageReport> withAction(const QString& action) const
    {
        QList<UsageReport> found;
        for (const UsageReport& report : reports) {
            if (report.action() == action)
                found << report;
        }
        return found;
    }

    QList<UsageReport> reports;

private:
    QMetaObject::Connection connection;
};

// Collects the warnings Qt prints while it lives.
class WarningLog
{
public:
    WarningLog() { previous = qInstallMessageHandler(&WarningLog::handle); }
    ~WarningLog() { qInstallMessageHandler(previous); }
    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg)
            messages() << message;
    }
    QtMessageHandler previous = nullptr;
};

// A press and release where the layer reads the pointer: it takes positions
// from the cursor, not from the event.
void clickAt(QWidget* widget, const QPoint& pos)
{
    const QPoint global = widget->mapToGlobal(pos);
    QCursor::setPos(global);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// Sets an environment variable for as long as it lives.
class EnvironmentVariable
{
public:
    EnvironmentVariable(const char* name, const QByteArray& value)
        : name(name)
    {
        qputenv(name, value);
    }
    ~EnvironmentVariable() { qunsetenv(name); }

private:
    const char* name;
};

// The stand-in Tesseract, answering --list-langs as the real one does (the
// viewer asks that in the background) and handing everything else on.
QString fakeWithLanguages()
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tesseract"));
    if (!QFile::exists(path)) {
        testsupport::writeScript(path, "if [ \"$1\" = --list-langs ]; then\n"
                                       "  printf 'List of available languages in \"/fake/\" (2):\\neng\\nosd\\n'; exit 0\n"
                                       "fi\n"
                                       "exec \"" + QFile::encodeName(testsupport::fakeTesseract()) + "\" \"$@\"\n");
    }
    return path;
}

// A module folder whose Tesseract is the stand-in: one second per picture,
// with the result it is given, and a file that tells when a run began.
struct SlowModule
{
    explicit SlowModule(const QString& result)
        : folder(fakeWithLanguages())
        , started(folder.path() + QStringLiteral("/started"))
        , delay("FAKE_TESSERACT_DELAY", "1")
        , pid("FAKE_TESSERACT_PIDFILE", started.toLocal8Bit())
    {
        setResult(result);
        // A copy, not a link: this process holds the real one already, and
        // the copy finds its own folder.
        if (!QFile::copy(testsupport::moduleDir() + QStringLiteral("/lumaread_sdk.so"),
                         folder.path() + QStringLiteral("/lumaread_sdk.so")))
            qWarning("cannot copy the module");
        if (!layer.load(folder.path()))
            qWarning("%s", qPrintable(layer.errorString()));
    }
    ~SlowModule() { qunsetenv("FAKE_TESSERACT_TSV"); }
    void setResult(const QString& tsv) { qputenv("FAKE_TESSERACT_TSV", tsv.toLocal8Bit()); }
    // Waits until a run has begun since the last call.
    bool waitForRun()
    {
        QDeadlineTimer deadline(20000);
        while (!QFile::exists(started) && !deadline.hasExpired())
            QTest::qWait(10);
        return QFile::remove(started);
    }

    testsupport::ModuleDir folder;
    QString started;
    EnvironmentVariable delay;
    EnvironmentVariable pid;
    ModuleLayer layer;
};

// The image keys of the layer's reports for the picture file at path.
QVariantMap imageKeys(const QString& path)
{
    const QFileInfo info(path);
    const QImage image(path);
    return {{QStringLiteral("type"), info.suffix().toLower()},
            {QStringLiteral("size"), qint64(info.size())},
            {QStringLiteral("depth"), image.depth()},
            {QStringLiteral("width"), image.width()},
            {QStringLiteral("height"), image.height()}};
}

// Waits for the window's list of installed languages.
bool waitForLanguages(ViewerWindow& window)
{
    QSignalSpy finished(window.installedLanguages(), &TesseractLanguages::finished);
    return !window.installedLanguages()->isLookingUp() || testsupport::waitForSignals(finished, 1, 20000);
}

QStringList checkedLanguages(ViewerWindow& window)
{
    QStringList codes;
    for (QAction* action : window.findChild<QMenu*>(QStringLiteral("languageMenu"))->actions()) {
        if (action->isCheckable() && action->isChecked())
            codes << action->data().toString();
    }
    return codes;
}

} // namespace

class TestViewerWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void caretKeysAreTheLayersWhileItHasTheFocus();
    void outcomeInStatusBar_data();
    void outcomeInStatusBar();
    void unreadablePicture_data();
    void unreadablePicture();
    void layerFollowsZoom_data();
    void layerFollowsZoom();
    void fitToWindowFitsThePicture();
    void opensLargePicturesWholeAndOthersAtFullSize();
    void windowSizedForThePicture();
    void ocrButtonFollowsScrolling();
    void selectAllAndCopyOnce_data();
    void selectAllAndCopyOnce();
    void copyAllText();
    void stepsThroughTheFolder();
    void stepsThroughThePicturesGiven();
    void closingDetachesTheLayer();
    void dropOpensPicture();
    void earlierRecognitionEndsWhenAnotherPictureOpens();
    void replacedRecognitionsNeverSpeakForThePictureShown();
    void pictureRecognisedWhileAwayComesBackAtOnce();
    void moduleProblemShown();
    void engineFailureShownInFull();
    void stepsPastWhatIsNotAPicture();
    void ocrButtonInsideTheViewAfterZoomAndResize();
    void contextMenuCopies();
    void copyFeedbackAndEscape();
    void languageMenu();
    void rememberedLanguageThatIsNotInstalled();
    void openDialogOffersWhatTheLayerReads();
    void layerGoesWithTheModule();

private:
    std::unique_ptr<ViewerWindow> makeWindow(ModuleLayer* layer = nullptr);
    bool openAndWait(ViewerWindow& window, const QString& path);
    QString picture(const QString& name) const { return dir.filePath(name); }
    QString tsvFile(const QString& name, const QByteArray& content) const;
    void viewerSettingsReset() { QSettings(QStringLiteral("lumaread"), QStringLiteral("lumaread-viewer")).clear(); }

    QTemporaryDir dir;
    ModuleLayer* module = nullptr;
    QFont font;
};

void TestViewerWindow::initTestCase()
{
    QVERIFY(dir.isValid());
    // The remembered languages go to a folder of the test's own, never to
    // the user's settings; set before anything reads settings.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    module = new ModuleLayer(this);
    QVERIFY2(module->load(testsupport::moduleDir()), qPrintable(module->errorString()));

    font = testsupport::testFont(QStringLiteral("Liberation Sans"), 36);
    QVERIFY(testsupport::drawTextPicture({QStringLiteral("Morning light on the harbour"),
                                          QStringLiteral("seven boats waiting")},
                                         font)
                .save(picture(QStringLiteral("harbour.png"))));
    QVERIFY(testsupport::drawTextPicture({QStringLiteral("Text near the top")}, font, nullptr, Qt::white,
                                         Qt::black, 40, 1.8, QSize(1200, 900))
                .save(picture(QStringLiteral("big.png"))));
    QImage blank(300, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QVERIFY(blank.save(picture(QStringLiteral("blank.png"))));
    // Over the viewer's limit of 50 MP; one bit a pixel keeps the file small.
    QImage huge(7200, 7000, QImage::Format_Mono);
    huge.fill(Qt::white);
    QVERIFY(huge.save(picture(QStringLiteral("huge.png"))));
    for (const auto& [name, side, height] : {std::make_tuple("claims.bmp", 16000, 16000),
                                             std::make_tuple("topdown.bmp", 9000, -9000)}) {
        QFile claims(picture(QLatin1String(name)));
        QVERIFY(claims.open(QIODevice::WriteOnly));
        QCOMPARE(claims.write(bmpHeader(side, height)), qint64(54));
    }
    // Decodable, but the module takes no GIFs: Qt writes none, so a PNG
    // under that name stands in.
    QVERIFY(blank.save(picture(QStringLiteral("scan.gif")), "PNG"));
    QFile text(picture(QStringLiteral("notes.png")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture\n");
}

std::unique_ptr<ViewerWindow> TestViewerWindow::makeWindow(ModuleLayer* layer)
{
    auto window = std::make_unique<ViewerWindow>(layer ? layer : module);
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the viewer window did not become active");
    return window;
}

bool TestViewerWindow::openAndWait(ViewerWindow& window, const QString& path)
{
    QSignalSpy finished(window.recognition(), &Recognition::finished);
    if (!window.openPicture(path))
        return false;
    return !window.recognition()->isRunning() || testsupport::waitForSignals(finished, 1);
}

void TestViewerWindow::outcomeInStatusBar_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("recognised");
    QTest::addColumn<QString>("status");

    QTest::newRow("text") << "harbour.png" << true << "^2 lines, \\d+\\.\\d s$";
    QTest::newRow("no text") << "blank.png" << true << "^No text found$";
    QTest::newRow("gif") << "scan.gif" << false << "^Picture not supported: unsupported format$";
}

void TestViewerWindow::outcomeInStatusBar()
{
    QFETCH(QString, file);
    QFETCH(bool, recognised);
    QFETCH(QString, status);

    auto window = makeWindow();
    QSignalSpy finished(window->recognition(), &Recognition::finished);
    QVERIFY(window->openPicture(picture(file)));
    QVERIFY(window->canvas()->hasPicture());
    if (recognised) {
        QCOMPARE(window->statusText(), QStringLiteral("Recognising…"));
        QVERIFY(window->isBusy());
        QVERIFY(testsupport::waitForSignals(finished, 1));
    }
    QVERIFY2(QRegularExpression(status).match(window->statusText()).hasMatch(),
             qPrintable(window->statusText()));
    QVERIFY(!window->isBusy());
    QCOMPARE(window->findChild<QAction*>("copyAction")->isEnabled(), file == QLatin1String("harbour.png"));
    // A picture turned away is also told over the picture, in full.
    QCOMPARE(window->noticeText(), recognised ? QString() : window->statusText());
}

void TestViewerWindow::unreadablePicture_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("status");

    QTest::newRow("not a picture") << "notes.png" << "Cannot open notes.png: not a picture this viewer can read";
    QTest::newRow("missing") << "missing.png" << "Cannot open " + picture("missing.png") + ": no such file";
    // Over the limit by its header: never decoded, and the viewer's window
    // does not pay for it. Decoded, the 54 bytes that claim 16000 × 16000
    // (a gigabyte of pixels) would be "not a picture" at best; Qt 5 tells a
    // BMP whose rows run top-down by a negative height.
    QTest::newRow("too large")
        << "huge.png" << "Cannot open huge.png: too large (7200 × 7000 = 50400000 pixels; the limit is 50000000)";
    QTest::newRow("header claims 16000 × 16000")
        << "claims.bmp" << "Cannot open claims.bmp: too large (16000 × 16000 = 256000000 pixels; the limit is 50000000)";
    QTest::newRow("top-down header claims 9000 × 9000")
        << "topdown.bmp" << "Cannot open topdown.bmp: too large (9000 × 9000 = 81000000 pixels; the limit is 50000000)";
}

void TestViewerWindow::unreadablePicture()
{
    QFETCH(QString, file);
    QFETCH(QString, status);

    auto window = makeWindow();
    QVERIFY(!window->openPicture(picture(file)));
    QCOMPARE(window->statusText(), status);
    QCOMPARE(window->noticeText(), status);
    QVERIFY(!window->canvas()->hasPicture());
    QVERIFY(!window->isBusy());
    QVERIFY(!module->widget()->isVisible());
}

void TestViewerWindow::layerFollowsZoom_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<double>("zoom");

    QTest::newRow("Ctrl++") << "Ctrl++" << 1.25;
    QTest::newRow("Ctrl+=") << "Ctrl+=" << 1.25;
    QTest::newRow("Ctrl+-") << "Ctrl+-" << 0.75;
    QTest::newRow("Ctrl+wheel up") << "wheel+" << 1.25;
    QTest::newRow("Ctrl+wheel down") << "wheel-" << 0.75;
    QTest::newRow("200 %") << "200" << 2.0;
    QTest::newRow("Ctrl+0 after 200 %") << "200 Ctrl+0" << 1.0;
    QTest::newRow("three times Ctrl++") << "Ctrl++ Ctrl++ Ctrl++" << 2.0;
}

void TestViewerWindow::layerFollowsZoom()
{
    QFETCH(QString, how);
    QFETCH(double, zoom);

    auto window = makeWindow();
    QVERIFY(openAndWait(*window, picture(QStringLiteral("harbour.png"))));
    QWidget* layer = module->widget();
    const QSize size = QImage(picture(QStringLiteral("harbour.png"))).size();
    QCOMPARE(layer->size(), size);

    for (const QString& step : how.split(QLatin1Char(' '))) {
        if (step == QLatin1String("Ctrl++"))
            QTest::keyClick(window.get(), Qt::Key_Plus, Qt::ControlModifier);
        else if (step == QLatin1String("Ctrl+="))
            QTest::keyClick(window.get(), Qt::Key_Equal, Qt::ControlModifier);
        else if (step == QLatin1String("Ctrl+-"))
            QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
        else if (step == QLatin1String("Ctrl+0"))
            QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier);
        else if (step == QLatin1String("200"))
            window->setZoom(2.0);
        else {
            // Where the layer, which has no use for the wheel, passes it on.
            PictureCanvas* canvas = window->canvas();
            const QPoint at = canvas->pictureRect().center();
            QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(),
                              QPoint(0, step == QLatin1String("wheel+") ? 120 : -120), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(canvas, &wheel);
        }
    }

    QCOMPARE(window->zoom(), zoom);
    QCOMPARE(layer->size(), QSize(qRound(zoom * size.width()), qRound(zoom * size.height())));
    QCOMPARE(layer->size(), window->canvas()->pictureRect().size());
    QCOMPARE(layer->pos(), window->canvas()->pictureRect().topLeft());
    QCOMPARE(layer->parentWidget(), window->canvas());
    QCOMPARE(module->rawSize(), size);
    QVERIFY(layer->isVisible());
}

void TestViewerWindow::fitToWindowFitsThePicture()
{
    auto window = makeWindow();
    QVERIFY(openAndWait(*window, picture(QStringLiteral("big.png"))));
    QAction* fit = window->findChild<QAction*>("fitAction");
    // Larger than the view, the picture opens fitted; F lets go of fitting,
    // F again fits.
    QVERIFY(fit->isChecked());
    QTest::keyClick(window.get(), Qt::Key_F);
    QVERIFY(!fit->isChecked());
    QTest::keyClick(window.get(), Qt::Key_F);
    QVERIFY(fit->isChecked());

    auto fits = [&] {
        const QSize shown = window->canvas()->pictureRect().size();
        const QSize room = window->scrollArea()->viewport()->size();
        return shown.width() <= room.width() && shown.height() <= room.height()
            && (qAbs(shown.width() - room.width()) <= 1 || qAbs(shown.height() - room.height()) <= 1);
    };
    QVERIFY(window->zoom() < 1.0);
    // The scroll bars go when the event loop has had its turn.
    QTRY_VERIFY(fits());
    QCOMPARE(module->widget()->size(), window->canvas()->pictureRect().size());

    // The window grows, the picture with it.
    const double before = window->zoom();
    window->resize(window->width() + 200, window->height() + 200);
    QTRY_VERIFY(window->zoom() > before);
    QTRY_VERIFY(fits());
    QCOMPARE(module->widget()->size(), window->canvas()->pictureRect().size());
    QCOMPARE(module->widget()->pos(), window->canvas()->pictureRect().topLeft());

    // Any other zoom ends fitting.
    QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier);
    QVERIFY(!window->findChild<QAction*>("fitAction")->isChecked());
    QCOMPARE(window->zoom(), 1.0);
}

// As other viewers: a picture larger than the view opens fitted (never
// enlarged), one that fits at 100 %, picture by picture, until the user
// chooses Fit to Window himself.
void TestViewerWindow::opensLargePicturesWholeAndOthersAtFullSize()
{
    auto window = makeWindow();
    QAction* fit = window->findChild<QAction*>("fitAction");
    const QSize room = window->scrollArea()->maximumViewportSize();
    QVERIFY2(room.width() < 1200 || room.height() < 900, "big.png must be larger than the view");
    QVERIFY(QImage(picture(QStringLiteral("harbour.png"))).width() <= room.width());

    QVERIFY(openAndWait(*window, picture(QStringLiteral("big.png"))));
    QVERIFY(fit->isChecked());
    QVERIFY(window->zoom() < 1.0);
    QTRY_VERIFY(room.expandedTo(window->canvas()->pictureRect().size()) == room);
    // Grown past the picture's size, the window shows it at 100 %, not more.
    window->resize(1600, 1300);
    QTRY_COMPARE(window->zoom(), 1.0);

    QVERIFY(openAndWait(*window, picture(QStringLiteral("harbour.png"))));
    QVERIFY(!fit->isChecked());
    QCOMPARE(window->zoom(), 1.0);

    // Chosen by the user, fitting stays and enlarges too.
    window->resize(1000, 750);
    QTest::keyClick(window.get(), Qt::Key_F);
    QVERIFY(fit->isChecked());
    QVERIFY(window->zoom() > 1.0);
    QVERIFY(openAndWait(*window, picture(QStringLiteral("blank.png"))));
    QVERIFY(fit->isChecked());
    QVERIFY(window->zoom() > 1.0);
}

// Opened from the command line, the window takes the picture's size (with
// its bars and frame) where the screen has room, so that it shows at 100 %.
void TestViewerWindow::windowSizedForThePicture()
{
    ViewerWindow window(module);
    window.sizeForPicture(picture(QStringLiteral("harbour.png")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize harbour = QImage(picture(QStringLiteral("harbour.png"))).size();
    const QSize room = window.scrollArea()->maximumViewportSize();
    QVERIFY2(room.width() >= harbour.width() && room.height() >= harbour.height(),
             qPrintable(QStringLiteral("%1x%2").arg(room.width()).arg(room.height())));
    // Not much more than it needs.
    QVERIFY(room.width() < harbour.width() + 40);
    // A picture larger than the screen: the window keeps to the screen.
    window.sizeForPicture(picture(QStringLiteral("huge.png")));
    QVERIFY(window.frameGeometry().width() <= QGuiApplication::primaryScreen()->availableGeometry().width());
}

void TestViewerWindow::ocrButtonFollowsScrolling()
{
    auto window = makeWindow();
    QVERIFY(openAndWait(*window, picture(QStringLiteral("big.png"))));
    QCOMPARE(window->recognition()->outcome(), Recognition::Outcome::Text);
    window->setZoom(2.0);
    QAction* textMode = window->findChild<QAction*>("textModeAction");
    QVERIFY(!textMode->isChecked());
    ReportLog log(module);

    QWidget* layer = module->widget();
    const int size = ModuleLayer::ocrButtonSize(window->canvas());
    const QList<QPoint> scrolls{{0, 0}, {700, 500}, {1400, 1100}};
    for (int i = 0; i < scrolls.size(); ++i) {
        window->scrollArea()->horizontalScrollBar()->setValue(scrolls.at(i).x());
        window->scrollArea()->verticalScrollBar()->setValue(scrolls.at(i).y());
        // The button stays in the top-right corner of what is in view.
        const QRect inView(window->canvas()->mapFromParent(QPoint(0, 0)),
                           window->scrollArea()->viewport()->size());
        const QRect button(window->ocrButtonPos(), QSize(size, size));
        QVERIFY(inView.contains(button));
        QVERIFY(window->canvas()->pictureRect().contains(button));
        QVERIFY(inView.right() - button.right() < size);
        QVERIFY(button.top() - inView.top() < size);

        // And the layer has it there: a click on it switches text mode,
        // and the tool-bar button follows.
        clickAt(layer, layer->mapFrom(window->canvas(), button.center()));
        QTRY_COMPARE(log.withAction(QStringLiteral("click")).size(), i + 1);
        QCOMPARE(textMode->isChecked(), i % 2 == 0);
    }
    QCOMPARE(log.withAction(QStringLiteral("click")).first().value(QStringLiteral("item")),
             QStringLiteral("textmode_on"));

    // The tool-bar button works the layer's switch the same way.
    const bool wasOn = textMode->isChecked();
    textMode->trigger();
    QCOMPARE(log.withAction(QStringLiteral("click")).size(), scrolls.size() + 1);
    QCOMPARE(log.withAction(QStringLiteral("click")).last().value(QStringLiteral("item")),
             wasOn ? QStringLiteral("textmode_off") : QStringLiteral("textmode_on"));
    QCOMPARE(textMode->isChecked(), !wasOn);
}

void TestViewerWindow::selectAllAndCopyOnce_data()
{
    QTest::addColumn<bool>("selectByKey");
    QTest::addColumn<bool>("copyByKey");

    QTest::newRow("Ctrl+A, Ctrl+C") << true << true;
    QTest::newRow("Select All, Copy from the menu") << false << false;
    QTest::newRow("Select All from the menu, Ctrl+C") << false << true;
}

void TestViewerWindow::selectAllAndCopyOnce()
{
    QFETCH(bool, selectByKey);
    QFETCH(bool, copyByKey);

    auto window = makeWindow();
    QVERIFY(openAndWait(*window, picture(QStringLiteral("harbour.png"))));
    QCOMPARE(window->recognition()->outcome(), Recognition::Outcome::Text);
    QCOMPARE(module->fullText(), kHarbourText);

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    QSignalSpy changes(clipboard, &QClipboard::dataChanged);
    ReportLog log(module);
    WarningLog warnings;

    if (selectByKey)
        QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    else
        window->findChild<QAction*>("selectAllAction")->trigger();
    if (copyByKey)
        QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    else
        window->findChild<QAction*>("copyAction")->trigger();
    QCoreApplication::processEvents();

    QCOMPARE(clipboard->text(), kHarbourText);
    QCOMPARE(changes.size(), 1);
    const QList<UsageReport> copies = log.withAction(QStringLiteral("copy"));
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies.first().value(QStringLiteral("select_type")), QStringLiteral("selectall"));
    QVERIFY2(WarningLog::messages().filter(QStringLiteral("mbiguous")).isEmpty(),
             qPrintable(WarningLog::messages().join(QLatin1Char('\n'))));
}

void TestViewerWindow::copyAllText()
{
    auto window = makeWindow();
    QVERIFY(openAndWait(*window, picture(QStringLiteral("harbour.png"))));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // Nothing is selected; all of the text is copied all the same.
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clipboard->text(), kHarbourText);
}

void TestViewerWindow::stepsThroughTheFolder()
{
    QTemporaryDir folder;
    QImage page(240, 160, QImage::Format_RGB32);
    page.fill(Qt::white);
    for (const char* name : {"page1.png", "page2.png", "page10.png"})
        QVERIFY(page.save(folder.filePath(QLatin1String(name))));
    QVERIFY(page.save(folder.filePath(QStringLiteral("cover.gif")), "PNG"));
    QFile notes(folder.filePath(QStringLiteral("notes.txt")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.close();

    auto window = makeWindow();
    QVERIFY(window->openPicture(folder.filePath(QStringLiteral("page1.png"))));
    const QList<QPair<Qt::Key, QString>> steps{
        {Qt::Key_Left, "cover.gif"},    {Qt::Key_Left, "cover.gif"},  {Qt::Key_Right, "page1.png"},
        {Qt::Key_PageDown, "page2.png"}, {Qt::Key_Right, "page10.png"}, {Qt::Key_PageDown, "page10.png"},
        {Qt::Key_PageUp, "page2.png"},
    };
    for (const auto& step : steps) {
        QTest::keyClick(window.get(), step.first);
        QCOMPARE(QFileInfo(window->currentPath()).fileName(), step.second);
        QVERIFY(window->canvas()->hasPicture());
    }
    QSignalSpy finished(window->recognition(), &Recognition::finished);
    if (window->recognition()->isRunning())
        QVERIFY(testsupport::waitForSignals(finished, 1));
    QCOMPARE(window->statusText(), QStringLiteral("No text found"));
}

// Several files opened at once (a file manager's selection, a drop): the
// first is shown and the steps go through those files in their order, over
// folders, until a picture is opened from elsewhere.
void TestViewerWindow::stepsThroughThePicturesGiven()
{
    QTemporaryDir root;
    QImage page(240, 160, QImage::Format_RGB32);
    page.fill(Qt::white);
    QDir folders(root.path());
    QVERIFY(folders.mkpath(QStringLiteral("a")) && folders.mkpath(QStringLiteral("b")));
    for (const char* name : {"a/page1.png", "a/page2.png", "a/page9.png", "b/page2.png"})
        QVERIFY(page.save(root.filePath(QLatin1String(name))));
    const QStringList given{root.filePath(QStringLiteral("b/page2.png")), root.filePath(QStringLiteral("a/page9.png")),
                            root.filePath(QStringLiteral("a/page1.png"))};

    auto window = makeWindow();
    QVERIFY(window->openPictures(given));
    QCOMPARE(window->currentPath(), given.at(0));
    const QList<QPair<Qt::Key, QString>> steps{
        {Qt::Key_Right, "a/page9.png"}, {Qt::Key_PageDown, "a/page1.png"}, {Qt::Key_Right, "a/page1.png"},
        {Qt::Key_Left, "a/page9.png"},  {Qt::Key_PageUp, "b/page2.png"},   {Qt::Key_Left, "b/page2.png"},
    };
    for (const auto& step : steps) {
        QTest::keyClick(window.get(), step.first);
        QCOMPARE(window->currentPath(), root.filePath(step.second));
    }
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("This is the first of the pictures given"));

    // One file given: its folder, as before.
    QVERIFY(window->openPictures({root.filePath(QStringLiteral("a/page2.png"))}));
    QTest::keyClick(window.get(), Qt::Key_Right);
    QCOMPARE(window->currentPath(), root.filePath(QStringLiteral("a/page9.png")));
    QTest::keyClick(window.get(), Qt::Key_Right);
    QCOMPARE(window->currentPath(), root.filePath(QStringLiteral("a/page9.png")));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("This is the last picture of the folder"));

    // Dropped together: the same.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(given.at(2)), QUrl::fromLocalFile(given.at(0))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    QCOMPARE(window->currentPath(), given.at(2));
    QTest::keyClick(window.get(), Qt::Key_Right);
    QCOMPARE(window->currentPath(), given.at(0));
}

void TestViewerWindow::closingDetachesTheLayer()
{
    auto window = makeWindow();
    QVERIFY(openAndWait(*window, picture(QStringLiteral("harbour.png"))));
    QPointer<QWidget> layer = module->widget();
    QVERIFY(layer->isVisible());

    QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!layer->isVisible());
    QVERIFY(!window->canvas()->hasPicture());
    QCOMPARE(window->currentPath(), QString());
    QCOMPARE(window->statusText(), QString());
    QVERIFY(!window->findChild<QAction*>("copyAction")->isEnabled());

    // Open again: the layer still holds the picture's text and gives it at
    // once, with no recognition and no report.
    ReportLog log(module);
    QVERIFY(window->openPicture(picture(QStringLiteral("harbour.png"))));
    QCOMPARE(window->recognition()->outcome(), Recognition::Outcome::Text);
    QVERIFY(QRegularExpression(QStringLiteral("^2 lines, ")).match(window->statusText()).hasMatch());
    QCOMPARE(log.reports.size(), 0);

    // The module's one layer outlives the window that showed it.
    window.reset();
    QVERIFY(!layer.isNull());
    QCOMPARE(layer->parent(), nullptr);
}

void TestViewerWindow::dropOpensPicture()
{
    auto window = makeWindow();
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/picture.png"))});
    QDragEnterEvent refused(QPoint(50, 50), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &refused);
    QVERIFY(!refused.isAccepted());

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(picture(QStringLiteral("blank.png")))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    QCOMPARE(window->currentPath(), picture(QStringLiteral("blank.png")));
    QCOMPARE(window->statusText(), QStringLiteral("Recognising…"));
}

QString TestViewerWindow::tsvFile(const QString& name, const QByteArray& content) const
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return file.fileName();
}

void TestViewerWindow::earlierRecognitionEndsWhenAnotherPictureOpens()
{
    QList<testsupport::DrawnWord> words;
    const QImage second = testsupport::drawTextPicture({QStringLiteral("Second")}, font, &words);
    QVERIFY(second.save(picture(QStringLiteral("second.png"))));
    SlowModule slow(tsvFile(QStringLiteral("second.tsv"), testsupport::tsvForWords(words, second.size())));
    QVERIFY(slow.layer.isLoaded());
    auto window = makeWindow(&slow.layer);
    ReportLog log(&slow.layer);
    QSignalSpy finished(window->recognition(), &Recognition::finished);

    // The first picture's recognition is under way when the second opens:
    // the module ends it, and only the second reports.
    QVERIFY(window->openPicture(picture(QStringLiteral("harbour.png"))));
    QVERIFY(slow.waitForRun());
    QVERIFY(window->openPicture(picture(QStringLiteral("second.png"))));
    QVERIFY(testsupport::waitForSignals(finished, 1));
    QTest::qWait(300);

    const QList<UsageReport> results = log.withAction(QStringLiteral("result"));
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().value(QStringLiteral("width")).toInt(), second.width());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(window->recognition()->text(), QStringLiteral("Second"));
    QVERIFY2(QRegularExpression(QStringLiteral("^1 line, 1\\.\\d s$")).match(window->statusText()).hasMatch(),
             qPrintable(window->statusText()));
}

void TestViewerWindow::replacedRecognitionsNeverSpeakForThePictureShown()
{
    // Pictures opened one after another while recognitions run: each
    // replaced recognition ends without a report, and the picture shown
    // gets its own outcome, never another's.
    const QString nothing = tsvFile(QStringLiteral("nothing.tsv"), testsupport::tsvHeader());
    QList<testsupport::DrawnWord> words;
    const QImage second = testsupport::drawTextPicture({QStringLiteral("Second")}, font, &words);
    QVERIFY(second.save(picture(QStringLiteral("second.png"))));
    const QString found = tsvFile(QStringLiteral("second.tsv"), testsupport::tsvForWords(words, second.size()));
    SlowModule slow(nothing);
    QVERIFY(slow.layer.isLoaded());
    auto window = makeWindow(&slow.layer);
    ReportLog log(&slow.layer);

    // blank runs; big replaces it and is replaced by blank again.
    QVERIFY(window->openPicture(picture(QStringLiteral("blank.png"))));
    QVERIFY(slow.waitForRun());
    QVERIFY(window->openPicture(picture(QStringLiteral("big.png"))));
    QVERIFY(window->openPicture(picture(QStringLiteral("blank.png"))));
    // Only the last request of blank reports, with blank's keys.
    QTRY_COMPARE(log.withAction(QStringLiteral("result")).size(), 1);
    QVERIFY(log.withAction(QStringLiteral("result")).first().hasPictureInfo());
    QCOMPARE(window->statusText(), QStringLiteral("No text found"));

    slow.setResult(found);
    QSignalSpy finished(window->recognition(), &Recognition::finished);
    QVERIFY(window->openPicture(picture(QStringLiteral("second.png"))));
    QVERIFY(testsupport::waitForSignals(finished, 1));
    const QList<UsageReport> results = log.withAction(QStringLiteral("result"));
    QCOMPARE(results.size(), 2);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(window->recognition()->outcome(), Recognition::Outcome::Text);
    QCOMPARE(window->recognition()->text(), QStringLiteral("Second"));
}

void TestViewerWindow::pictureRecognisedWhileAwayComesBackAtOnce()
{
    QList<testsupport::DrawnWord> words;
    const QImage harbour(picture(QStringLiteral("harbour.png")));
    testsupport::drawTextPicture({QStringLiteral("Morning")}, font, &words);
    SlowModule slow(tsvFile(QStringLiteral("morning.tsv"), testsupport::tsvForWords(words, harbour.size())));
    QVERIFY(slow.layer.isLoaded());
    auto window = makeWindow(&slow.layer);
    ReportLog log(&slow.layer);

    // The picture's recognition reports while a rejected one is shown; the
    // layer keeps the picture and its result.
    QVERIFY(window->openPicture(picture(QStringLiteral("harbour.png"))));
    QVERIFY(slow.waitForRun());
    QVERIFY(window->openPicture(picture(QStringLiteral("scan.gif"))));
    QCOMPARE(window->recognition()->outcome(), Recognition::Outcome::Unsupported);
    QTRY_COMPARE_WITH_TIMEOUT(log.withAction(QStringLiteral("result")).size(), 2, 20000);
    QCOMPARE(window->statusText(), QStringLiteral("Picture not supported: unsupported format"));

    // Back to it: no recognition, no report, the text at once.
    QVERIFY(window->openPicture(picture(QStringLiteral("harbour.png"))));
    QCOMPARE(window->recognition()->outcome(), Recognition::Outcome::Text);
    QCOMPARE(window->recognition()->text(), QStringLiteral("Morning"));
    // The recognition's own time, whatever the machine made of the slow
    // module's second: "1 line, 1.0 s".
    QVERIFY2(QRegularExpression(QStringLiteral("^1 line, \\d+\\.\\d s$")).match(window->statusText()).hasMatch(),
             qPrintable(window->statusText()));
    QVERIFY(!window->isBusy());
    QTest::qWait(200);
    QCOMPARE(log.withAction(QStringLiteral("result")).size(), 2);
}

void TestViewerWindow::moduleProblemShown()
{
    const QString missing = dir.filePath(QStringLiteral("no-module-here"));
    ModuleLayer broken;
    QVERIFY(!broken.load(missing));
    auto window = makeWindow(&broken);
    QVERIFY2(window->statusText().startsWith(QStringLiteral("Text recognition unavailable: ")),
             qPrintable(window->statusText()));
    QVERIFY(window->statusText().contains(missing));

    // Pictures are still shown, without their text.
    QVERIFY(window->openPicture(picture(QStringLiteral("harbour.png"))));
    QVERIFY(window->canvas()->hasPicture());
    QVERIFY(window->statusText().contains(missing));
    QVERIFY(!window->isBusy());
    QVERIFY(!window->findChild<QAction*>("copyAction")->isEnabled());
}

void TestViewerWindow::engineFailureShownInFull()
{
    // A recognition that never ends by itself, and the report of a failed
    // one prepared here, as the layer sends it.
    SlowModule slow(tsvFile(QStringLiteral("nothing.tsv"), testsupport::tsvHeader()));
    EnvironmentVariable endless("FAKE_TESSERACT_DELAY", "60");
    QVERIFY(slow.layer.isLoaded());
    auto window = makeWindow(&slow.layer);
    const QString path = picture(QStringLiteral("harbour.png"));
    QVERIFY(window->openPicture(path));
    QVERIFY(slow.waitForRun());
    QVERIFY(window->isBusy());

    const QString reason = QStringLiteral("Failed loading language 'xyz'");
    QVariantMap report = imageKeys(path);
    report.insert(QStringLiteral("action"), QStringLiteral("result"));
    report.insert(QStringLiteral("status"), QStringLiteral("fail"));
    report.insert(QStringLiteral("reason"), QStringLiteral("ocrfail"));
    report.insert(QStringLiteral("costtime"), QStringLiteral("120"));
    report.insert(QStringLiteral("error"), reason);
    QVERIFY(QMetaObject::invokeMethod(slow.layer.widget(), "sendInfo", Qt::DirectConnection,
                                      Q_ARG(QString, QStringLiteral("oversea_lumaread")),
                                      Q_ARG(QVariantMap, report)));

    QCOMPARE(window->recognition()->outcome(), Recognition::Outcome::Failed);
    QCOMPARE(window->recognition()->error(), reason);
    QVERIFY(!window->isBusy());
    const QString told = QStringLiteral("Text recognition failed: ") + reason;
    QCOMPARE(window->statusText(), told);
    QCOMPARE(window->noticeText(), told);
    QVERIFY(!window->findChild<QAction*>("copyAction")->isEnabled());
    // The whole of it is seen, however long: the bar lies over the picture
    // area and grows to hold its text.
    QWidget* bar = window->findChild<QWidget*>(QStringLiteral("noticeBar"));
    QVERIFY(bar && bar->isVisible());
    QVERIFY(window->scrollArea()->viewport()->rect().contains(bar->geometry()));
    const QString longer = told + QStringLiteral(" (") + QString(400, QLatin1Char('x')) + QLatin1Char(')');
    report.insert(QStringLiteral("error"), longer.mid(told.size() - reason.size()));
    QVERIFY(QMetaObject::invokeMethod(slow.layer.widget(), "sendInfo", Qt::DirectConnection,
                                      Q_ARG(QString, QStringLiteral("oversea_lumaread")),
                                      Q_ARG(QVariantMap, report)));
    QCOMPARE(window->noticeText(), longer);
    QVERIFY(bar->height() >= bar->minimumSizeHint().height());
    QVERIFY(window->scrollArea()->viewport()->rect().contains(bar->geometry()));

    // The next picture starts afresh.
    window->closePicture();
    QCOMPARE(window->noticeText(), QString());
}

void TestViewerWindow::stepsPastWhatIsNotAPicture()
{
    QTemporaryDir folder;
    QImage page(240, 160, QImage::Format_RGB32);
    page.fill(Qt::white);
    QVERIFY(page.save(folder.filePath(QStringLiteral("a.png"))));
    for (const char* name : {"b.png", "c.jpg"}) {
        QFile broken(folder.filePath(QLatin1String(name)));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture\n");
    }
    QVERIFY(page.save(folder.filePath(QStringLiteral("d.png"))));

    auto window = makeWindow();
    auto shown = [&] { return QFileInfo(window->currentPath()).fileName(); };
    QVERIFY(window->openPicture(folder.filePath(QStringLiteral("a.png"))));
    QTest::keyClick(window.get(), Qt::Key_Right);
    QCOMPARE(shown(), QStringLiteral("d.png"));
    QVERIFY2(window->statusBar()->currentMessage().contains(QStringLiteral("b.png, c.jpg")),
             qPrintable(window->statusBar()->currentMessage()));
    QTest::keyClick(window.get(), Qt::Key_Right);
    QCOMPARE(shown(), QStringLiteral("d.png"));
    QTest::keyClick(window.get(), Qt::Key_Left);
    QCOMPARE(shown(), QStringLiteral("a.png"));

    // Opened directly, a file that is no picture does not strand the user.
    QVERIFY(!window->openPicture(folder.filePath(QStringLiteral("b.png"))));
    QVERIFY(window->findChild<QAction*>("nextAction")->isEnabled());
    QVERIFY(window->findChild<QAction*>("previousAction")->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_Right);
    QCOMPARE(shown(), QStringLiteral("d.png"));
    QVERIFY(!window->openPicture(folder.filePath(QStringLiteral("c.jpg"))));
    QTest::keyClick(window.get(), Qt::Key_Left);
    QCOMPARE(shown(), QStringLiteral("a.png"));
    QSignalSpy finished(window->recognition(), &Recognition::finished);
    if (window->recognition()->isRunning())
        QVERIFY(testsupport::waitForSignals(finished, 1));
}

void TestViewerWindow::caretKeysAreTheLayersWhileItHasTheFocus()
{
    QTemporaryDir folder;
    for (const char* name : {"a.png", "b.png"})
        QVERIFY(QFile::copy(picture(QStringLiteral("harbour.png")), folder.filePath(QLatin1String(name))));
    auto window = makeWindow();
    auto shown = [&] { return QFileInfo(window->currentPath()).fileName(); };
    QVERIFY(openAndWait(*window, folder.filePath(QStringLiteral("a.png"))));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QWidget* layer = nullptr;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (QLatin1String(w->metaObject()->className()) == QLatin1String("OcrTextLayerWidget"))
            layer = w;
    }
    QVERIFY(layer);
    // The view is named for screen readers; Tab goes on to the layer.
    auto* view = window->findChild<QScrollArea*>();
    QVERIFY(view);
    QCOMPARE(view->accessibleName(), QStringLiteral("Picture"));
    layer->setFocus(Qt::TabFocusReason);
    QVERIFY(layer->hasFocus());

    // Left and Right move the layer's caret; the picture stays.
    QTest::keyClick(layer, Qt::Key_Right);
    QTest::keyClick(layer, Qt::Key_Left);
    QCOMPARE(shown(), QStringLiteral("a.png"));
    // Alt+Right and Page Up step through the pictures from the layer too.
    QTest::keyClick(layer, Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(shown(), QStringLiteral("b.png"));
    // The layer keeps the focus over the step: the reader stays in the
    // text, and hears the next picture's when it arrives.
    QVERIFY(layer->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
    QCOMPARE(shown(), QStringLiteral("a.png"));
    QVERIFY(layer->hasFocus());
    // Closed, the picture takes the focus with it for good.
    window->findChild<QAction*>("closeAction")->trigger();
    QVERIFY(!layer->hasFocus());
    QCoreApplication::processEvents(); // the user opens the next one later
    QVERIFY(openAndWait(*window, folder.filePath(QStringLiteral("b.png"))));
    QVERIFY(!layer->hasFocus());
    QSignalSpy finished(window->recognition(), &Recognition::finished);
    if (window->recognition()->isRunning())
        QVERIFY(testsupport::waitForSignals(finished, 1));
}

void TestViewerWindow::ocrButtonInsideTheViewAfterZoomAndResize()
{
    auto window = makeWindow();
    QVERIFY(openAndWait(*window, picture(QStringLiteral("harbour.png"))));
    const int size = ModuleLayer::ocrButtonSize(window->canvas());
    QScrollBar* vertical = window->scrollArea()->verticalScrollBar();
    auto buttonInView = [&] {
        const QRect inView(window->canvas()->mapFromParent(QPoint(0, 0)),
                           window->scrollArea()->viewport()->size());
        return inView.contains(QRect(window->ocrButtonPos(), QSize(size, size)));
    };

    // Zooming in until scroll bars come: they come after the zoom, when the
    // scroll area lays itself out, and take room from the view.
    bool scrolled = false;
    for (int i = 0; i < 10 && !scrolled; ++i) {
        QTest::keyClick(window.get(), Qt::Key_Plus, Qt::ControlModifier);
        QTest::qWait(20);
        scrolled = vertical->isVisible();
        QVERIFY2(buttonInView(), qPrintable(QStringLiteral("at %1 %").arg(qRound(window->zoom() * 100))));
    }
    QVERIFY(scrolled);

    // Back to a zoom without scroll bars, and a window made narrow.
    QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier);
    QTRY_VERIFY(!vertical->isVisible());
    QVERIFY(buttonInView());
    window->resize(500, 200);
    QTRY_VERIFY(vertical->isVisible());
    QTest::qWait(20);
    QVERIFY(buttonInView());
}

void TestViewerWindow::contextMenuCopies()
{
    auto window = makeWindow();
    QVERIFY(openAndWait(*window, picture(QStringLiteral("harbour.png"))));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));

    // A right click on the text: the layer leaves it to the viewer's menu.
    QWidget* layer = module->widget();
    QStringList offered;
    QTimer::singleShot(0, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                offered << action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        }
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QLatin1String("copyAllAction"))
                action->trigger();
        }
        menu->close();
    });
    const QPoint at(60, 60);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, layer->mapToGlobal(at));
    QCoreApplication::sendEvent(layer, &click);

    QCOMPARE(offered, (QStringList{QStringLiteral("Copy"), QStringLiteral("Select All"),
                                   QStringLiteral("Copy All Text")}));
    QCOMPARE(clipboard->text(), kHarbourText);
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Copied 8 words"));
}

void TestViewerWindow::copyFeedbackAndEscape()
{
    auto window = makeWindow();
    QVERIFY(openAndWait(*window, picture(QStringLiteral("harbour.png"))));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));

    // Nothing selected: the menu's Copy says so and the clipboard keeps
    // what it had.
    window->findChild<QAction*>("copyAction")->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("before"));
    QVERIFY2(window->statusBar()->currentMessage().startsWith(QStringLiteral("Nothing is selected")),
             qPrintable(window->statusBar()->currentMessage()));

    // The layer's own Ctrl+C: the viewer counts what went to the clipboard.
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    QTRY_COMPARE(window->statusBar()->currentMessage(), QStringLiteral("Copied 8 words"));
    QCOMPARE(clipboard->text(), kHarbourText);

    // Escape lets go of the selection, wherever the keyboard is.
    window->scrollArea()->setFocus();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QCOMPARE(module->selectedText(), QString());
    clipboard->setText(QStringLiteral("after"));
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("after"));
}

void TestViewerWindow::languageMenu()
{
    viewerSettingsReset();
    const QString german = picture(QStringLiteral("german.png"));
    QVERIFY(testsupport::drawTextPicture({QStringLiteral("Größe der Straße")}, font).save(german));

    auto window = makeWindow();
    // The window is up before Tesseract has listed its languages.
    QVERIFY(window->installedLanguages()->isLookingUp());
    QMenu* menu = window->findChild<QMenu*>(QStringLiteral("languageMenu"));
    QCOMPARE(checkedLanguages(*window), QStringList{QStringLiteral("eng")});
    QVERIFY(waitForLanguages(*window));
    QStringList offered;
    for (QAction* action : menu->actions()) {
        if (action->isCheckable())
            offered << action->data().toString();
    }
    QVERIFY(offered.contains(QStringLiteral("eng")) && offered.contains(QStringLiteral("deu")));
    QVERIFY(!offered.contains(QStringLiteral("osd")));
    QVERIFY(menu->actions().last()->text().contains(QStringLiteral("apt-get install tesseract-ocr-")));

    QVERIFY(openAndWait(*window, german));
    QCOMPARE(window->recognition()->outcome(), Recognition::Outcome::Text);
    QVERIFY(window->recognition()->text().simplified() != QStringLiteral("Größe der Straße"));

    // German as well: the picture shown is read again, at once.
    QSignalSpy finished(window->recognition(), &Recognition::finished);
    QAction* deu = menu->findChild<QAction*>(QStringLiteral("language_deu"));
    QAction* eng = menu->findChild<QAction*>(QStringLiteral("language_eng"));
    QVERIFY(deu && eng);
    deu->trigger();
    QCOMPARE(module->languages(), (QStringList{QStringLiteral("deu"), QStringLiteral("eng")}));
    QVERIFY(testsupport::waitForSignals(finished, 1));
    QCOMPARE(window->recognition()->text().simplified(), QStringLiteral("Größe der Straße"));

    // The last language cannot be taken away.
    eng->trigger();
    deu->trigger();
    QCOMPARE(module->languages(), QStringList{QStringLiteral("deu")});
    QVERIFY(deu->isChecked());

    // Remembered for the next session.
    window.reset();
    module->setLanguages({QStringLiteral("eng")});
    auto next = makeWindow();
    QCOMPARE(module->languages(), QStringList{QStringLiteral("deu")});
    QCOMPARE(checkedLanguages(*next), QStringList{QStringLiteral("deu")});
    next.reset();
    viewerSettingsReset();
    module->setLanguages({QStringLiteral("eng")});
}

void TestViewerWindow::rememberedLanguageThatIsNotInstalled()
{
    viewerSettingsReset();
    QSettings(QStringLiteral("lumaread"), QStringLiteral("lumaread-viewer"))
        .setValue(QStringLiteral("languages"), QStringList{QStringLiteral("eng"), QStringLiteral("xyz")});
    auto window = makeWindow();
    QVERIFY(waitForLanguages(*window));
    const QString hint = window->noticeText();
    QVERIFY2(hint.contains(QStringLiteral("apt-get install tesseract-ocr-xyz")), qPrintable(hint));
    QCOMPARE(checkedLanguages(*window), (QStringList{QStringLiteral("eng"), QStringLiteral("xyz")}));

    // Every picture fails then, in Tesseract's words, never read in
    // English alone; the hint stays above the failure.
    QVERIFY(openAndWait(*window, picture(QStringLiteral("harbour.png"))));
    QCOMPARE(window->recognition()->outcome(), Recognition::Outcome::Failed);
    const QString told = QStringLiteral("Text recognition failed: Failed loading language 'xyz'");
    QCOMPARE(window->statusText(), told);
    QCOMPARE(window->noticeText(), hint + QLatin1Char('\n') + told);
    QVERIFY(openAndWait(*window, picture(QStringLiteral("big.png"))));
    QCOMPARE(window->noticeText(), hint + QLatin1Char('\n') + told);
    // Until the user closes the bar.
    QWidget* bar = window->findChild<QWidget*>(QStringLiteral("noticeBar"));
    QVERIFY(bar);
    QToolButton* close = bar->findChild<QToolButton*>();
    QVERIFY(close);
    close->click();
    QCOMPARE(window->noticeText(), QString());
    QVERIFY(openAndWait(*window, picture(QStringLiteral("harbour.png"))));
    QCOMPARE(window->noticeText(), told);
    QCOMPARE(module->fullText(), QString());
    window.reset();
    viewerSettingsReset();
    module->setLanguages({QStringLiteral("eng")});
}

void TestViewerWindow::openDialogOffersWhatTheLayerReads()
{
    const QString filter = ViewerWindow::openFilter();
    for (const char* pattern : {"*.png", "*.jpg", "*.bmp"})
        QVERIFY2(filter.contains(QLatin1String(pattern)), qPrintable(filter));
    QVERIFY2(!filter.contains(QStringLiteral("gif"), Qt::CaseInsensitive), qPrintable(filter));
    QVERIFY(!filter.contains(QStringLiteral("(*)")));
}

void TestViewerWindow::layerGoesWithTheModule()
{
    // What the viewer's main does at its end, window closed: the layer,
    // and with it its copy of the picture, goes with the module object.
    // The copies go to a temporary folder of this test's own.
    QTemporaryDir temporary;
    EnvironmentVariable tmpdir("TMPDIR", QFile::encodeName(temporary.path()));
    QCOMPARE(QDir::tempPath(), temporary.path());
    auto owner = std::make_unique<ModuleLayer>();
    QVERIFY(owner->load(testsupport::moduleDir()));
    // This process has one module, hence one layer: the module object of
    // the other tests hands it over.
    QPointer<QWidget> layer = owner->widget();
    QVERIFY(layer);
    auto window = makeWindow(owner.get());
    QVERIFY(openAndWait(*window, picture(QStringLiteral("harbour.png"))));
    QCOMPARE(window->recognition()->outcome(), Recognition::Outcome::Text);
    window.reset();
    QVERIFY(layer);
    owner.reset();
    QVERIFY(layer.isNull());
    QCOMPARE(QDir(temporary.path()).entryList({QStringLiteral("lumaread*")},
                                              QDir::AllEntries | QDir::Hidden | QDir::System),
             QStringList());
    // The module builds a new layer for whoever asks next.
    QVERIFY(module->load(testsupport::moduleDir()));
    QVERIFY(module->widget());
}

QTEST_MAIN(TestViewerWindow)
#include "tst_viewerwindow.moc"

#else

#include <cstdio>

int main()
{
    std::puts("SKIP: the viewer is not built (LUMAREAD_BUILD_HOST=OFF)");
    return 0;
}

#endif
