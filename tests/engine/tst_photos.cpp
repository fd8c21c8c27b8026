// Photos and scans of pages: what preparePicture makes of them (turned the
// right way up, straightened, light evened out, reduced) and of pictures it
// must leave alone (screenshots, drawn pages, pictures without lines of
// text), and where the words of a turned or tilted page land once the real
// Tesseract has read them and their boxes have gone back to the picture.
#include "common/photos.h"
#include "common/screenshots.h"
#include "common/testsupport.h"
#include "engine/iocrengine.h"
#include "engine/ocrengine_tesseract.h"
#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"
#include "engine/pageorientation.h"
#include "engine/panelfinder.h"
#include "engine/pictureprep.h"
#include "engine/workfolder.h"

#include <QPainter>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace lumaread;

using testsupport::DrawnWord;
using testsupport::Photo;
using testsupport::PhotoLook;
using testsupport::cameraOnADesk;
using testsupport::keystoneOnADesk;

Q_DECLARE_METATYPE(PhotoLook)

namespace {

const QStringList kEnglish{QStringLiteral("eng")};

struct DrawnPage
{
    QImage image;
    QList<DrawnWord> words;
};

DrawnPage drawnPage(int variant = 1, int pixelSize = 26, const QSize& size = QSize(760, 420),
                    const QString& family = QStringLiteral("Liberation Serif"))
{
    DrawnPage page;
    page.image = testsupport::drawPhotoPage(variant, family, pixelSize, size, &page.words);
    return page;
}

PhotoLook turnedBy(int degrees)
{
    PhotoLook look;
    look.turn = degrees;
    return look;
}

PhotoLook tiltedBy(double degrees)
{
    PhotoLook look;
    look.tilt = degrees;
    return look;
}

// A page under a lamp: light falling off to 45 %, noise, a little blur.
PhotoLook underALamp(double tilt)
{
    PhotoLook look;
    look.tilt = tilt;
    look.lightFalloff = 0.55;
    look.noise = 6;
    look.blur = 1;
    look.surround = look.paper;
    return look;
}

// What the engine reads of picture in English with the real Tesseract.
OcrOutcome recognised(const QImage& picture)
{
    QString error;
    const std::unique_ptr<WorkFolder> folder = WorkFolder::create(&error);
    if (!folder)
        return OcrOutcome::failed(error);
    OcrEngine_Tesseract engine;
    engine.setConfig({{QStringLiteral("tesseract_path"), testsupport::realTesseract()}});
    OcrJob job;
    job.picture = picture;
    job.languages = kEnglish;
    job.folder = folder.get();
    return engine.recognize(job);
}

// The largest distance of two boxes' edges.
int edgeDistance(const QRect& a, const QRect& b)
{
    return std::max({std::abs(a.left() - b.left()), std::abs(a.top() - b.top()),
                     std::abs(a.right() - b.right()), std::abs(a.bottom() - b.bottom())});
}

} // namespace

class TestPhotos : public QObject
{
    Q_OBJECT

private slots:
    void photosArePreparedAsTheyNeed_data();
    void photosArePreparedAsTheyNeed();
    void theWayUpIsJudgedOnlyForLatinLanguages_data();
    void theWayUpIsJudgedOnlyForLatinLanguages();
    void picturesThatNeedNothingAreHandedOverThemselves_data();
    void picturesThatNeedNothingAreHandedOverThemselves();
    void preparedPixelsGoBackToTheirPlaceInThePicture();
    void cameraSizedPhotosAreReducedByTheirTextHeight_data();
    void cameraSizedPhotosAreReducedByTheirTextHeight();
    void photosOfPagesShowNoWindows_data();
    void photosOfPagesShowNoWindows();
    void boxesOfATurnedOrTiltedPageLandOnItsWords_data();
    void boxesOfATurnedOrTiltedPageLandOnItsWords();
    void aPageReadInBandsKeepsItsWordsInOrder_data();
    void aPageReadInBandsKeepsItsWordsInOrder();
};

void TestPhotos::photosArePreparedAsTheyNeed_data()
{
    QTest::addColumn<PhotoLook>("look");
    QTest::addColumn<double>("turn");     // the turn that undoes the look
    QTest::addColumn<bool>("evenedOut");

    QTest::newRow("turned 90") << turnedBy(90) << -90.0 << false;
    QTest::newRow("turned 180") << turnedBy(180) << 180.0 << false;
    QTest::newRow("turned 270") << turnedBy(270) << 90.0 << false;
    QTest::newRow("tilted 2") << tiltedBy(2) << -2.0 << false;
    QTest::newRow("tilted -7") << tiltedBy(-7) << 7.0 << false;
    QTest::newRow("tilted 14") << tiltedBy(14) << -14.0 << false;
    PhotoLook sideways = tiltedBy(5);
    sideways.turn = 90;
    QTest::newRow("turned 90 and tilted 5") << sideways << -95.0 << false;
    QTest::newRow("under a lamp") << underALamp(0) << 0.0 << true;
    QTest::newRow("under a lamp, tilted 3") << underALamp(3) << -3.0 << true;
    PhotoLook faint;
    faint.contrast = 0.35;
    faint.paper = QColor(226, 224, 218);
    faint.surround = faint.paper;
    faint.noise = 3;
    QTest::newRow("faint print") << faint << 0.0 << true;
}

