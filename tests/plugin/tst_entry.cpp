// The module as a host sees it: the exported entry, the layer it hands out
// and that layer's meta-object; and the construction of the layer itself.
#include "common/layeraccess.h"
#include "common/testsupport.h"
#include "layerfixture.h"
#include "plugin/ocrtextlayerwidget.h"

#include <QApplication>
#include <QFile>
#include <QLibrary>
#include <QMetaMethod>
#include <QPointer>
#include <QProcess>
#include <QResource>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lumaread;

namespace {

using EntryFunction = QWidget* (*)();

// Paths of the button's pictures, checked to be absent before the module is loaded and present
// once it has handed out a layer.
const QStringList kButtonPictures = {
    QStringLiteral(":/Resources/ocr.svg"),
    QStringLiteral(":/Resources/ocr_hover.svg"),
    QStringLiteral(":/Resources/ocr_clicked.svg"),
    QStringLiteral(":/Resources/ocr_activated.svg"),
    QStringLiteral(":/Resources/ocr_activated_hover.svg"),
    QStringLiteral(":/Resources/ocr_activated_clicked.svg"),
};

// Lists direct children by class name. The module brings its own copy of the layer's code, so its
// objects can't be matched against the types linked into this test; the name in the meta-object
// works across that border.
QStringList childClassNames(const QObject* object)
{
    QStringList names;
    for (const QObject* child : object->children())
        names << QString::fromLatin1(child->metaObject()->className());
    return names;
}

// Counts parentless layers, hidden ones included, since topLevelWidgets lists them too. A layer
// attached to a host is a child and drops out of the count.
int layersAmongTopLevelWidgets()
{
    int count = 0;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* w : windows)
        count += qstrcmp(w->metaObject()->className(), "OcrTextLayerWidget") == 0;
    return count;
}

} // namespace

// The module's layer lives as long as the process and is shared by the tests, so the order of the
// slots matters: the first one needs an untouched module, and the one that destroys the layer
// comes after those that use it.
class TestEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // The plain module, loaded the way a host loads it. The first test sees
    // the process before the first entryObject call.
    void entryObjectHandsOutOneHiddenParentlessLayer();
    void buttonPicturesComeFromTheModulesResourceFile();
    void metaObjectIsTheLayers();
    void metaMethods_data();
    void metaMethods();
    void attachByName_data();
    void attachByName();
    void moduleExportsOnlyEntryObject();
    void debugModuleBuildsTheToolBar();
    void layerDestroyedWithItsHostIsReplaced();

    // The layer's construction, on the code linked into this test.
    void constructionGivesTheInitialState();
    void constructionSwitches_data();
    void constructionSwitches();
    void textModeSignalReachesItsSlotThroughTheEventLoop();

private:
    EntryFunction load(QLibrary& library, const QString& dir);

    // Destroying a QLibrary doesn't unload the library, so the code stays mapped for layers that
    // are still alive.
    QLibrary module;
    QLibrary debugModule;
    // Null until initTestCase has loaded the module; the tests call it without checking.
    EntryFunction entryObject = nullptr;
    // Holds the pictures the tests write and is removed with its content when this object goes.
    QTemporaryDir files;
};

EntryFunction TestEntry::load(QLibrary& library, const QString& dir)
{
    // Never unloaded: the layers it hands out run its code until the end.
    library.setFileName(dir + QStringLiteral("/lumaread_sdk.so"));
    // A failure is logged with the loader's reason and returned as null, as is a missing entry, so
    // the caller needs a single check.
    if (!library.load()) {
        qWarning("%s", qPrintable(library.errorString()));
        return nullptr;
    }
    // Resolving by the plain name works for a function exported without C++ name mangling. The
    // cast can't be verified: EntryFunction has to match the real signature.
    return reinterpret_cast<EntryFunction>(library.resolve("entryObject"));
}

// Proves the starting point before loading: no button picture is built into the test itself, so
// those found later must come from the module, and no layer exists yet. If a check fails here, Qt
// Test skips the test functions.
void TestEntry::initTestCase()
{
    QVERIFY(files.isValid());
    for (const QString& picture : kButtonPictures)
        QVERIFY2(!QFile::exists(picture), qPrintable(picture));
    QCOMPARE(layersAmongTopLevelWidgets(), 0);
    entryObject = load(module, testsupport::moduleDir());
    QVERIFY(entryObject);
}

