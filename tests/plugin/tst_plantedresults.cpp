// A second local user who watches the shared temporary folder, as the
// recognition's files once lay there: next to every entry that appears while
// a recognition runs, it plants a result before Tesseract could write one, a
// read-only file with words of its own or a link to a file of the victim's
// for Tesseract to write the picture's text through. Neither reaches the
// host: no planted word in any report or in the layer's text, nothing
// written through a link, and the recognition's own files all gone.
#include "common/testsupport.h"
#include "layerfixture.h"
#include "plugin/ocrtextlayerwidget.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using namespace lumaread;

using namespace layerfixture;

namespace {

const QStringList kLines{QStringLiteral("Morning light on the harbour"), QStringLiteral("seven boats waiting")};
const QString kPlantedWord = QStringLiteral("Planted");
const QByteArray kVictimText = "the victim's own notes\n";

// Plants, next to every entry that appears in folder after start(), the
// attacker's file named after it with ".tsv" added: a read-only result of
// its own, or a link to target.
class Planter : public QThread
{
public:
    enum Attack { ReadOnlyResult, LinkToVictim };

    Planter(const QString& folder, Attack attack, const QByteArray& result, const QString& target)
        : folder(folder)
        , attack(attack)
        , result(result)
        , target(target)
        , before(names())
    {
    }
    ~Planter() override { finish(); }

    void finish()
    {
        stopping = true;
        wait();
    }

    QStringList planted() const
    {
        QMutexLocker lock(&mutex);
        return plantedPaths;
    }

protected:
    void run() override
    {
        QSet<QString> seen(before.begin(), before.end());
        while (!stopping) {
            for (const QString& name : names()) {
                if (seen.contains(name))
                    continue;
                seen.insert(name);
                const QString path = QDir(folder).filePath(name + QStringLiteral(".tsv"));
                seen.insert(name + QStringLiteral(".tsv"));
                if (plant(path)) {
                    QMutexLocker lock(&mutex);
                    plantedPaths.append(path);
                }
            }
            QThread::usleep(200);
        }
    }

private:
    QStringList names() const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    bool plant(const QString& path) const
    {
        if (attack == LinkToVictim)
            return QFile::link(target, path);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(result) != result.size())
            return false;
        file.close();
        return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }

    const QString folder;
    const Attack attack;
    const QByteArray result;
    const QString target;
    const QStringList before;
    std::atomic<bool> stopping{false};
    mutable QMutex mutex;
    QStringList plantedPaths;
};

} // namespace

Q_DECLARE_METATYPE(Planter::Attack)

class TestPlantedResults : public QObject, private layerfixture::LayerUnderTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void plantedResultsNeverReachTheHost_data();
    void plantedResultsNeverReachTheHost();

private:
    std::unique_ptr<Planter> planter;
};

void TestPlantedResults::init()
{
    QVERIFY(setUpLayer(QSize(800, 600)));
}

void TestPlantedResults::cleanup()
{
    qunsetenv("FAKE_TESSERACT_NO_RESULT");
    QStringList planted;
    if (planter) {
        planter->finish();
        planted = planter->planted();
        planter.reset();
    }
    QVERIFY(tearDownLayer());
    // The attacker's files go; the layer's own must have gone already.
    for (const QString& path : qAsConst(planted)) {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(path);
    }
    QCOMPARE(testsupport::lumareadTempFiles(), QStringList());
}

void TestPlantedResults::plantedResultsNeverReachTheHost_data()
{
    QTest::addColumn<Planter::Attack>("attack");
    QTest::addColumn<bool>("realTesseract");

    // The stand-in exits 0 without a result, as Tesseract 5.3 does when it
    // cannot create its file; it waits a moment first so that the planting
    // is sure to come before its end.
    QTest::newRow("read-only result, Tesseract writes none") << Planter::ReadOnlyResult << false;
    QTest::newRow("link to the victim's file, Tesseract writes none") << Planter::LinkToVictim << false;
    QTest::newRow("read-only result, real Tesseract") << Planter::ReadOnlyResult << true;
    QTest::newRow("link to the victim's file, real Tesseract") << Planter::LinkToVictim << true;
}

void TestPlantedResults::plantedResultsNeverReachTheHost()
{
    QFETCH(Planter::Attack, attack);
    QFETCH(bool, realTesseract);

    QList<testsupport::DrawnWord> words;
    const QImage image = testsupport::drawTextPicture(
        kLines, testsupport::testFont(QStringLiteral("Liberation Sans"), 36), &words);
    const QString picture = path(QStringLiteral("page.png"));
    QVERIFY(image.save(picture));
    const QString victim = path(QStringLiteral("victim.txt"));
    QVERIFY(writeFile(victim, kVictimText));
    const QDateTime victimWritten = QFileInfo(victim).lastModified();
    // The attacker's words, laid where the picture's are, so that a result
    // read from the planted file would pass for the picture's.
    QList<testsupport::DrawnWord> plantedWords = words;
    for (testsupport::DrawnWord& w : plantedWords)
        w.text = kPlantedWord;
    const QByteArray plantedResult = testsupport::tsvForWords(plantedWords, image.size());

    if (realTesseract) {
        useProgram(testsupport::realTesseract());
    } else {
        qputenv("FAKE_TESSERACT_NO_RESULT", "1");
        qputenv("FAKE_TESSERACT_DELAY", "0.5");
    }
    planter = std::make_unique<Planter>(QDir::tempPath(), attack, plantedResult, victim);
    planter->start();
    layer->attach(host.get(), picture, QPoint(0, 0));
    QVERIFY(testsupport::waitForSignals(*reports, 1));
    // A moment more for anything a late result could bring.
    QTest::qWait(200);
    planter->finish();
    // The attack took place while the recognition ran.
    QVERIFY2(!planter->planted().isEmpty(), "nothing appeared in the temporary folder to plant beside");

    QCOMPARE(reports->count(), 1);
    const QVariantMap report = reports->first().at(1).toMap();
    for (auto it = report.cbegin(); it != report.cend(); ++it)
        QVERIFY2(!it.value().toString().contains(kPlantedWord), qPrintable(it.key() + ": " + it.value().toString()));
    QVERIFY(!layer->getFullText().contains(kPlantedWord));
    if (realTesseract) {
        QCOMPARE(report.value(QStringLiteral("status")).toString(), QStringLiteral("success"));
        QCOMPARE(layer->getFullText(), kLines.join(QLatin1Char('\n')));
    } else {
        QCOMPARE(report.value(QStringLiteral("status")).toString(), QStringLiteral("fail"));
        QCOMPARE(report.value(QStringLiteral("reason")).toString(), QStringLiteral("ocrfail"));
        QCOMPARE(layer->getFullText(), QString());
    }

    // Nothing written through a link: the victim's file as it was.
    QFile file(victim);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), kVictimText);
    QCOMPARE(QFileInfo(victim).lastModified(), victimWritten);
}

QTEST_MAIN(TestPlantedResults)
#include "tst_plantedresults.moc"
