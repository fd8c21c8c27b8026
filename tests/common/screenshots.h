#pragma once

#include "common/testsupport.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

// Drawn screenshots of known text, the kind of pictures users point the layer
// at: UI faces at 9 to 16 px on light, dark and coloured themes, several
// panels of different background on one picture, and pages of text. Every
// case knows its words in reading order and the panels it was drawn with, so
// that recognition can be scored and panel finding checked.
namespace testsupport {

// What a case shows; the accuracy figures are grouped by it.
enum class ScreenshotKind {
    Tiny,      // one panel of 9 px text
    Small,     // one panel of 10 to 16 px UI text (mixed sizes included)
    Large,     // one panel of 18 to 36 px text
    Composite, // panels of different background on one picture
    Page,      // pages of 20 px text: 1280 x 720 and a dense full-HD page
};
QString kindName(ScreenshotKind kind);

struct Screenshot
{
    QString name;
    ScreenshotKind kind = ScreenshotKind::Small;
    int pixelSize = 0; // the size of most of its text
    QImage image;      // Format_RGB32
    // Saved as a 1-bit PNG, as X screenshots of terminals are.
    bool oneBit = false;
    // Every drawn word, in reading order, with its ink box in picture pixels;
    // line numbers run on over panels.
    QList<DrawnWord> words;
    // The rectangles of uniform background it was drawn with, in reading
    // order; a panel inside another one is listed after it.
    QList<QRect> panels;

    QStringList text() const;
};

// Every case of the screenshot benchmark, in a fixed order.
QList<Screenshot> screenshotCases();
// One case by name (null image when there is none).
Screenshot screenshotCase(const QString& name);

// Saves shot as PNG: 1-bit when it is a 1-bit case. False on failure.
bool saveScreenshot(const Screenshot& shot, const QString& path);

// Lines of words from vocabulary (picked at random from seed, the same for
// every run), each as long as fits width in font; maxLines of them.
QStringList fittingLines(unsigned seed, const QStringList& vocabulary, const QFont& font, int width,
                         int maxLines);
// Plain English words that Tesseract's English model reads reliably.
const QStringList& plainWords();
// fittingLines of plainWords, seeded from variant.
QStringList fittingLines(int variant, const QFont& font, int width, int maxLines);

// A page of exactly size: as many lines of plainWords in Liberation Serif at
// pixelSize as fit between the margins, in ink on background.
QImage drawTextPage(int variant, const QSize& size, int pixelSize, double spacing, int margin,
                    QList<DrawnWord>* words = nullptr, const QColor& background = Qt::white,
                    const QColor& ink = Qt::black);

} // namespace testsupport