// Asks twice and then counts, because equal pointers alone wouldn't show a second layer created on
// the side.
void TestEntry::entryObjectHandsOutOneHiddenParentlessLayer()
{
    QWidget* layer = entryObject();
    QVERIFY(layer);
    QCOMPARE(entryObject(), layer);
    QCOMPARE(layersAmongTopLevelWidgets(), 1);

    QVERIFY(!layer->isVisible());
    QVERIFY(layer->isHidden());
    QVERIFY(!layer->parent());
    const QVariant version = layer->property("sdk_version");
    // toString would also accept a value of another type that converts to text, so the stored type
    // is checked separately.
    QCOMPARE(version.userType(), int(QMetaType::QString));
    QCOMPARE(version.toString(), QStringLiteral(LUMAREAD_VERSION));
    QVERIFY(!layer->property("raw_size").isValid());
    // An invalid value could also be one that was set as such; the list of names shows that the
    // property was not set at all.
    QVERIFY(!layer->dynamicPropertyNames().contains("raw_size"));
    QCOMPARE(layer->focusPolicy(), Qt::StrongFocus);
    QVERIFY(layer->hasMouseTracking());
    QVERIFY(layer->windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));
    const QStringList children = childClassNames(layer);
    // No helper objects exist before the first attach in the plain module. On failure the message
    // lists the children that were found.
    QVERIFY2(!children.contains(QStringLiteral("Toast")), qPrintable(children.join(',')));
    QVERIFY2(!children.contains(QStringLiteral("DbgToolBar")), qPrintable(children.join(',')));
    QVERIFY2(!children.contains(QStringLiteral("OcrLogic")), qPrintable(children.join(',')));
}

void TestEntry::buttonPicturesComeFromTheModulesResourceFile()
{
    // Makes sure a layer has been created, and the pictures registered with it, even when this
    // test is run alone.
    QVERIFY(entryObject());
    for (const QString& picture : kButtonPictures) {
        QVERIFY2(QFile::exists(picture), qPrintable(picture));
        QVERIFY2(!QPixmap(picture).isNull(), qPrintable(picture)); // the SVG plug-in is there
    }
    // The registered file is exactly build/module/resource/lumaread_sdk.rcc:
    // only that name unregisters it.
    QVERIFY(QResource::unregisterResource(testsupport::rccFile()));
    QVERIFY(!QFile::exists(kButtonPictures.first()));
    // Put back at once, because the registration is global to the process and later tests use the
    // same module.
    QVERIFY(QResource::registerResource(testsupport::rccFile()));
    QVERIFY(QFile::exists(kButtonPictures.first()));
}

// The superclass is compared by address, which holds because the module and this test share one Qt
// widgets library. The layer's own class can be compared by name only.
void TestEntry::metaObjectIsTheLayers()
{
    const QMetaObject* meta = entryObject()->metaObject();
    QCOMPARE(meta->className(), "OcrTextLayerWidget");
    QCOMPARE(meta->superClass(), &QWidget::staticMetaObject);
    // methodCount includes inherited methods, so the offset is subtracted. The 26 are 2 signals,
    // 12 slots and 12 invokable methods, the same as the rows of metaMethods_data.
    QCOMPARE(meta->methodCount() - meta->methodOffset(), 26);
}

