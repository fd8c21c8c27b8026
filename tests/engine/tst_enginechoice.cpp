// Choice of engine by name: only the exact name of a registered engine
// makes one.

#include "engine/iocrengine.h"
#include "engine/ocrengine_tesseract.h"

#include <QtTest>

#include <memory>

using namespace lumaread;

// Passes each name of a table to createOcrEngine and checks whether an engine comes back, and that
// one which does is the Tesseract engine.
class TestEngineChoice : public QObject
{
    Q_OBJECT

private slots:
    void engineChosenByExactName_data();
    void engineChosenByExactName();
};

void TestEngineChoice::engineChosenByExactName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("tesseract"); // false: no engine at all
    QTest::newRow("tesseract") << "tesseract" << true;
    QTest::newRow("capitalised") << "Tesseract" << false;
    QTest::newRow("the former placeholder") << "other" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("unknown") << "x" << false;
    // The name must match as it stands: a lookup that trimmed the leading space would return an
    // engine and fail this row.
    QTest::newRow("padded") << " tesseract" << false;
    QTest::newRow("program name") << "tesseract.exe" << false;
}

void TestEngineChoice::engineChosenByExactName()
{
    QFETCH(QString, name);
    QFETCH(bool, tesseract);

    const std::unique_ptr<IOcrEngine> engine = createOcrEngine(name);
    // A refused name gives a null pointer: for "Tesseract" the comparison yields false, as the row
    // expects.
    QCOMPARE(engine != nullptr, tesseract);
    if (engine)
        QVERIFY(dynamic_cast<OcrEngine_Tesseract*>(engine.get()) != nullptr);
}

QTEST_MAIN(TestEngineChoice)
#include "tst_enginechoice.moc"