void TestPhotos::photosArePreparedAsTheyNeed()
{
    QFETCH(PhotoLook, look);
    QFETCH(double, turn);
    QFETCH(bool, evenedOut);
    const DrawnPage page = drawnPage();
    const Photo photo = testsupport::photographPage(page.image, page.words, look);
    const PreparedPicture prepared = preparePicture(photo.image, kEnglish);
    // Within the search's tenth of a degree, plus the drawing's rounding.
    const double off = std::remainder(prepared.turn - turn, 360.0);
    QVERIFY2(std::abs(off) <= 0.35, qPrintable(QStringLiteral("turned %1, not %2").arg(prepared.turn).arg(turn)));
    QCOMPARE(prepared.evenedOut, evenedOut);
    QCOMPARE(prepared.factor, 1.0);
    QVERIFY(prepared.image.cacheKey() != photo.image.cacheKey());
}

void TestPhotos::theWayUpIsJudgedOnlyForLatinLanguages_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<bool>("judged");
    QTest::newRow("English") << QStringList{"eng"} << true;
    QTest::newRow("German and English") << QStringList{"deu", "eng"} << true;
    QTest::newRow("Serbian in Latin letters") << QStringList{"srp_latn"} << true;
    QTest::newRow("Greek") << QStringList{"ell"} << false;
    QTest::newRow("English and Greek") << QStringList{"eng", "ell"} << false;
    QTest::newRow("Russian") << QStringList{"rus"} << false;
    QTest::newRow("Chinese") << QStringList{"chi_sim", "eng"} << false;
}

// An upside-down page is turned back only where its way up can be told from
// the shapes of its letters; in other scripts it is read as it lies, never
// turned the wrong way.
void TestPhotos::theWayUpIsJudgedOnlyForLatinLanguages()
{
    QFETCH(QStringList, languages);
    QFETCH(bool, judged);
    QCOMPARE(wayUpIsJudgedFor(languages), judged);
    const DrawnPage page = drawnPage();
    const Photo photo = testsupport::photographPage(page.image, page.words, turnedBy(180));
    const PreparedPicture prepared = preparePicture(photo.image, languages);
    const double off = std::remainder(prepared.turn - (judged ? 180.0 : 0.0), 360.0);
    QVERIFY2(std::abs(off) <= 0.35, qPrintable(QStringLiteral("turned %1").arg(prepared.turn)));
}