// Pins the layer's callable interface in its exact order. A row's place in the list is the
// method's index within the class, so a row inserted or moved shifts the index of those after it.
void TestEntry::metaMethods_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("access");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<QByteArray>("returnType");

    const int signal = QMetaMethod::Signal;
    const int slot = QMetaMethod::Slot;
    const int method = QMetaMethod::Method;
    const int pub = QMetaMethod::Public;
    const int priv = QMetaMethod::Private;
    const QByteArrayList none;
    // A parameter declared without a name is reported as an empty string, so one unnamed parameter
    // gives a list of one empty entry and not an empty list.
    const QByteArrayList one = {QByteArray()};
    struct Row
    {
        int kind;
        int access;
        const char* signature;
        QByteArrayList names;
        const char* returnType;
    };
    const QList<Row> rows = {
        {signal, pub, "textMode()", none, "void"},
        {signal, pub, "sendInfo(QString,QVariantMap)", {QByteArray(), QByteArray()}, "void"},
        {slot, priv, "_onExecuteFinished(QString,int,bool)", {QByteArray(), QByteArray(), QByteArray()},
         "void"},
        {slot, priv, "_onTimeout()", none, "void"},
        {slot, priv, "_onDbgModeChanged(int)", one, "void"},
        {slot, priv, "_onWordFrameStateChanged(int)", one, "void"},
        {slot, priv, "_onParagraphFrameStateChanged(int)", one, "void"},
        {slot, priv, "_onCompositionModeChanged(int)", one, "void"},
        {slot, priv, "_onConfChanged(int)", one, "void"},
        {slot, priv, "_onStayOnTopHitChanged(int)", one, "void"},
        {slot, priv, "_onCopy()", none, "void"},
        {slot, priv, "_onCopyAll()", none, "void"},
        {slot, priv, "_showFullText()", none, "void"},
        {slot, priv, "_onTextMode()", none, "void"},
        {method, pub, "attach(QWidget*,QString,QPoint,int*)", {"host", "pixPath", "topLeft", "timeSpend"},
         "void"},
        {method, pub, "attach(QWidget*,QString,QPoint)", {"host", "pixPath", "topLeft"}, "void"},
        {method, pub, "detach()", none, "void"},
        {method, pub, "attachToAnotherWindow(int)", {"wid"}, "void"},
        {method, pub, "detachToAnotherWindow()", none, "void"},
        {method, pub, "setDbgPanelShow(bool)", one, "void"},
        {method, pub, "setPixmapShow(bool)", one, "void"},
        {method, pub, "getFullText()", none, "QString"},
        {method, pub, "getSelectedText()", none, "QString"},
        {method, pub, "updateScaleRatio(double)", one, "void"},
        {method, pub, "updatePos(QPoint,QPoint)", {"pos", "ocrBtnPos"}, "void"},
        {method, pub, "updatePixmap(QPixmap)", {"pix"}, "void"},
    };
    // The index goes in front of the signature in the row's name, for instance "15
    // attach(QWidget*,QString,QPoint)", which also keeps the names distinct.
    for (int i = 0; i < rows.size(); ++i) {
        const Row& r = rows.at(i);
        QTest::addRow("%d %s", i, r.signature)
            << r.kind << r.access << QByteArray(r.signature) << r.names << QByteArray(r.returnType);
    }
}

void TestEntry::metaMethods()
{
    QFETCH(int, kind);
    QFETCH(int, access);
    QFETCH(QByteArray, signature);
    QFETCH(QByteArrayList, names);
    QFETCH(QByteArray, returnType);

    // Reads the index back from the row's name: the text before the first space, so "15
    // attach(QWidget*,QString,QPoint)" gives 15. Changing the format in metaMethods_data breaks
    // this.
    const int index = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 0, 0).toInt();
    const QMetaObject* meta = entryObject()->metaObject();
    // The index counts from the class's own first method, while method() counts from the top of
    // the inheritance chain.
    const QMetaMethod m = meta->method(meta->methodOffset() + index);
    QCOMPARE(m.methodSignature(), signature);
    QCOMPARE(int(m.methodType()), kind);
    QCOMPARE(int(m.access()), access);
    QCOMPARE(m.parameterNames(), names);
    QCOMPARE(QByteArray(m.typeName()), returnType);
    // The three-argument attach is moc's clone of the four-argument one,
    // made from the default argument; no other method is a clone.
    const bool cloned = m.attributes() & QMetaMethod::Cloned;
    // Index 15 is the sixteenth row, right behind the full attach at 14, as moc places a clone
    // after the method it comes from.
    QCOMPARE(cloned, index == 15);
    // The host finds each method by its signature.
    QCOMPARE(meta->indexOfMethod(signature.constData()), meta->methodOffset() + index);
}

