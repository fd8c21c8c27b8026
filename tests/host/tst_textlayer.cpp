// lumaread/textlayer.h, the host header, against the real module loaded as a
// host loads it: its wrappers reach the layer by name, and a wrong module or
// no layer gives a clear error or empty answers, never a crash.
#include "common/testsupport.h"

#include <lumaread/textlayer.h>

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Runs its cases against one layer, loaded from the built module by initTestCase() and shared,
// with the host widget and the temporary folder, by the cases after it. cleanup() makes the
// layer's widget parentless between cases, so each can attach it or look at it afresh. The load
// cases compare a second load of the module with the first and feed the loader files that are no
// module. wrappersDriveTheLayer() follows a drawn picture from attach() through the result report
// to text, scaling, clipboard and detach(), and the last case makes the same calls where no layer
// answers.
class TestTextLayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void loadGivesTheOneLayer();
    void loadTurnsAwayWhatIsNoModule_data();
    void loadTurnsAwayWhatIsNoModule();
    void wrappersDriveTheLayer();
    void languagesOnlyWhereTheLayerHasThem();
    void noLayerAndForeignWidgetsAnswerEmpty();

private:
    QString modulePath() const;

    // Holds the drawn picture and the garbage file; QTemporaryDir removes both when the test
    // object goes.
    QTemporaryDir files;
    QLibrary library;
    // Empty until initTestCase() assigns the loaded one.
    lumaread::TextLayer layer;
    QWidget host;
};

QString TestTextLayer::modulePath() const
{
    return testsupport::moduleDir() + QLatin1Char('/') + lumaread::TextLayer::moduleFileName();
}

void TestTextLayer::initTestCase()
{
    QVERIFY(files.isValid());
    library.setFileName(modulePath());
    // Starts non-empty, so that the comparison with an empty string below proves that a successful
    // load clears it.
    QString error = QStringLiteral("not cleared");
    layer = lumaread::TextLayer::load(library, &error);
    QVERIFY2(layer.isValid(), qPrintable(error));
    QCOMPARE(error, QString());
    host.resize(900, 600);
    // A child widget is visible only while its parent is shown, and wrappersDriveTheLayer() checks
    // isVisible() after attaching.
    host.show();
}

void TestTextLayer::cleanup()
{
    // The module's one layer outlives every case; take it off the host.
    if (QWidget* widget = layer.widget()) {
        // detach() hides the widget but leaves it a child of the host, hence the separate
        // setParent(nullptr). Left as a child, it would be deleted along with the host.
        layer.detach();
        widget->setParent(nullptr);
    }
}

void TestTextLayer::cleanupTestCase()
{
    // With the layer goes its copy of the last picture.
    delete layer.widget();
}

void TestTextLayer::loadGivesTheOneLayer()
{
    QCOMPARE(layer.missingMethod(), QString());
    QCOMPARE(lumaread::TextLayer::moduleQtMajor(library), QT_VERSION_MAJOR);
    QCOMPARE(layer.sdkVersion(), QStringLiteral(LUMAREAD_VERSION));
    QCOMPARE(layer.widget()->metaObject()->className(), "OcrTextLayerWidget");
    QVERIFY(!layer.widget()->isVisible());
    // Qt Test runs the cases in the order they are declared, so no picture has been attached yet;
    // moving this case after wrappersDriveTheLayer() would take that ground away.
    QVERIFY(!layer.rawSize().isValid());
    // The build's module folder links the real Tesseract.
    QCOMPARE(layer.tesseractPath(), testsupport::moduleDir() + QStringLiteral("/Tesseract-OCR/tesseract"));
    QCOMPARE(layer.tesseractError(), QString());

    QLibrary again(modulePath());
    const lumaread::TextLayer second = lumaread::TextLayer::load(again);
    QCOMPARE(second.widget(), layer.widget());
}

// A relative file with a slash is placed in the temporary folder, a bare name is left to the
// system's library search, and an absolute path is used as it is. Each entry of complaints must
// occur somewhere in the error.
void TestTextLayer::loadTurnsAwayWhatIsNoModule_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("complaints");
    QTest::newRow("missing") << "missing/lumaread_sdk.so"
                             << QStringList{"Cannot load the module", "missing/lumaread_sdk.so"};
    QTest::newRow("not a library") << "garbage/lumaread_sdk.so"
                                   << QStringList{"Cannot load the module", "garbage/lumaread_sdk.so"};
    // A real shared library, but not ours.
    QTest::newRow("another library") << "libm.so.6"
                                     << QStringList{"libm.so.6", "is not a lumaread module: it has no entryObject"};
    // Its layer would abort the program: it is never asked for one.