void TestPhotos::picturesThatNeedNothingAreHandedOverThemselves_data()
{
    QTest::addColumn<QImage>("picture");

    // Every screenshot of the benchmark: flat colours, lines across.
    for (const testsupport::Screenshot& shot : testsupport::screenshotCases())
        QTest::newRow(qPrintable(shot.name)) << shot.image;
    QTest::newRow("drawn page") << drawnPage().image;
    // Nothing sure to go by: no lines of text, too few of them, or no way
    // up to tell. Each is read as it lies.
    QImage blank(640, 480, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QTest::newRow("blank") << blank;
    const QFont font = testsupport::testFont(QStringLiteral("Liberation Sans"), 24);
    const QImage label = testsupport::drawTextPicture({QStringLiteral("One line of text")}, font);
    QTest::newRow("one line turned 90") << label.transformed(QTransform().rotate(90));
    const QImage twoLines =
        testsupport::drawTextPicture({QStringLiteral("Two lines of text"), QStringLiteral("on their side")}, font);
    QTest::newRow("two lines turned 90") << twoLines.transformed(QTransform().rotate(90));
    // Rows of squares (no ascenders or descenders) on their side: which side
    // is up cannot be told.
    QImage squares(400, 600, QImage::Format_RGB32);
    squares.fill(Qt::white);
    {
        QPainter painter(&squares);
        for (int x = 40; x < 360; x += 40)
            for (int y = 40; y < 560; y += 24)
                painter.fillRect(x, y, 18, 16, Qt::black);
    }
    QTest::newRow("blocks in columns") << squares;
}

void TestPhotos::picturesThatNeedNothingAreHandedOverThemselves()
{
    QFETCH(QImage, picture);
    const PreparedPicture prepared = preparePicture(picture, kEnglish);
    QCOMPARE(prepared.image.cacheKey(), picture.cacheKey());
    QVERIFY(prepared.toPicture.isIdentity());
    QCOMPARE(prepared.turn, 0.0);
    QVERIFY(!prepared.evenedOut);
}

void TestPhotos::preparedPixelsGoBackToTheirPlaceInThePicture()
{
    // A solid square drawn in a page's margin lands, once the page is
    // turned and tilted and prepared, where toPicture says it came from.
    DrawnPage page = drawnPage();
    const QRect square(700, 380, 14, 14);
    {
        QPainter painter(&page.image);
        painter.fillRect(square, Qt::black);
    }
    PhotoLook look = tiltedBy(-6);
    look.turn = 180;
    const Photo photo = testsupport::photographPage(page.image, page.words, look);
    const PreparedPicture prepared = preparePicture(photo.image, kEnglish);
    QVERIFY(prepared.turn != 0);
    // Only the square holds a solid dark patch of 8 x 8: strokes are thinner.
    const QImage grey = prepared.image.convertToFormat(QImage::Format_Grayscale8);
    QPointF sum;
    int count = 0;
    for (int y = 0; y + 8 <= grey.height(); ++y) {
        for (int x = 0; x + 8 <= grey.width(); ++x) {
            bool solid = true;
            for (int dy = 0; dy < 8 && solid; ++dy) {
                const uchar* line = grey.constScanLine(y + dy);
                for (int dx = 0; dx < 8 && solid; ++dx)
                    solid = line[x + dx] < 100;
            }
            if (solid) {
                sum += QPointF(x + 4, y + 4);
                ++count;
            }
        }
    }
    QVERIFY(count > 0);
    const QPointF back = prepared.mapToPicture(sum / count);
    const QPointF expected = photo.pageToPhoto.map(QRectF(square).center());
    QVERIFY2(QLineF(back, expected).length() < 2,
             qPrintable(QStringLiteral("(%1, %2) against (%3, %4)")
                            .arg(back.x()).arg(back.y()).arg(expected.x()).arg(expected.y())));
}

void TestPhotos::cameraSizedPhotosAreReducedByTheirTextHeight_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<double>("least");
    QTest::addColumn<double>("most");
    // Lines of about 50 px: the budget (four full-HD pictures) decides.
    QTest::newRow("44 px") << 44 << 0.83 << 0.832;
    // About 90 px: reduced further, towards lines of 36 px.
    QTest::newRow("80 px") << 80 << 0.45 << 0.7;
    // About 20 px: never smaller, whatever the budget.
    QTest::newRow("18 px") << 18 << 1.0 << 1.0;
}

void TestPhotos::cameraSizedPhotosAreReducedByTheirTextHeight()
{
    QFETCH(int, pixelSize);
    QFETCH(double, least);
    QFETCH(double, most);
    const DrawnPage page = drawnPage(2, pixelSize, QSize(2200, 2800));
    PhotoLook look;
    look.canvas = QSize(4000, 3000);
    look.surround = QColor(120, 92, 64);
    look.noise = 3;
    const Photo photo = testsupport::photographPage(page.image, page.words, look);
    const PreparedPicture prepared = preparePicture(photo.image, kEnglish);
    QVERIFY2(prepared.factor >= least && prepared.factor <= most, qPrintable(QString::number(prepared.factor)));
    if (prepared.factor < 1.0)
        QVERIFY(qint64(prepared.image.width()) * prepared.image.height() <= qint64(1920) * 1080 * 4);
    const QRectF back = prepared.toPicture.mapRect(QRectF(prepared.image.rect()));
    QVERIFY(std::abs(back.width() - 4000) < 2 && std::abs(back.height() - 3000) < 2);
}

void TestPhotos::photosOfPagesShowNoWindows_data()
{
    QTest::addColumn<PhotoLook>("look");
    QTest::addColumn<QSize>("pageSize");
    QTest::addColumn<int>("pixelSize");
    // A phone's 12 MP photo of a page on a desk: the finder made 45 panels
    // of its paper and its desk, within its tolerance of a flat colour, and
    // the photo was read as a screenshot cut into them instead of turned,
    // evened out and reduced (bench_photos camera_12mp 0.140).
    PhotoLook camera = cameraOnADesk();
    camera.blur = 0; // the row as it was measured: grain without softening
    QTest::newRow("camera-sized, on a desk") << camera << QSize(2200, 2800) << 44;
    QTest::newRow("keystone, on a desk") << keystoneOnADesk() << QSize(1000, 700) << 22;
    QTest::newRow("under a lamp") << underALamp(3) << QSize(760, 420) << 26;
    // In even light with little noise, the desk around the page is one large
    // near-flat panel and the page another: still no windows.
    PhotoLook onADesk;
    onADesk.canvas = QSize(1400, 1000);
    onADesk.tilt = 4;
    onADesk.surround = QColor(120, 92, 64);
    onADesk.noise = 2;
    QTest::newRow("small on a desk, tilted 4") << onADesk << QSize(760, 420) << 26;
}