void TestEntry::attachByName_data()
{
    QTest::addColumn<bool>("withTimeSpend");
    QTest::newRow("three arguments") << false;
    QTest::newRow("four arguments") << true;
}

// Calls attach through the meta-object, as a host without the layer's header has to. The rejected
// picture gives a complete report without waiting for a recognition.
void TestEntry::attachByName()
{
    QFETCH(bool, withTimeSpend);
    QWidget* layer = entryObject();
    // A readable GIF: rejected by its suffix, so the operation reports at once.
    const QString gif = files.filePath(QStringLiteral("scan.GIF"));
    QVERIFY(layerfixture::writeFile(gif, layerfixture::tinyGif()));
    QWidget host;
    // The signal is named by string because the layer is known here as a plain QWidget, and the
    // signal's address in this test would belong to the linked copy of the class, not to the
    // module's.
    QSignalSpy reports(layer, SIGNAL(sendInfo(QString, QVariantMap)));
    // An arbitrary marker: if attach wrote a time for the rejected picture, the value would
    // change.
    int timeSpend = 4711;
    bool invoked = false;
    if (withTimeSpend)
        invoked = QMetaObject::invokeMethod(layer, "attach", Q_ARG(QWidget*, &host), Q_ARG(QString, gif),
                                            Q_ARG(QPoint, QPoint(5, 6)), Q_ARG(int*, &timeSpend));
    else
        invoked = QMetaObject::invokeMethod(layer, "attach", Q_ARG(QWidget*, &host), Q_ARG(QString, gif),
                                            Q_ARG(QPoint, QPoint(5, 6)));
    QVERIFY(invoked);
    // Layer and caller share a thread, so invokeMethod calls directly and the report is already
    // there when it returns.
    QCOMPARE(reports.count(), 1);
    const QVariantMap expected = layerfixture::merged(
        {{QStringLiteral("action"), QStringLiteral("result")},
         {QStringLiteral("status"), QStringLiteral("fail")},
         {QStringLiteral("reason"), QStringLiteral("notsupport")},
         {QStringLiteral("costtime"), QStringLiteral("0")}},
        layerfixture::imageInfo(gif, 1, 1));
    const QString mismatch = layerfixture::reportMismatch(reports.first(), expected);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(timeSpend, 4711);
    // A rejected picture must leave the layer hidden and without a parent. Since the host is a
    // local variable, a layer that had become its child would be destroyed at the end of this
    // test.
    QVERIFY(!layer->isVisible());
    QVERIFY(!layer->parent());
}

// Reads the dynamic symbol table with nm and sorts the names into functions, which must be
// entryObject alone, and other symbols, which are just printed.
void TestEntry::moduleExportsOnlyEntryObject()
{
    const QString nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
    if (nm.isEmpty())
        QSKIP("nm (binutils) is not installed: the export list cannot be read");
    QProcess process;
    process.start(nm, {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                       testsupport::moduleDir() + QStringLiteral("/lumaread_sdk.so")});
    // Also false when nm could not be started, so that case fails here and isn't mistaken for an
    // empty list.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    QStringList functions;
    QStringList others;
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        // A line for a defined symbol holds address, type letter and name, such as "0000 T
        // entryObject". Shorter ones, like the empty piece after the last line break, are skipped.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        const QByteArray type = fields.at(1);
        const QString name = QString::fromLatin1(fields.at(2));
        // T and t mark code, W and w weak symbols such as inline functions and templates, i
        // indirect functions. Weak ones count, since they are what a C++ library most easily
        // exports by accident.
        if (type == "T" || type == "t" || type == "W" || type == "w" || type == "i")
            functions << name;
        else
            others << name;
    }
    QCOMPARE(functions, QStringList({QStringLiteral("entryObject")}));
    if (!others.isEmpty())
        qInfo("other dynamic symbols: %s", qPrintable(others.join(' ')));
}

