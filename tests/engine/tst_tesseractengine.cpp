// OcrEngine_Tesseract::recognize: the command line, the child's
// environment, temporary files, every way a run can fail to give a result
// (and that the previous picture's tree is cleared then), with the scripted
// stand-in; and recognition of drawn pictures by the real Tesseract.

#include "common/testsupport.h"
#include "engine/iocrengine.h"
#include "engine/ocrengine_tesseract.h"
#include "engine/ocrlevel.h"
#include "engine/ocrresultnode.h"

#include <QtTest>

#include <memory>

using testsupport::DrawnWord;

namespace {

// Reaches the engine's protected state.
class TesseractEngine : public OcrEngine_Tesseract
{
public:
    const OcrResultNode* tree() const { return root.get(); }
    const QMap<QString, QString>& configuration() const { return config; }
};

QMap<QString, QString> programConfig(const QString& program)
{
    return {{QStringLiteral("tesseract_path"), program}};
}

bool noItemsAtAnyLevel(const IOcrEngine& engine)
{
    for (int level = -1; level <= 7; ++level) {
        if (!engine.itemsAtLevel(level).isEmpty())
            return false;
    }
    return true;
}

QStringList wordTexts(const IOcrEngine& engine)
{
    QStringList texts;
    for (const OcrResultNode* word : engine.itemsAtLevel(OcrLevel::Word))
        texts.append(word->text);
    return texts;
}

// A recognised word with the numbers of the block and paragraph above it.
struct FoundWord
{
    QString text;
    QRect rect;
    double conf = 0.0;
    int block = 0;
    int paragraph = 0;
};

// The words of the tree in document order, and the text of every line.
QList<FoundWord> foundWords(const IOcrEngine& engine, QStringList* lines)
{
    QList<FoundWord> words;
    for (const OcrResultNode* page : engine.itemsAtLevel(OcrLevel::Page)) {
        for (auto block = page->children.cbegin(); block != page->children.cend(); ++block) {
            for (auto par = (*block)->children.cbegin(); par != (*block)->children.cend(); ++par) {
                for (const OcrResultNode* line : (*par)->children) {
                    QStringList lineWords;
                    for (const OcrResultNode* word : line->children) {
                        words.append({word->text, word->rect, word->conf, block.key(), par.key()});
                        lineWords.append(word->text);
                    }
                    lines->append(lineWords.join(QLatin1Char(' ')));
                }
            }
        }
    }
    return words;
}

} // namespace

class TestTesseractEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void startsWithoutTreeOrConfiguration();
    void setConfigReplacesTheWholeMap();
    void runsTesseractWithNineArguments_data();
    void runsTesseractWithNineArguments();
    void everyCallHasItsOwnOutputBase();
    void missingPictureStartsNothing();
    void runWithoutResultClearsTheTree_data();
    void runWithoutResultClearsTheTree();
    void pictureGoneDuringTheRun_data();
    void pictureGoneDuringTheRun();
    void childEnvironmentLimitsOpenMpThreads_data();
    void childEnvironmentLimitsOpenMpThreads();
    void headerOnlyResultGivesEmptyRoot();
    void resultIsParsedAndPruned();

    void realTesseractReadsDrawnWords_data();
    void realTesseractReadsDrawnWords();
    void realTesseractSeparatesParagraphs();

private:
    // Sets a variable the stand-in reads; cleanup() removes it again.
    void setEnv(const char* name, const QByteArray& value);
    QList<QStringList> invocations() const;
    QByteArray childEnvironment() const;
    QString savePicture(const QImage& image, const QString& name);
    // Writes a prepared result for the stand-in to hand back and points it
    // there.
    void prepareResult(const QByteArray& tsv);

    std::unique_ptr<QTemporaryDir> temp;
    QByteArray savedTmpDir;
    QString logPath;
    QString picture;
    QList<QByteArray> setVariables;
};

void TestTesseractEngine::initTestCase()
{
    // A temporary folder of our own: the checks that nothing is left behind
    // must not see the files of tests running in parallel.
    temp = std::make_unique<QTemporaryDir>();
    QVERIFY(temp->isValid());
    savedTmpDir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp->path()));
    QCOMPARE(QDir::tempPath(), QDir(temp->path()).canonicalPath());
    QVERIFY(QDir(temp->path()).mkpath(QStringLiteral("pictures")));
    logPath = temp->filePath(QStringLiteral("fake.log"));

    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    // A space and shell characters: the program must get the path as it is.
    picture = savePicture(image, QStringLiteral("my picture $HOME 'x'.png"));
}