void TestPhotos::photosOfPagesShowNoWindows()
{
    // Windows of a screenshot have backgrounds of one colour exactly (the
    // other side of this rule: tst_regionplan's desktopsOfWindowsAreScreenshots).
    QFETCH(PhotoLook, look);
    QFETCH(QSize, pageSize);
    QFETCH(int, pixelSize);
    const DrawnPage page = drawnPage(2, pixelSize, pageSize);
    const Photo photo = testsupport::photographPage(page.image, page.words, look);
    QVERIFY(!preparePicture(photo.image, kEnglish).isPicture);
    QVERIFY(!showsWindows(photo.image));
}

void TestPhotos::boxesOfATurnedOrTiltedPageLandOnItsWords_data()
{
    QTest::addColumn<PhotoLook>("look");
    QTest::newRow("turned 90") << turnedBy(90);
    QTest::newRow("turned 180") << turnedBy(180);
    QTest::newRow("turned 270") << turnedBy(270);
    QTest::newRow("tilted 6") << tiltedBy(6);
    QTest::newRow("tilted -11") << tiltedBy(-11);
    // Without the blur, which spreads the ink itself.
    PhotoLook lamp = underALamp(3);
    lamp.blur = 0;
    QTest::newRow("under a lamp, tilted 3") << lamp;
}

void TestPhotos::boxesOfATurnedOrTiltedPageLandOnItsWords()
{
    QFETCH(PhotoLook, look);
    const DrawnPage page = drawnPage(3, 26, QSize(760, 360));
    const Photo photo = testsupport::photographPage(page.image, page.words, look);
    const OcrOutcome outcome = recognised(photo.image);
    QVERIFY2(outcome.kind == OcrOutcome::Words, qPrintable(outcome.error));

    // Every word read, in reading order, is the drawn word, its box the
    // axis-aligned box of the drawn word's ink box as the look turned it.
    const QList<const OcrResultNode*> read = itemsAtLevel(outcome.tree.get(), OcrLevel::Word);
    QCOMPARE(read.size(), photo.words.size());
    for (int i = 0; i < read.size(); ++i) {
        const DrawnWord& drawn = photo.words.at(i);
        QCOMPARE(read.at(i)->text, drawn.text);
        const int distance = edgeDistance(read.at(i)->rect, drawn.box);
        QVERIFY2(distance <= 2, qPrintable(QStringLiteral("\"%1\" at %2,%3 %4x%5, drawn at %6,%7 %8x%9")
                                               .arg(drawn.text)
                                               .arg(read.at(i)->rect.x()).arg(read.at(i)->rect.y())
                                               .arg(read.at(i)->rect.width()).arg(read.at(i)->rect.height())
                                               .arg(drawn.box.x()).arg(drawn.box.y())
                                               .arg(drawn.box.width()).arg(drawn.box.height())));
    }
}

void TestPhotos::aPageReadInBandsKeepsItsWordsInOrder_data()
{
    QTest::addColumn<PhotoLook>("look");
    // A page of 1100 x 800 pixels is read in two bands side by side. A band
    // told no resolution was read at one Tesseract estimated from its text
    // (204 DPI), and its last two lines came first, as blocks of their own
    // (bench_photos exif_8_upright and turned_270: 0.754).
    QTest::newRow("upright") << PhotoLook();
    QTest::newRow("turned 270") << turnedBy(270);
}

void TestPhotos::aPageReadInBandsKeepsItsWordsInOrder()
{
    QFETCH(PhotoLook, look);
    const DrawnPage page = drawnPage(3, 24, QSize(1100, 800), QStringLiteral("Carlito"));
    const Photo photo = testsupport::photographPage(page.image, page.words, look);
    const OcrOutcome outcome = recognised(photo.image);
    QVERIFY2(outcome.kind == OcrOutcome::Words, qPrintable(outcome.error));
    QStringList read;
    for (const OcrResultNode* word : itemsAtLevel(outcome.tree.get(), OcrLevel::Word))
        read.append(word->text);
    QStringList drawn;
    for (const DrawnWord& word : photo.words)
        drawn.append(word.text);
    QCOMPARE(read.join(QLatin1Char(' ')), drawn.join(QLatin1Char(' ')));
}

QTEST_MAIN(TestPhotos)
#include "tst_photos.moc"