// The debug build has the same file name in another directory and is loaded beside the plain one.
// Each module must keep its own layer, so the two entries return different objects while repeated
// calls to one agree.
void TestEntry::debugModuleBuildsTheToolBar()
{
    const EntryFunction debugEntry = load(debugModule, testsupport::debugModuleDir());
    QVERIFY(debugEntry);
    QWidget* layer = debugEntry();
    QVERIFY(layer);
    QVERIFY(layer != entryObject());
    QCOMPARE(debugEntry(), layer);
    QCOMPARE(layer->metaObject()->className(), "OcrTextLayerWidget");
    const QStringList children = childClassNames(layer);
    QCOMPARE(children.count(QStringLiteral("DbgToolBar")), 1);
    QVERIFY(!children.contains(QStringLiteral("Toast")));
    QVERIFY(!layer->isVisible());
    QVERIFY(!layer->parent());
    QCOMPARE(layer->property("sdk_version").toString(), QStringLiteral(LUMAREAD_VERSION));
}

// The attached layer is a child of the host and is deleted with it. The next entryObject call must
// notice this and build a new layer, not return the stale pointer.
void TestEntry::layerDestroyedWithItsHostIsReplaced()
{
    // A QPointer turns null when its widget is destroyed, which makes the deletion visible below
    // without touching freed memory.
    const QPointer<QWidget> old = entryObject();
    QVERIFY(old);
    const QString picture = files.filePath(QStringLiteral("page.png"));
    // A picture with text in it, so that the recognition has something to work on when the host
    // goes away.
    QVERIFY(testsupport::drawTextPicture({QStringLiteral("Destroyed with its host")},
                                         testsupport::testFont(QStringLiteral("Liberation Sans"), 32))
                .save(picture));

    // Created on the heap because the test deletes it in the middle, taking the layer along.
    auto* host = new QWidget;
    host->resize(800, 600);
    host->show();
    QVERIFY(QMetaObject::invokeMethod(old, "attach", Q_ARG(QWidget*, host), Q_ARG(QString, picture),
                                      Q_ARG(QPoint, QPoint(10, 20))));
    QCOMPARE(old->parentWidget(), host);
    QVERIFY(old->isVisible());
    // Shows that the old layer carried a raw size, so its absence on the new layer means
    // something.
    QVERIFY(old->property("raw_size").isValid());

    // The host closes its picture view while the recognition may still run.
    delete host;
    QVERIFY(old.isNull());

    const QPointer<QWidget> fresh = entryObject();
    QVERIFY(fresh);
    // The replacement becomes the shared layer in its turn. It isn't compared with the old
    // address, because the allocator may reuse that memory; its fresh state is what counts.
    QCOMPARE(entryObject(), fresh.data());
    QVERIFY(!fresh->isVisible());
    QVERIFY(!fresh->parent());
    QCOMPARE(fresh->property("sdk_version").toString(), QStringLiteral(LUMAREAD_VERSION));
    QVERIFY(!fresh->property("raw_size").isValid());
    QCOMPARE(fresh->metaObject()->className(), "OcrTextLayerWidget");
    QTest::qWait(50); // events meant for the old layer must find nothing
    QVERIFY(fresh);
}

