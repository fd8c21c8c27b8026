// How often a selection that cuts words copies exactly the characters the
// user selected. Lines of known text are drawn in several fonts and sizes and
// recognised by the real Tesseract; selections run from inside one word to
// inside a later word of the same line, their edges placed inside characters
// whose drawn positions the font's metrics give. The copied text is compared
// with what a perfect cut would give.
//
//   bench_cut_accuracy [--edge F] [--details]
//
// --edge F: where inside a character each edge lies, as a fraction of its
// width (default 0.5, the middle). --details: also print, per font, how the
// wrong cuts are off (a character too many or too few at either end).
#include "benchsupport.h"
#include "samples.h"
#include "wordscore.h"

#include "common/testsupport.h"
#include "engine/iocrengine.h"
#include "engine/ocrlevel.h"
#include "engine/ocrresultnode.h"
#include "pipeline/ocrlogic.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPixmap>
#include <QTransform>

#include <cstdio>
#include <random>

namespace {

const QStringList kFamilies = {"Liberation Sans", "Liberation Serif", "DejaVu Sans", "Carlito"};
const QList<int> kPixelSizes = {28, 30, 32, 34};
const QList<double> kScales = {1.0, 0.5, 2.0};

// Plain English words of mixed length and shape (round, narrow, wide
// letters), which Tesseract's English model reads reliably.
const QStringList& vocabulary()
{
    static const QStringList words = QStringLiteral(
        "mirror window selection between character measure distance picture quickly "
        "jumping wonderful million illness minimum average morning harbour letters "
        "reading program painting question tomorrow village mountain wireless shipping "
        "gravity balance climbing notebook keyboard silver yellow orange purple welcome "
        "history weather summer winter kitchen garden market bridge travel simple number "
        "thinking writing morning filling pulling willow hollow faithful powerful")
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words;
}

// Lines of four to six words for one picture; the same for every run.
QStringList textLines(unsigned seed, int count)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, vocabulary().size() - 1);
    std::uniform_int_distribution<int> length(4, 6);
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        QStringList words;
        for (int n = length(random); n > 0; --n)
            words.append(vocabulary().at(pick(random)));
        lines.append(words.join(QLatin1Char(' ')));
    }
    return lines;
}

// One drawn word and where its characters went, in picture pixels.
struct PlacedWord
{
    QString text;
    QVector<double> edges; // edges[k]: where character k begins; edges[size]: where the word ends
};

struct PlacedLine
{
    QList<PlacedWord> words;
    QRectF box; // the recognised line's box
};

// A selection and the text a perfect cut copies for it.
struct Selection
{
    QRectF rect;
    QString expected;
    int startWord = 0;
    int endWord = 0;
};

struct Tally
{
    int selections = 0;
    int exact = 0;
    qint64 wrongChars = 0;
    // Off by one at the start or the end: a character too many / too few.
    int startExtra = 0, startMissing = 0, endExtra = 0, endMissing = 0;

    void add(const Tally& t)
    {
        selections += t.selections;
        exact += t.exact;
        wrongChars += t.wrongChars;
        startExtra += t.startExtra;
        startMissing += t.startMissing;
        endExtra += t.endExtra;
        endMissing += t.endMissing;
    }
};

QString summary(const QString& label, double scale, const Tally& t)
{
    const double n = qMax(1, t.selections);
    return QStringLiteral("cut-accuracy scale=%1 %2 selections=%3 exact=%4 wrong-chars=%5")
        .arg(scale, 0, 'f', 1)
        .arg(label, -18)
        .arg(t.selections, 5)
        .arg(t.exact / n, 0, 'f', 3)
        .arg(t.wrongChars / n, 0, 'f', 3);
}