#ifdef LUMAREAD_OTHER_QT_MODULE
    const QString otherQt = QString::number(LUMAREAD_OTHER_QT_MAJOR);
    QTest::newRow("built for the other Qt")
        << LUMAREAD_OTHER_QT_MODULE
        << QStringList{LUMAREAD_OTHER_QT_MODULE " is built for Qt " + otherQt + " and this program runs on Qt "
                           + QString::number(QT_VERSION_MAJOR),
                       "/usr/lib/lumaread-qt6 for Qt 6"};
#else
    // An empty file keeps the row in the results as a skip instead of letting it vanish.
    QTest::newRow("built for the other Qt") << "" << QStringList();
#endif
}

void TestTextLayer::loadTurnsAwayWhatIsNoModule()
{
    QFETCH(QString, file);
    QFETCH(QStringList, complaints);
    if (file.isEmpty())
        QSKIP("no Qt of the other major version to build a module file with");
    QString path = file;
    // "missing/lumaread_sdk.so" becomes a path below the temporary folder whose parent is never
    // made, while "libm.so.6" has no slash and stays as it is.
    if (file.contains(QLatin1Char('/')) && !QFileInfo(file).isAbsolute()) {
        path = files.filePath(file);
        if (file.startsWith(QLatin1String("garbage"))) {
            // QFile makes no folders, so the parent has to exist before open(). The file is closed
            // at the end of this block, which puts its text on disk before the load.
            QVERIFY(QDir(files.path()).mkpath(QStringLiteral("garbage")));
            QFile garbage(path);
            QVERIFY(garbage.open(QIODevice::WriteOnly));
            garbage.write("not a shared object\n");
        }
    }
    QLibrary other(path);
    QString error;
    const lumaread::TextLayer turnedAway = lumaread::TextLayer::load(other, &error);
    QVERIFY(!turnedAway.isValid());
    QVERIFY(!turnedAway.widget());
    for (const QString& complaint : complaints)
        QVERIFY2(error.contains(complaint), qPrintable(error));
}

void TestTextLayer::wrappersDriveTheLayer()
{
    QWidget* widget = layer.widget();
    // Connected before attach(), so that no report of the recognition can be missed.
    QSignalSpy reports(widget, lumaread::TextLayer::sendInfoSignal());
    QVERIFY(reports.isValid());
    // A spy is valid only if the widget really has the signal; this one is thrown away at once.
    QVERIFY(QSignalSpy(widget, lumaread::TextLayer::textModeSignal()).isValid());

    const QString picture = files.filePath(QStringLiteral("page.png"));
    const QImage page = testsupport::drawTextPicture(
        {QStringLiteral("Typed calls reach the layer")},
        testsupport::testFont(QStringLiteral("Liberation Sans"), 36));
    QVERIFY(page.save(picture));

    QVERIFY(layer.attach(&host, picture, QPoint(12, 8)));
    QCOMPARE(widget->parentWidget(), &host);
    QVERIFY(widget->isVisible());
    QCOMPARE(widget->pos(), QPoint(12, 8));
    QCOMPARE(layer.rawSize(), page.size());
    QVERIFY(testsupport::waitForSignals(reports, 1));
    QCOMPARE(reports.first().at(0).toString(), lumaread::TextLayer::reportCategory());
    const QVariantMap result = reports.first().at(1).toMap();
    QCOMPARE(result.value(QStringLiteral("action")).toString(), QStringLiteral("result"));
    QCOMPARE(result.value(QStringLiteral("status")).toString(), QStringLiteral("success"));
    // The layer has taken its result by the time it reports it.
    QCOMPARE(layer.getFullText(), QStringLiteral("Typed calls reach the layer"));

    QVERIFY(layer.updateScaleRatio(0.5));
    // The scale applies to the picture's own size, rounded per side: a width of 601 would give
    // qRound(300.5) = 301.
    QCOMPARE(widget->size(), QSize(qRound(page.width() * 0.5), qRound(page.height() * 0.5)));
    QVERIFY(layer.updatePos(QPoint(30, 40), QPoint(50, 60)));
    // The widget goes to the first point; the second must not show in its position.
    QCOMPARE(widget->pos(), QPoint(30, 40));
    QVERIFY(layer.updateScaleRatio(1.0));
    QVERIFY(layer.setPixmapShow(false));

    // Nothing selected: no text and no copy report.
    QCOMPARE(layer.getSelectedText(), QString());
    // Emptied first, so that the text found afterwards can only come from copyAll().
    QGuiApplication::clipboard()->clear();
    QVERIFY(layer.copyAll());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Typed calls reach the layer"));

    reports.clear();
    QVERIFY(layer.toggleTextMode());
    // Compared without waiting: the report has to arrive during toggleTextMode() itself.
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().at(1).toMap().value(QStringLiteral("item")).toString(),
             QStringLiteral("textmode_on"));
    // Nothing in this case selects text, so true says that the call got through, not that
    // something was copied.
    QVERIFY(layer.copySelection());

    QVERIFY(layer.detach());
    QVERIFY(widget->isHidden());
    QCOMPARE(widget->parentWidget(), &host);
}