void TestTesseractEngine::cleanupTestCase()
{
    if (savedTmpDir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmpDir);
}

void TestTesseractEngine::cleanup()
{
    for (const QByteArray& name : qAsConst(setVariables))
        qunsetenv(name.constData());
    setVariables.clear();
    QFile::remove(logPath);
    QFile::remove(logPath + QStringLiteral(".env"));
    // No output base and no result file outlives a call, whatever happened.
    QCOMPARE(testsupport::lumareadTempFiles(), QStringList());
}

void TestTesseractEngine::setEnv(const char* name, const QByteArray& value)
{
    qputenv(name, value);
    setVariables.append(name);
}

QList<QStringList> TestTesseractEngine::invocations() const
{
    return testsupport::fakeTesseractRuns(logPath);
}

QByteArray TestTesseractEngine::childEnvironment() const
{
    QFile file(logPath + QStringLiteral(".env"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // `env` output, one NAME=value per line; led by a line feed so that
    // every entry can be looked up as "\nNAME=value\n".
    return '\n' + file.readAll();
}

QString TestTesseractEngine::savePicture(const QImage& image, const QString& name)
{
    const QString path = temp->filePath(QStringLiteral("pictures/") + name);
    if (!image.save(path, "PNG"))
        qFatal("cannot save %s", qPrintable(path));
    return path;
}

void TestTesseractEngine::prepareResult(const QByteArray& tsv)
{
    const QString path = temp->filePath(QStringLiteral("prepared.tsv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(tsv) != tsv.size())
        qFatal("cannot write %s", qPrintable(path));
    setEnv("FAKE_TESSERACT_TSV", QFile::encodeName(path));
}

void TestTesseractEngine::startsWithoutTreeOrConfiguration()
{
    const TesseractEngine engine;
    QCOMPARE(engine.tree(), nullptr);
    QVERIFY(engine.configuration().isEmpty());
    QVERIFY(noItemsAtAnyLevel(engine));
}

void TestTesseractEngine::setConfigReplacesTheWholeMap()
{
    TesseractEngine engine;
    const QMap<QString, QString> first{{"tesseract_path", testsupport::fakeTesseract()},
                                       {"extra", "1"}};
    engine.setConfig(first);
    QCOMPARE(engine.configuration(), first);

    const QMap<QString, QString> second{{"other", "2"}};
    engine.setConfig(second);
    QCOMPARE(engine.configuration(), second);

    // The program path went with the old map: nothing is run any more.
    setEnv("FAKE_TESSERACT_LOG", QFile::encodeName(logPath));
    QVERIFY(engine.recognize(picture, {"eng"}));
    QVERIFY(!QFile::exists(logPath));
    QCOMPARE(engine.tree(), nullptr);
}

void TestTesseractEngine::runsTesseractWithNineArguments_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("joined");
    QTest::newRow("one language") << QStringList{"eng"} << "eng";
    QTest::newRow("two languages") << QStringList{"eng", "deu"} << "eng+deu";
    QTest::newRow("three languages") << QStringList{"eng", "deu", "fra"} << "eng+deu+fra";
}

void TestTesseractEngine::runsTesseractWithNineArguments()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, joined);

    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::fakeTesseract()));
    setEnv("FAKE_TESSERACT_LOG", QFile::encodeName(logPath));
    QVERIFY(engine.recognize(picture, languages));

    const QList<QStringList> calls = invocations();
    QCOMPARE(calls.size(), 1);
    const QStringList args = calls.first();
    QCOMPARE(args.size(), 9);
    const QString base = args.at(1);
    const QRegularExpression baseName(QStringLiteral("^%1/lumaread\\.[A-Za-z0-9]{6}$")
                                          .arg(QRegularExpression::escape(QDir::tempPath())));
    QVERIFY2(baseName.match(base).hasMatch(), qPrintable(base));
    QCOMPARE(args, (QStringList{picture, base, "-l", joined, "--psm", "3", "-c",
                                "preserve_interword_spaces=1", "tsv"}));
    QVERIFY(!QFile::exists(base));
    QVERIFY(!QFile::exists(base + QStringLiteral(".tsv")));
}