// Places every character of the drawn lines that Tesseract read as drawn;
// lines read otherwise are left out (counted in skipped).
QList<PlacedLine> placeLines(const OcrLogic& logic, const QFont& font,
                             const QList<testsupport::DrawnWord>& drawn, int lineCount, int* skipped)
{
    const QFontMetrics metrics(font);
    const QFontMetricsF metricsF(font);
    QList<PlacedLine> placed;
    const QList<OcrResultNode*> lines = logic.engine()->itemsAtLevel(OcrLevel::Line);
    QVector<QList<testsupport::DrawnWord>> drawnLines(lineCount);
    for (const testsupport::DrawnWord& w : drawn)
        drawnLines[w.line].append(w);

    *skipped = 0;
    int next = 0; // recognised lines are in document order, as drawn
    for (const QList<testsupport::DrawnWord>& words : qAsConst(drawnLines)) {
        QStringList expected;
        for (const testsupport::DrawnWord& w : words)
            expected.append(w.text);
        bool found = false;
        for (int i = next; i < lines.size() && !found; ++i) {
            QStringList read;
            for (const OcrResultNode* word : lines.at(i)->children)
                read.append(word->text);
            if (read != expected)
                continue;
            found = true;
            next = i + 1;
            PlacedLine line;
            line.box = QRectF(lines.at(i)->rect);
            for (const testsupport::DrawnWord& w : words) {
                // The ink box lies right of the pen by the ink's offset.
                const double pen = w.box.x() - metrics.boundingRect(w.text).x();
                PlacedWord p;
                p.text = w.text;
                for (int k = 0; k <= w.text.size(); ++k)
                    p.edges.append(pen + metricsF.horizontalAdvance(w.text.left(k)));
                line.words.append(p);
            }
            placed.append(line);
        }
        if (!found)
            ++*skipped;
    }
    return placed;
}

// Every character inside a word (not its first or last) is once where a
// selection starts and once where one ends; the other end lies inside a
// later (earlier) word of the line, picked at random.
QList<Selection> selectionsOf(const PlacedLine& line, double edge, std::mt19937& random)
{
    QList<Selection> selections;
    const int m = line.words.size();
    auto innerPosition = [&](int word) {
        const int n = line.words.at(word).text.size();
        return std::uniform_int_distribution<int>(1, n - 2)(random);
    };
    auto make = [&](int i, int a, int j, int b) {
        const PlacedWord& from = line.words.at(i);
        const PlacedWord& to = line.words.at(j);
        const double x1 = from.edges.at(a) + edge * (from.edges.at(a + 1) - from.edges.at(a));
        const double x2 = to.edges.at(b) + edge * (to.edges.at(b + 1) - to.edges.at(b));
        Selection s;
        s.rect = QRectF(QPointF(x1, line.box.center().y() - 3), QPointF(x2, line.box.center().y() + 3));
        QStringList parts;
        parts.append(from.text.mid(a));
        for (int k = i + 1; k < j; ++k)
            parts.append(line.words.at(k).text);
        parts.append(to.text.left(b + 1));
        // The space after a word belongs to its place in the line: the last
        // word taken keeps it when later words follow.
        s.expected = parts.join(QLatin1Char(' ')) + (j < m - 1 ? QStringLiteral(" ") : QString());
        s.startWord = i;
        s.endWord = j;
        selections.append(s);
    };
    for (int i = 0; i < m; ++i) {
        const int n = line.words.at(i).text.size();
        for (int a = 1; a + 1 < n; ++a) {
            if (i + 1 < m) {
                const int j = std::uniform_int_distribution<int>(i + 1, m - 1)(random);
                make(i, a, j, innerPosition(j));
            }
            if (i > 0) {
                const int j = std::uniform_int_distribution<int>(0, i - 1)(random);
                make(j, innerPosition(j), i, a);
            }
        }
    }
    return selections;
}

QRectF scaled(const QRectF& r, double s)
{
    return QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s);
}