void TestTextLayer::languagesOnlyWhereTheLayerHasThem()
{
    QWidget* widget = layer.widget();
    // indexOfProperty() finds declared properties only, so a dynamic one could not pass for
    // support.
    if (widget->metaObject()->indexOfProperty("languages") < 0) {
        // A module from before the property: the setting is turned down and
        // leaves no dynamic property behind.
        QCOMPARE(layer.languages(), QStringList());
        QVERIFY(!layer.setLanguages({QStringLiteral("deu")}));
        QVERIFY(!widget->dynamicPropertyNames().contains("languages"));
        return;
    }
    QCOMPARE(layer.languages(), QStringList{QStringLiteral("eng")});
    QVERIFY(layer.setLanguages({QStringLiteral("eng"), QStringLiteral("deu")}));
    QCOMPARE(layer.languages(), (QStringList{QStringLiteral("eng"), QStringLiteral("deu")}));
    // Back to the starting value, since the layer is shared.
    QVERIFY(layer.setLanguages({QStringLiteral("eng")}));
}

void TestTextLayer::noLayerAndForeignWidgetsAnswerEmpty()
{
    QWidget foreign;
    const lumaread::TextLayer none;
    const lumaread::TextLayer plain(&foreign);
    // A plain QWidget has none of the layer's methods; the one named is attach, with its full
    // signature.
    QCOMPARE(plain.missingMethod(), QStringLiteral("attach(QWidget*,QString,QPoint)"));
    QVERIFY(!none.missingMethod().isEmpty());
    for (const lumaread::TextLayer* t : {&none, &plain}) {
        QVERIFY(!t->attach(&host, files.filePath(QStringLiteral("page.png")), QPoint()));
        QVERIFY(!t->detach());
        QVERIFY(!t->updateScaleRatio(2.0));
        QVERIFY(!t->updatePos(QPoint(), QPoint()));
        QVERIFY(!t->setPixmapShow(true));
        QVERIFY(!t->copySelection());
        QVERIFY(!t->copyAll());
        QVERIFY(!t->toggleTextMode());
        QCOMPARE(t->getFullText(), QString());
        QCOMPARE(t->getSelectedText(), QString());
        QCOMPARE(t->sdkVersion(), QString());
        QVERIFY(!t->rawSize().isValid());
        QVERIFY(!t->setLanguages({QStringLiteral("eng")}));
    }
    // setProperty() with an undeclared name would add a dynamic property, and a half-done attach()
    // would have given the widget a parent; neither may happen to a foreign widget.
    QVERIFY(foreign.dynamicPropertyNames().isEmpty());
    QVERIFY(!foreign.parent());

    // A layer the host's widget took with it is not called any more.
    auto* gone = new QWidget;
    const lumaread::TextLayer dead(gone);
    delete gone;
    // The wrapper has to notice the deletion by itself, as nothing tells it; a bare pointer would
    // dangle here.
    QVERIFY(!dead.isValid());
    QVERIFY(!dead.detach());
}

// Creates the application object before the test object, whose host member is a QWidget and cannot
// be built without one.
QTEST_MAIN(TestTextLayer)
#include "tst_textlayer.moc"