void TestTesseractEngine::everyCallHasItsOwnOutputBase()
{
    QCOMPARE(testsupport::lumareadTempFiles(), QStringList());
    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::fakeTesseract()));
    setEnv("FAKE_TESSERACT_LOG", QFile::encodeName(logPath));
    QVERIFY(engine.recognize(picture, {"eng"}));
    QVERIFY(engine.recognize(picture, {"eng"}));

    const QList<QStringList> calls = invocations();
    QCOMPARE(calls.size(), 2);
    const QString first = calls.at(0).value(1);
    const QString second = calls.at(1).value(1);
    QVERIFY(!first.isEmpty());
    QVERIFY(first != second);
    for (const QString& base : {first, second}) {
        QVERIFY2(!QFile::exists(base), qPrintable(base));
        QVERIFY2(!QFile::exists(base + QStringLiteral(".tsv")), qPrintable(base));
    }
    QCOMPARE(testsupport::lumareadTempFiles(), QStringList());
}

void TestTesseractEngine::missingPictureStartsNothing()
{
    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::fakeTesseract()));
    prepareResult(testsupport::tsvForWords({{"Kept", QRect(5, 5, 40, 20), 0}}, QSize(64, 32)));
    QVERIFY(engine.recognize(picture, {"eng"}));
    QCOMPARE(wordTexts(engine), QStringList{"Kept"});

    setEnv("FAKE_TESSERACT_LOG", QFile::encodeName(logPath));
    QVERIFY(!engine.recognize(temp->filePath(QStringLiteral("pictures/none.png")), {"eng"}));
    QVERIFY(!QFile::exists(logPath));
    // Nothing at all happened: the last result stays.
    QCOMPARE(wordTexts(engine), QStringList{"Kept"});
}

void TestTesseractEngine::runWithoutResultClearsTheTree_data()
{
    // "fake", "none" (no key), a path, or "then: COMMAND": a wrapper that
    // runs the stand-in (which writes its result) and then COMMAND.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("starts");

    QTest::newRow("no tesseract_path") << "none" << QByteArray() << QByteArray() << false;
    QTest::newRow("empty tesseract_path") << "" << QByteArray() << QByteArray() << false;
    QTest::newRow("no such program")
        << "/nonexistent/Tesseract-OCR/tesseract" << QByteArray() << QByteArray() << false;
    QTest::newRow("not executable") << "prepared.tsv" << QByteArray() << QByteArray() << false;
    QTest::newRow("a folder") << "pictures" << QByteArray() << QByteArray() << false;
    QTest::newRow("exit code 1") << "fake" << QByteArray("FAKE_TESSERACT_EXIT") << QByteArray("1")
                                 << true;
    QTest::newRow("exit code 255")
        << "fake" << QByteArray("FAKE_TESSERACT_EXIT") << QByteArray("255") << true;
    QTest::newRow("crash") << "fake" << QByteArray("FAKE_TESSERACT_CRASH") << QByteArray("1")
                           << true;
    QTest::newRow("no result file")
        << "fake" << QByteArray("FAKE_TESSERACT_NO_RESULT") << QByteArray("1") << true;
    // A result written before the program failed is not read either.
    QTest::newRow("crash after writing the result")
        << "then: kill -SEGV $$" << QByteArray() << QByteArray() << true;
    QTest::newRow("exit code 3 after writing the result")
        << "then: exit 3" << QByteArray() << QByteArray() << true;
}

