// Tesseract's codes for the user's locale, and what a layer reads in when
// its host sets nothing.
#include "platform/languagecodes.h"

#include <QTest>

using namespace lumaread;

// Checks two functions against literal tables: one turns locale names into Tesseract codes, the
// other picks from wished and installed codes what a layer reads in. Qt Test calls each _data slot
// first, then runs the slot of the same name once per row. Inputs and installed models come from
// the rows, not from the machine.
class TestLanguageCodes : public QObject
{
    Q_OBJECT

private slots:
    void localeCodes_data();
    void localeCodes();
    void chosen_data();
    void chosen();
};

void TestLanguageCodes::localeCodes_data()
{
    QTest::addColumn<QStringList>("uiLanguages"); // as QLocale::uiLanguages() gives them
    QTest::addColumn<QStringList>("codes");

    // All three names lead to chi_sim, and the code is listed once: duplicates are dropped.
    QTest::newRow("simplified Chinese") << QStringList{"zh-CN", "zh", "zh-Hans-CN"} << QStringList{"chi_sim"};
    QTest::newRow("Chinese of Taiwan") << QStringList{"zh-TW", "zh-Hant-TW"} << QStringList{"chi_tra"};
    QTest::newRow("Chinese of Hong Kong") << QStringList{"zh-HK"} << QStringList{"chi_tra"};
    QTest::newRow("traditional script said so") << QStringList{"zh-Hant"} << QStringList{"chi_tra"};
    QTest::newRow("Japanese") << QStringList{"ja-JP", "ja"} << QStringList{"jpn"};
    QTest::newRow("Russian, from LANGUAGE=ru") << QStringList{"ru", "ru-RU", "ru-Cyrl-RU"} << QStringList{"rus"};
    QTest::newRow("several, in order") << QStringList{"de-DE", "fr", "en-US"} << QStringList{"deu", "fra", "eng"};
    QTest::newRow("Brazilian Portuguese") << QStringList{"pt-BR"} << QStringList{"por"};
    // The script subtag selects a code of its own, so sr-Latn-RS and sr give two entries, in the
    // order of the input.
    QTest::newRow("Serbian in Latin letters") << QStringList{"sr-Latn-RS", "sr"} << QStringList{"srp_latn", "srp"};
    QTest::newRow("Norwegian Bokmål") << QStringList{"nb-NO"} << QStringList{"nor"};
    // The encoding after the dot has no effect, while the @latin modifier counts like the Latn
    // subtag.
    QTest::newRow("POSIX names") << QStringList{"ko_KR.UTF-8", "sr_RS@latin"} << QStringList{"kor", "srp_latn"};
    // The result stays empty here; falling back to English is left to chooseLanguages.
    QTest::newRow("no language") << QStringList{"C"} << QStringList{};
    QTest::newRow("a language without a model") << QStringList{"xx-YY"} << QStringList{};
}

void TestLanguageCodes::localeCodes()
{
    QFETCH(QStringList, uiLanguages);
    QFETCH(QStringList, codes);
    QCOMPARE(lumaread::localeLanguageCodes(uiLanguages), codes);
}

void TestLanguageCodes::chosen_data()
{
    QTest::addColumn<QStringList>("wished");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("chosen");

    const QStringList installed{"chi_sim", "deu", "eng", "rus"};
    QTest::newRow("installed, then English") << QStringList{"chi_sim"} << installed << QStringList{"chi_sim", "eng"};
    QTest::newRow("missing: English alone") << QStringList{"jpn"} << installed << QStringList{"eng"};
    // English goes last even when wished first: eng, rus becomes rus, eng.
    QTest::newRow("English wished first stays last") << QStringList{"eng", "rus"} << installed
                                                     << QStringList{"rus", "eng"};
    // With an empty installed list rus is dropped, yet eng is still returned, so the result is not
    // empty.
    QTest::newRow("nothing listed") << QStringList{"rus"} << QStringList{} << QStringList{"eng"};
    QTest::newRow("nothing wished") << QStringList{} << installed << QStringList{"eng"};
}

void TestLanguageCodes::chosen()
{
    QFETCH(QStringList, wished);
    QFETCH(QStringList, installed);
    QFETCH(QStringList, chosen);
    QCOMPARE(lumaread::chooseLanguages(wished, installed), chosen);
}

QTEST_GUILESS_MAIN(TestLanguageCodes)
#include "tst_languagecodes.moc"
