// The languages a text layer recognises in: its "languages" property, set by
// name as a host sets it, reaches the next Tesseract run; the same picture
// read in other languages is recognised anew; the real Tesseract reads a
// language it has and fails clearly on one it lacks.
#include "common/layeraccess.h"
#include "common/testsupport.h"
#include "layerfixture.h"
#include "plugin/ocrtextlayerwidget.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

using namespace lumaread;

using A = OcrTextLayerWidgetTestAccess;
using namespace layerfixture;

namespace {

// The value that follows "-l" in a run's arguments.
QString languageArgument(const QStringList& run)
{
    const int at = int(run.indexOf(QStringLiteral("-l")));
    return at >= 0 && at + 1 < run.size() ? run.at(at + 1) : QString();
}

} // namespace

class TestLanguages : public QObject, private layerfixture::LayerUnderTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void propertyByName_data();
    void propertyByName();
    void nextRecognitionReadsTheLanguages();
    void realTesseractReadsTheLanguageAsked_data();
    void realTesseractReadsTheLanguageAsked();

private:
    QString log;
};

void TestLanguages::init()
{
    QVERIFY(setUpLayer(QSize(800, 600)));
    log = path(QStringLiteral("fake.log"));
    qputenv("FAKE_TESSERACT_LOG", log.toLocal8Bit());
}

void TestLanguages::cleanup()
{
    QVERIFY(tearDownLayer());
}

void TestLanguages::propertyByName_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("two codes") << QStringList{"deu", "eng"} << QStringList{"deu", "eng"};
    QTest::newRow("joined as Tesseract joins them") << QStringList{"deu+eng"} << QStringList{"deu", "eng"};
    QTest::newRow("blanks and repeats") << QStringList{" fra ", "", "fra", "eng+fra"}
                                        << QStringList{"fra", "eng"};
    QTest::newRow("a script model") << QStringList{"script/Latin"} << QStringList{"script/Latin"};
    // Kept as given: Tesseract judges the code, and fails on it.
    QTest::newRow("a code nobody has") << QStringList{"xyz"} << QStringList{"xyz"};
    QTest::newRow("empty: back to English") << QStringList{} << QStringList{"eng"};
    QTest::newRow("only blanks: back to English") << QStringList{" ", "+"} << QStringList{"eng"};
}

void TestLanguages::propertyByName()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, kept);
    const QMetaObject* meta = layer->metaObject();
    const int index = meta->indexOfProperty("languages");
    QVERIFY(index >= 0);
    const QMetaProperty property = meta->property(index);
    QCOMPARE(property.userType(), int(QMetaType::QStringList));
    QVERIFY(property.isReadable() && property.isWritable());
    QCOMPARE(layer->property("languages").toStringList(), QStringList{QStringLiteral("eng")});

    QVERIFY(layer->setProperty("languages", given));
    QCOMPARE(layer->property("languages").toStringList(), kept);
    // No dynamic property was made beside the declared one.
    QVERIFY(!layer->dynamicPropertyNames().contains("languages"));
}

void TestLanguages::nextRecognitionReadsTheLanguages()
{
    const QString picture = savePicture(path(QStringLiteral("page.png")), QSize(400, 300));
    auto attachAndWait = [&] {
        const int before = reports->count();
        layer->attach(host.get(), picture, QPoint(0, 0));
        return testsupport::waitForSignals(*reports, before + 1);
    };

    // Before any is set: English.
    QVERIFY(attachAndWait());
    QCOMPARE(languageArgument(testsupport::fakeTesseractRuns(log).last()), QStringLiteral("eng"));

    // Another list: the same picture is another request, read with it.
    QVERIFY(layer->setProperty("languages", QStringList{"deu", "eng"}));
    QVERIFY(attachAndWait());
    QList<QStringList> runs = testsupport::fakeTesseractRuns(log);
    QCOMPARE(runs.size(), 2);
    QCOMPARE(languageArgument(runs.last()), QStringLiteral("deu+eng"));

    // The same list again: the layer still holds that result.
    layer->attach(host.get(), picture, QPoint(0, 0));
    QTest::qWait(300);
    QCOMPARE(testsupport::fakeTesseractRuns(log).size(), 2);

    // A change while a recognition runs is for the next one.
    qputenv("FAKE_TESSERACT_DELAY", "1");
    QVERIFY(layer->setProperty("languages", QStringList{"fra"}));
    layer->attach(host.get(), picture, QPoint(0, 0));
    QVERIFY(layer->setProperty("languages", QStringList{"ita"}));
    QVERIFY(testsupport::waitForSignals(*reports, reports->count() + 1));
    runs = testsupport::fakeTesseractRuns(log);
    QCOMPARE(runs.size(), 3);
    QCOMPARE(languageArgument(runs.last()), QStringLiteral("fra"));
    qunsetenv("FAKE_TESSERACT_DELAY");
}

void TestLanguages::realTesseractReadsTheLanguageAsked_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("reason"); // "" for success
    // German is installed by the set-up beside English: its letters come
    // out only when the layer asks for it.
    QTest::newRow("installed: German") << QStringList{"deu"} << QString();
    QTest::newRow("installed: German and English") << QStringList{"deu", "eng"} << QString();
    QTest::newRow("missing") << QStringList{"xyz"} << "ocrfail";
    // Tesseract itself would go on in English alone and exit 0.
    QTest::newRow("one of two missing") << QStringList{"eng", "xyz"} << "ocrfail";
}

void TestLanguages::realTesseractReadsTheLanguageAsked()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, reason);
    useProgram(testsupport::realTesseract());
    const QImage image = testsupport::drawTextPicture(
        {QStringLiteral("Größe der Straße"), QStringLiteral("Übung macht den Meister")},
        testsupport::testFont(QStringLiteral("Liberation Sans"), 40));
    const QString picture = path(QStringLiteral("german.png"));
    QVERIFY(image.save(picture));

    QVERIFY(layer->setProperty("languages", languages));
    layer->attach(host.get(), picture, QPoint(0, 0));
    QVERIFY(testsupport::waitForSignals(*reports, 1));
    const QVariantMap report = reports->first().at(1).toMap();
    if (reason.isEmpty()) {
        QCOMPARE(report.value(QStringLiteral("status")).toString(), QStringLiteral("success"));
        QStringList lines = layer->getFullText().split(QLatin1Char('\n'));
        for (QString& line : lines)
            line = line.simplified();
        QCOMPARE(lines, (QStringList{QStringLiteral("Größe der Straße"), QStringLiteral("Übung macht den Meister")}));
        return;
    }
    // A clear failure that names the code, and no text of any language.
    QCOMPARE(report.value(QStringLiteral("status")).toString(), QStringLiteral("fail"));
    QCOMPARE(report.value(QStringLiteral("reason")).toString(), reason);
    QCOMPARE(report.value(QStringLiteral("error")).toString(), QStringLiteral("Failed loading language 'xyz'"));
    QCOMPARE(layer->getFullText(), QString());
}

QTEST_MAIN(TestLanguages)
#include "tst_languages.moc"