void TestTesseractEngine::runWithoutResultClearsTheTree()
{
    QFETCH(QString, program);
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(bool, starts);

    prepareResult(testsupport::tsvForWords({{"Previous", QRect(5, 5, 40, 20), 0}}, QSize(64, 32)));
    setEnv("FAKE_TESSERACT_LOG", QFile::encodeName(logPath));

    QMap<QString, QString> failing;
    if (program == QLatin1String("fake")) {
        failing = programConfig(testsupport::fakeTesseract());
    } else if (program.startsWith(QLatin1String("then: "))) {
        const QString wrapper = temp->filePath(QStringLiteral("wrapper.sh"));
        QFile file(wrapper);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n\"" + QFile::encodeName(testsupport::fakeTesseract())
                   + "\" \"$@\" || exit 99\n" + program.mid(6).toUtf8() + "\n");
        file.close();
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
        failing = programConfig(wrapper);
    } else if (program != QLatin1String("none")) {
        failing = programConfig(program.startsWith(QLatin1Char('/')) || program.isEmpty()
                                    ? program
                                    : temp->filePath(program));
    }
    auto failingRun = [&](TesseractEngine& engine) {
        engine.setConfig(failing);
        if (!variable.isEmpty())
            qputenv(variable.constData(), value);
        const bool result = engine.recognize(picture, {"eng"});
        if (!variable.isEmpty())
            qunsetenv(variable.constData());
        return result;
    };

    TesseractEngine engine;
    QVERIFY(failingRun(engine));
    QCOMPARE(engine.tree(), nullptr);
    QVERIFY(noItemsAtAnyLevel(engine));
    QCOMPARE(invocations().size(), starts ? 1 : 0);

    // After a picture with text, a run without a result must not leave that
    // picture's text to be reported for this one.
    engine.setConfig(programConfig(testsupport::fakeTesseract()));
    QVERIFY(engine.recognize(picture, {"eng"}));
    QCOMPARE(wordTexts(engine), QStringList{"Previous"});

    QVERIFY(failingRun(engine));
    QCOMPARE(engine.tree(), nullptr);
    QVERIFY(noItemsAtAnyLevel(engine));
    QCOMPARE(invocations().size(), starts ? 3 : 1);
}

void TestTesseractEngine::pictureGoneDuringTheRun_data()
{
    QTest::addColumn<QByteArray>("exitCode");
    QTest::addColumn<bool>("recognized");
    QTest::addColumn<QStringList>("words");

    // Tesseract could not read what was removed under it: the picture was
    // replaced, which is nothing to report, not a picture without text.
    QTest::newRow("run failed") << QByteArray("1") << false << QStringList();
    // It had read the picture before it went: the result is real.
    QTest::newRow("run succeeded") << QByteArray("0") << true << QStringList{"Kept"};
}

void TestTesseractEngine::pictureGoneDuringTheRun()
{
    QFETCH(QByteArray, exitCode);
    QFETCH(bool, recognized);
    QFETCH(QStringList, words);

    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QString doomed = savePicture(image, QStringLiteral("doomed.png"));
    prepareResult(testsupport::tsvForWords({{"Kept", QRect(5, 5, 40, 20), 0}}, QSize(64, 32)));
    setEnv("FAKE_TESSERACT_DELAY", "1");
    setEnv("FAKE_TESSERACT_EXIT", exitCode);

    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::fakeTesseract()));
    std::unique_ptr<QThread> remover(QThread::create([&] {
        QThread::msleep(300);
        QFile::remove(doomed);
    }));
    remover->start();
    QCOMPARE(engine.recognize(doomed, {"eng"}), recognized);
    QVERIFY(remover->wait(5000));
    QVERIFY(!QFile::exists(doomed));
    QCOMPARE(wordTexts(engine), words);
}

void TestTesseractEngine::childEnvironmentLimitsOpenMpThreads_data()
{
    QTest::addColumn<QByteArray>("parentLimit"); // null: not set in the parent
    QTest::newRow("parent without a limit") << QByteArray();
    QTest::newRow("parent with another limit") << QByteArray("8");
}