void judge(const Selection& s, const QString& copied, Tally* t)
{
    ++t->selections;
    if (copied == s.expected) {
        ++t->exact;
        return;
    }
    t->wrongChars += editDistance(copied, s.expected);
    // Which end is off: compare the copied text's ends with the expected.
    const QString e = s.expected;
    if (copied.size() == e.size() + 1 && copied.endsWith(e))
        ++t->startExtra;
    else if (copied.size() + 1 == e.size() && e.endsWith(copied))
        ++t->startMissing;
    else if (copied.size() == e.size() + 1 && copied.startsWith(e.trimmed()))
        ++t->endExtra;
    else if (copied.size() + 1 == e.size() && e.startsWith(copied.trimmed()))
        ++t->endMissing;
}

} // namespace

int main(int argc, char** argv)
{
    bench::initEnvironment();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const double edge = bench::doubleOption(args, QStringLiteral("--edge"), "BENCH_EDGE", 0.5);
    const bool details = args.contains(QStringLiteral("--details"));
    bench::usePrivateTempDir(QStringLiteral("accuracy"));

    OcrLogic logic(nullptr, QStringLiteral("tesseract"));
    logic.setConfig({{QStringLiteral("tesseract_path"), bench::realTesseract()}});

    QMap<double, QMap<QString, Tally>> tallies; // by scale, then family
    int skippedLines = 0;
    int drawnLines = 0;
    unsigned seed = 1;
    for (const QString& family : kFamilies) {
        for (const int pixelSize : kPixelSizes) {
            const QFont font = testsupport::testFont(family, pixelSize);
            const QStringList text = textLines(seed++, 8);
            QList<testsupport::DrawnWord> drawn;
            const QImage picture = testsupport::drawTextPicture(text, font, &drawn);

            if (logic.execute(QPixmap::fromImage(picture), picture.width(), picture.height(),
                              {QStringLiteral("eng")})
                    .isEmpty()
                || !bench::waitUntil([&] { return logic.isResultValid(); }, 120000)) {
                std::fprintf(stderr, "recognition of %s %d px failed\n", qPrintable(family), pixelSize);
                return 1;
            }
            int skipped = 0;
            const QList<PlacedLine> lines = placeLines(logic, font, drawn, text.size(), &skipped);
            skippedLines += skipped;
            drawnLines += text.size();

            std::mt19937 random(seed * 131u);
            QList<Selection> selections;
            for (const PlacedLine& line : lines)
                selections += selectionsOf(line, edge, random);
            for (const double scale : kScales) {
                logic.setTransform(QTransform::fromScale(scale, scale));
                Tally& t = tallies[scale][family];
                for (const Selection& s : qAsConst(selections))
                    judge(s, logic.textInRect(scaled(s.rect, scale), 0), &t);
            }
            logic.setTransform(QTransform());
        }
    }

    printNote(QStringLiteral("edges at %1 of a character's width; %2 px; %3 of %4 drawn lines "
                                    "read as drawn")
                         .arg(edge)
                         .arg(QStringLiteral("28-34"))
                         .arg(drawnLines - skippedLines)
                         .arg(drawnLines));
    for (const double scale : kScales) {
        Tally overall;
        for (const QString& family : kFamilies) {
            const Tally& t = tallies[scale][family];
            overall.add(t);
            std::printf("%s\n", qPrintable(summary(family, scale, t)));
            if (details)
                printNote(QStringLiteral("  %1: start +1 %2, start -1 %3, end +1 %4, end -1 %5, other %6")
                                     .arg(family)
                                     .arg(t.startExtra)
                                     .arg(t.startMissing)
                                     .arg(t.endExtra)
                                     .arg(t.endMissing)
                                     .arg(t.selections - t.exact - t.startExtra - t.startMissing
                                          - t.endExtra - t.endMissing));
        }
        std::printf("%s\n", qPrintable(summary(QStringLiteral("overall"), scale, overall)));
    }
    std::fflush(stdout);
    return 0;
}