// Uses the class linked into this test, since the module's private state can't be reached through
// the exported entry. Without switches, no debug or toast helper exists and nothing is attached.
void TestEntry::constructionGivesTheInitialState()
{
    using A = OcrTextLayerWidgetTestAccess;
    OcrTextLayerWidget w(nullptr);
    QVERIFY(!A::ocrLogic(w));
    QVERIFY(A::pixmap(w).isNull());
    QCOMPARE(A::scaleRatio(w), 1.0);
    QVERIFY(!A::resultReady(w));
    QVERIFY(A::pendingRequests(w).isEmpty());
    QVERIFY(A::requestKey(w).isEmpty());
    QVERIFY(A::attachedPath(w).isEmpty());
    QVERIFY(!A::textModeOn(w));
    QCOMPARE(A::selectionRect(w), QRectF());
    QVERIFY(A::selectionRect(w).isNull());
    QCOMPARE(A::selectType(w), 0);
    // 32 at 96 DPI.
    QCOMPARE(A::ocrBtnRect(w), QRect(0, 0, 32, 32));
    QVERIFY(!A::ocrBtnPressed(w));
    QVERIFY(!A::ocrBtnMoved(w));
    QVERIFY(!A::ocrBtnDragged(w));
    QCOMPARE(A::pressPos(w), QPoint(0, 0));
    QCOMPARE(A::curPos(w), QPoint(0, 0));
    QVERIFY(!A::selecting(w));
    QVERIFY(!A::wholeItemSelected(w));
    QCOMPARE(A::clickCount(w), 0);
    QTimer* timer = A::clickTimer(w);
    QVERIFY(timer);
    // The layer owns its timer, so the timer can't fire into a destroyed layer.
    QCOMPARE(timer->parent(), &w);
    QVERIFY(timer->isSingleShot());
    QVERIFY(!timer->isActive());
    QVERIFY(!A::pixmapShow(w));
    QVERIFY(!A::dbgMode(w));
    QVERIFY(!A::dbgPanelShow(w));
    QVERIFY(!A::wordFrame(w));
    QVERIFY(!A::paragraphFrame(w));
    QCOMPARE(A::compositionMode(w), 0);
    QCOMPARE(A::minConf(w), 0);
    QVERIFY(!A::toastEnabled(w));
    QVERIFY(!A::toast(w));
    QVERIFY(!A::dbgToolBar(w));
    QVERIFY(!A::dbgResultPanel(w));
    QCOMPARE(w.property("sdk_version"), QVariant(QStringLiteral(LUMAREAD_VERSION)));
    QVERIFY(!w.property("raw_size").isValid());
    QVERIFY(w.isHidden());
}

// All four combinations, so that one switch creating or suppressing the other's helper would be
// found.
void TestEntry::constructionSwitches_data()
{
    QTest::addColumn<bool>("dbgMode");
    QTest::addColumn<bool>("toastEnabled");
    QTest::newRow("both off") << false << false;
    QTest::newRow("toast") << false << true;
    QTest::newRow("debug tool bar") << true << false;
    QTest::newRow("both") << true << true;
}

void TestEntry::constructionSwitches()
{
    QFETCH(bool, dbgMode);
    QFETCH(bool, toastEnabled);
    using A = OcrTextLayerWidgetTestAccess;
    LayerSwitches switches;
    switches.dbgMode = dbgMode;
    switches.toastEnabled = toastEnabled;
    OcrTextLayerWidget w(nullptr, switches);
    // Looks at the children as well as the stored pointers: a helper must exist, belong to the
    // layer and not be built twice.
    const QStringList children = childClassNames(&w);
    QCOMPARE(children.count(QStringLiteral("Toast")), toastEnabled ? 1 : 0);
    QCOMPARE(children.count(QStringLiteral("DbgToolBar")), dbgMode ? 1 : 0);
    QCOMPARE(A::toast(w) != nullptr, toastEnabled);
    QCOMPARE(A::dbgToolBar(w) != nullptr, dbgMode);
    QCOMPARE(A::dbgMode(w), dbgMode);
    QCOMPARE(A::toastEnabled(w), toastEnabled);
    // The debug switch builds the tool bar, while the panel stays off until it is asked for
    // separately.
    QVERIFY(!A::dbgPanelShow(w));
    QVERIFY(!A::dbgResultPanel(w));
}

// The slot is connected so that it runs from the event loop: right after the emit nothing has
// changed, and one round of event processing turns text mode on and sends one report.
void TestEntry::textModeSignalReachesItsSlotThroughTheEventLoop()
{
    using A = OcrTextLayerWidgetTestAccess;
    OcrTextLayerWidget w(nullptr);
    QSignalSpy reports(&w, &OcrTextLayerWidget::sendInfo);
    emit w.textMode();
    QVERIFY(!A::textModeOn(w));
    QCOMPARE(reports.count(), 0);
    QCoreApplication::processEvents();
    QVERIFY(A::textModeOn(w));
    QCOMPARE(reports.count(), 1);
    // sendInfo carries a string and then the map, so the details are in argument 1.
    QCOMPARE(reports.first().at(1).toMap().value(QStringLiteral("item")).toString(),
             QStringLiteral("textmode_on"));
}

QTEST_MAIN(TestEntry)
#include "tst_entry.moc"