void TestTesseractEngine::childEnvironmentLimitsOpenMpThreads()
{
    QFETCH(QByteArray, parentLimit);

    const QByteArray savedLimit = qgetenv("OMP_THREAD_LIMIT");
    if (parentLimit.isNull())
        qunsetenv("OMP_THREAD_LIMIT");
    else
        qputenv("OMP_THREAD_LIMIT", parentLimit);
    setEnv("LUMAREAD_TEST_MARKER", "a marker = with spaces");
    setEnv("FAKE_TESSERACT_LOG", QFile::encodeName(logPath));
    const QProcessEnvironment parent = QProcessEnvironment::systemEnvironment();

    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::fakeTesseract()));
    const bool recognized = engine.recognize(picture, {"eng"});
    if (savedLimit.isNull())
        qunsetenv("OMP_THREAD_LIMIT");
    else
        qputenv("OMP_THREAD_LIMIT", savedLimit);
    QVERIFY(recognized);

    const QByteArray child = childEnvironment();
    QVERIFY(!child.isEmpty());
    QVERIFY(child.contains("\nOMP_THREAD_LIMIT=1\n"));
    QCOMPARE(child.count("\nOMP_THREAD_LIMIT="), 1);
    QVERIFY(child.contains("\nLUMAREAD_TEST_MARKER=a marker = with spaces\n"));
    // Every other variable of ours reaches the child unchanged, except those
    // the shell of the stand-in sets for itself.
    const QStringList shellOwned{"_", "SHLVL", "PWD", "OLDPWD"};
    QStringList differing;
    for (const QString& name : parent.keys()) {
        if (name == QLatin1String("OMP_THREAD_LIMIT") || shellOwned.contains(name))
            continue;
        const QString line = name + QLatin1Char('=') + parent.value(name);
        const QByteArray entry = '\n' + line.toLocal8Bit() + '\n';
        if (!child.contains(entry))
            differing.append(name);
    }
    QCOMPARE(differing, QStringList());

    const QList<QStringList> calls = invocations();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().size(), 9);
    QCOMPARE(calls.first().mid(2), (QStringList{"-l", "eng", "--psm", "3", "-c",
                                                "preserve_interword_spaces=1", "tsv"}));
}

void TestTesseractEngine::headerOnlyResultGivesEmptyRoot()
{
    prepareResult(testsupport::tsvForWords({{"Earlier", QRect(5, 5, 40, 20), 0}}, QSize(64, 32)));
    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::fakeTesseract()));
    QVERIFY(engine.recognize(picture, {"eng"}));
    QCOMPARE(wordTexts(engine), QStringList{"Earlier"});

    qunsetenv("FAKE_TESSERACT_TSV"); // the stand-in then writes the header alone
    QVERIFY(engine.recognize(picture, {"eng"}));
    QVERIFY(engine.tree() != nullptr);
    QCOMPARE(engine.tree()->level, int(OcrLevel::Root));
    QVERIFY(engine.tree()->children.isEmpty());
    QVERIFY(noItemsAtAnyLevel(engine));
}

void TestTesseractEngine::resultIsParsedAndPruned()
{
    const QList<DrawnWord> drawn{{"Alpha", QRect(10, 10, 50, 20), 0},
                                 {"beta", QRect(70, 10, 40, 20), 0},
                                 {"Gamma", QRect(10, 40, 60, 20), 1}};
    // A second block whose only word is below the confidence threshold.
    const QRect noise(10, 70, 30, 20);
    const QByteArray tsv = testsupport::tsvForWords(drawn, QSize(200, 100))
                           + testsupport::tsvRow(2, 1, 2, 0, 0, 0, noise, -1, "")
                           + testsupport::tsvRow(3, 1, 2, 1, 0, 0, noise, -1, "")
                           + testsupport::tsvRow(4, 1, 2, 1, 1, 0, noise, -1, "")
                           + testsupport::tsvRow(5, 1, 2, 1, 1, 1, noise, 12.5, "~");
    prepareResult(tsv);

    // Made by name and destroyed through the interface, tree and all.
    const std::unique_ptr<IOcrEngine> engine = createOcrEngine(QStringLiteral("tesseract"));
    QVERIFY(engine);
    engine->setConfig(programConfig(testsupport::fakeTesseract()));
    QVERIFY(engine->recognize(picture, {"eng"}));

    QCOMPARE(wordTexts(*engine), (QStringList{"Alpha", "beta", "Gamma"}));
    const QList<OcrResultNode*> words = engine->itemsAtLevel(OcrLevel::Word);
    for (int i = 0; i < words.size(); ++i) {
        QCOMPARE(words.at(i)->rect, drawn.at(i).box);
        QCOMPARE(words.at(i)->conf, 95.5);
    }
    QCOMPARE(engine->itemsAtLevel(OcrLevel::Line).size(), 2);
    QCOMPARE(engine->itemsAtLevel(OcrLevel::Block).size(), 1);
    QCOMPARE(engine->itemsAtLevel(OcrLevel::Page).first()->rect, QRect(0, 0, 200, 100));
}

void TestTesseractEngine::realTesseractReadsDrawnWords_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("ink");

    QTest::newRow("Liberation Sans 32")
        << "Liberation Sans" << 32 << QStringList{"Quick brown foxes", "jump over lazy dogs"}
        << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("Liberation Serif 28")
        << "Liberation Serif" << 28 << QStringList{"Reading printed words", "from clean pictures"}
        << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("DejaVu Sans 24 on yellow")
        << "DejaVu Sans" << 24 << QStringList{"Seven green apples", "under the table"}
        << QColor("#fff3b0") << QColor("#102060");
    QTest::newRow("Carlito 40 on light blue")
        << "Carlito" << 40 << QStringList{"Morning light", "across the valley"}
        << QColor("#cfe8ff") << QColor(Qt::black);
    QTest::newRow("Liberation Sans 16")
        << "Liberation Sans" << 16 << QStringList{"small letters read well", "when drawn with care"}
        << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("DejaVu Sans 20 on orange")
        << "DejaVu Sans" << 20 << QStringList{"Bright orange paper", "holds dark text"}
        << QColor("#ffd8a8") << QColor("#202020");
}

void TestTesseractEngine::realTesseractReadsDrawnWords()
{
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(QStringList, lines);
    QFETCH(QColor, background);
    QFETCH(QColor, ink);

    QList<DrawnWord> drawn;
    const QImage image = testsupport::drawTextPicture(
        lines, testsupport::testFont(family, pixelSize), &drawn, background, ink);
    const QString path = savePicture(image, QStringLiteral("drawn.png"));

    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::realTesseract()));
    QVERIFY(engine.recognize(path, {"eng"}));

    const QList<OcrResultNode*> pages = engine.itemsAtLevel(OcrLevel::Page);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.first()->rect, image.rect());

    QStringList foundLines;
    const QList<FoundWord> found = foundWords(engine, &foundLines);
    QCOMPARE(foundLines, lines);
    QCOMPARE(found.size(), drawn.size());
    // Tesseract boxes the ink; the drawn box spans the font's full height, so
    // the found box matches its sides and lies within its top and bottom.
    constexpr int tolerance = 4;
    for (int i = 0; i < found.size(); ++i) {
        const QRect got = found.at(i).rect;
        const QRect want = drawn.at(i).box;
        const QString where = QStringLiteral("%1: found (%2,%3 %4x%5), drawn (%6,%7 %8x%9)")
                                  .arg(drawn.at(i).text)
                                  .arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())
                                  .arg(want.x()).arg(want.y()).arg(want.width()).arg(want.height());
        QVERIFY2(qAbs(got.left() - want.left()) <= tolerance, qPrintable(where));
        QVERIFY2(qAbs(got.right() - want.right()) <= tolerance, qPrintable(where));
        QVERIFY2(got.top() >= want.top() - tolerance, qPrintable(where));
        QVERIFY2(got.bottom() <= want.bottom() + tolerance, qPrintable(where));
        QVERIFY2(got.height() >= want.height() / 3, qPrintable(where));
        QVERIFY2(found.at(i).conf >= 30.0, qPrintable(where));
    }
}

void TestTesseractEngine::realTesseractSeparatesParagraphs()
{
    // Two paragraphs of two close lines each, four empty lines apart.
    const QStringList lines{"Rivers carry water", "down to the sea", "", "", "", "",
                            "Mountains stand tall", "above quiet towns"};
    QList<DrawnWord> drawn;
    const QImage image = testsupport::drawTextPicture(
        lines, testsupport::testFont(QStringLiteral("Liberation Sans"), 28), &drawn, Qt::white,
        Qt::black, 40, 1.2);
    const QString path = savePicture(image, QStringLiteral("paragraphs.png"));

    TesseractEngine engine;
    engine.setConfig(programConfig(testsupport::realTesseract()));
    QVERIFY(engine.recognize(path, {"eng"}));

    QStringList foundLines;
    const QList<FoundWord> found = foundWords(engine, &foundLines);
    QCOMPARE(foundLines, (QStringList{"Rivers carry water", "down to the sea",
                                      "Mountains stand tall", "above quiet towns"}));
    QCOMPARE(found.size(), drawn.size());
    QSet<QPair<int, int>> first;
    QSet<QPair<int, int>> second;
    for (int i = 0; i < found.size(); ++i)
        (drawn.at(i).line < 2 ? first : second).insert({found.at(i).block, found.at(i).paragraph});
    QCOMPARE(first.size(), 1);
    QCOMPARE(second.size(), 1);
    QVERIFY(first != second);
}

QTEST_MAIN(TestTesseractEngine)
#include "tst_tesseractengine.moc"
