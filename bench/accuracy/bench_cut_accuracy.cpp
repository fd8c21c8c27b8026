// How often a selection that cuts words copies exactly the characters the
// user selected. Lines of known text are drawn in several fonts and sizes,
// dark on light and light on dark, and recognised by the real Tesseract.
// Selections run from inside one word to inside a later word, on one line or
// down to a later line; their edges lie inside characters whose drawn
// positions the font's metrics give. The copied text is compared with what a
// perfect cut would give.
//
//   bench_cut_accuracy [--edge F] [--details] [--misses]
//
// --edge F: where inside a character each edge lies, as a fraction of its
// width (default 0.5, the middle). --details: also print a line per pixel
// size and, per font, how the wrong cuts are off (a character too many or
// too few at either end). --misses: print every wrong copy (line feeds shown
// as |) beside the text expected.
#include "benchsupport.h"
#include "samples.h"
#include "session.h"
#include "wordscore.h"

#include "common/testsupport.h"
#include "engine/iocrengine.h"
#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"
#include "pipeline/ocrlogic.h"

#include <QApplication>
#include <QColor>
#include <QFontMetrics>
#include <QPixmap>
#include <QTransform>

#include <cstdio>
#include <random>

using namespace lumaread;

namespace {

// Sans and serif faces of four designs; each is what one of the candidate
// families resolves to on this set-up, or close to one.
const QStringList kFamilies = {"Liberation Sans", "Liberation Serif", "DejaVu Sans",
                               "Carlito",         "Caladea",          "DejaVu Serif"};
const QList<int> kPixelSizes = {18, 21, 24, 28, 32, 36};
const QList<double> kScales = {1.0, 0.5, 2.0};

struct Polarity
{
    QString name;
    QColor background;
    QColor ink;
};
// Black on white, and a dark theme's light grey on near-black.
const QList<Polarity> kPolarities = {{QStringLiteral("light"), Qt::white, Qt::black},
                                     {QStringLiteral("dark"), QColor(0x1e, 0x1e, 0x1e),
                                      QColor(0xe6, 0xe6, 0xe6)}};

// Plain English words of mixed length and shape (round, narrow, wide
// letters; capitals and letters whose ink starts far from or before their
// pen position), which Tesseract's English model reads reliably.
const QStringList& vocabulary()
{
    static const QStringList words = QStringLiteral(
        "mirror window selection between character measure distance picture quickly "
        "jumping wonderful million illness minimum average morning harbour letters "
        "reading program painting question tomorrow village mountain wireless shipping "
        "gravity balance climbing notebook keyboard silver yellow orange purple welcome "
        "history weather summer winter kitchen garden market bridge travel simple number "
        "thinking writing morning filling pulling willow hollow faithful powerful "
        "ticket journey visitor favour twelve Tuesday Wonderful Journal Amsterdam "
        "Yesterday Victory Tomorrow Alpine")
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

    double at(int k, double edge) const { return edges.at(k) + edge * (edges.at(k + 1) - edges.at(k)); }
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
// lines read otherwise are left out (counted in skipped). Lines that follow
// each other as drawn and as read keep their order in the list.
QList<PlacedLine> placeLines(const OcrLogic& logic, const QFont& font,
                             const QList<testsupport::DrawnWord>& drawn, int lineCount,
                             QVector<int>* drawnIndex, int* skipped)
{
    const QFontMetrics metrics(font);
    QList<PlacedLine> placed;
    const QList<const OcrResultNode*> lines = itemsAtLevel(logic.result().get(), OcrLevel::Line);
    QVector<QList<testsupport::DrawnWord>> drawnLines(lineCount);
    for (const testsupport::DrawnWord& w : drawn)
        drawnLines[w.line].append(w);

    *skipped = 0;
    int next = 0; // recognised lines are in document order, as drawn
    for (int d = 0; d < lineCount; ++d) {
        const QList<testsupport::DrawnWord>& words = drawnLines.at(d);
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
                for (const qreal x : testsupport::drawnCharacterX(w.text, font))
                    p.edges.append(pen + x);
                line.words.append(p);
            }
            placed.append(line);
            drawnIndex->append(d);
        }
        if (!found)
            ++*skipped;
    }
    return placed;
}

// The words from from (and its characters from a on) to the end of the line.
QString tailOf(const PlacedLine& line, int from, int a)
{
    QStringList parts{line.words.at(from).text.mid(a)};
    for (int k = from + 1; k < line.words.size(); ++k)
        parts.append(line.words.at(k).text);
    return parts.join(QLatin1Char(' '));
}

// The words of the line up to to (and its characters up to b). The space
// after a word belongs to its place in the line: the last word taken keeps it
// when later words follow.
QString headOf(const PlacedLine& line, int to, int b)
{
    QStringList parts;
    for (int k = 0; k < to; ++k)
        parts.append(line.words.at(k).text);
    parts.append(line.words.at(to).text.left(b + 1));
    return parts.join(QLatin1Char(' ')) + (to + 1 < line.words.size() ? QStringLiteral(" ") : QString());
}

QString wholeLine(const PlacedLine& line)
{
    return tailOf(line, 0, 0);
}

// Every character of every word is once where a selection on its line
// starts and once where one ends; the other end lies inside a later (earlier)
// word of the line, picked at random.
QList<Selection> lineSelections(const PlacedLine& line, double edge, std::mt19937& random)
{
    QList<Selection> selections;
    const int m = line.words.size();
    auto anyPosition = [&](int word) {
        return std::uniform_int_distribution<int>(0, line.words.at(word).text.size() - 1)(random);
    };
    const double y = line.box.center().y();
    auto make = [&](int i, int a, int j, int b) {
        const PlacedWord& from = line.words.at(i);
        const PlacedWord& to = line.words.at(j);
        Selection s;
        s.rect = QRectF(QPointF(from.at(a, edge), y - 3), QPointF(to.at(b, edge), y + 3));
        QStringList parts{from.text.mid(a)};
        for (int k = i + 1; k < j; ++k)
            parts.append(line.words.at(k).text);
        parts.append(to.text.left(b + 1));
        s.expected = parts.join(QLatin1Char(' ')) + (j + 1 < m ? QStringLiteral(" ") : QString());
        selections.append(s);
    };
    for (int i = 0; i < m; ++i) {
        for (int a = 0; a < line.words.at(i).text.size(); ++a) {
            if (i + 1 < m) {
                const int j = std::uniform_int_distribution<int>(i + 1, m - 1)(random);
                make(i, a, j, anyPosition(j));
            }
            if (i > 0) {
                const int j = std::uniform_int_distribution<int>(0, i - 1)(random);
                make(j, anyPosition(j), i, a);
            }
        }
    }
    return selections;
}

// Selections from one line down to the next or the one after: every
// character of the lower line is once where one ends, including those of its
// first word, which lies below the start of the upper line; the start is a
// random character of the upper line left of the end (the rectangle's left
// edge cuts the upper line, its right edge the lower). The line between, as
// the selection shows it, is whole or, when it ends left of the rectangle,
// not there.
QList<Selection> downSelections(const PlacedLine& upper, const QList<PlacedLine>& between,
                                const PlacedLine& lower, double edge, std::mt19937& random)
{
    QList<Selection> selections;
    for (int j = 0; j < lower.words.size(); ++j) {
        for (int b = 0; b < lower.words.at(j).text.size(); ++b) {
            const double right = lower.words.at(j).at(b, edge);
            QList<QPair<int, int>> starts;
            for (int i = 0; i < upper.words.size(); ++i) {
                for (int a = 0; a < upper.words.at(i).text.size(); ++a) {
                    if (upper.words.at(i).at(a, edge) < right - 1)
                        starts.append({i, a});
                }
            }
            if (starts.isEmpty())
                continue;
            const QPair<int, int> start =
                starts.at(std::uniform_int_distribution<int>(0, starts.size() - 1)(random));
            Selection s;
            s.rect = QRectF(QPointF(upper.words.at(start.first).at(start.second, edge),
                                    upper.box.center().y() - 3),
                            QPointF(right, lower.box.center().y() + 3));
            QStringList lines{tailOf(upper, start.first, start.second)};
            // A line between is selected whole when the rectangle reaches
            // it; one that ends left of the rectangle is not selected.
            for (const PlacedLine& line : between) {
                if (line.box.right() > s.rect.left())
                    lines.append(wholeLine(line));
            }
            lines.append(headOf(lower, j, b));
            s.expected = lines.join(QLatin1Char('\n'));
            selections.append(s);
        }
    }
    return selections;
}

QRectF scaled(const QRectF& r, double s)
{
    return QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s);
}

// Set by --misses: every wrong copy is printed beside what was expected.
bool printMisses = false;

void judge(const Selection& s, const QString& copied, Tally* t)
{
    ++t->selections;
    if (copied == s.expected) {
        ++t->exact;
        return;
    }
    t->wrongChars += editDistance(copied, s.expected);
    if (printMisses) {
        std::printf("# miss: expected \"%s\" copied \"%s\"\n",
                    qPrintable(QString(s.expected).replace(QLatin1Char('\n'), QLatin1Char('|'))),
                    qPrintable(QString(copied).replace(QLatin1Char('\n'), QLatin1Char('|'))));
    }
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
    bench::Session session(argc, argv, QStringLiteral("accuracy"));
    const QStringList& args = session.args();
    const double edge = bench::doubleOption(args, QStringLiteral("--edge"), "BENCH_EDGE", 0.5);
    const bool details = args.contains(QStringLiteral("--details"));
    printMisses = args.contains(QStringLiteral("--misses"));

    OcrLogic logic(nullptr, QStringLiteral("tesseract"));
    logic.setConfig({{QStringLiteral("tesseract_path"), bench::realTesseract()}});

    // By scale, then by what a line of the summary groups: a family, a
    // polarity, a pixel size, the kind of drag.
    QMap<double, QMap<QString, Tally>> tallies;
    int skippedLines = 0;
    int drawnLines = 0;
    unsigned seed = 1;
    for (const QString& family : kFamilies) {
        for (const int pixelSize : kPixelSizes) {
            for (const Polarity& polarity : kPolarities) {
                const QFont font = testsupport::testFont(family, pixelSize);
                const QStringList text = textLines(seed++, 8);
                QList<testsupport::DrawnWord> drawn;
                const QImage picture = testsupport::drawTextPicture(text, font, &drawn, polarity.background,
                                                                    polarity.ink);

                if (logic.execute(QPixmap::fromImage(picture), picture.width(), picture.height(),
                                  {QStringLiteral("eng")})
                        .isEmpty()
                    || !bench::waitUntil([&] { return logic.isResultValid(); }, 120000)) {
                    std::fprintf(stderr, "recognition of %s %d px %s failed\n", qPrintable(family),
                                 pixelSize, qPrintable(polarity.name));
                    return 1;
                }
                int skipped = 0;
                QVector<int> drawnIndex;
                const QList<PlacedLine> lines =
                    placeLines(logic, font, drawn, text.size(), &drawnIndex, &skipped);
                skippedLines += skipped;
                drawnLines += text.size();

                std::mt19937 random(seed * 131u);
                QList<Selection> inLine;
                QList<Selection> down;
                for (int i = 0; i < lines.size(); ++i) {
                    inLine += lineSelections(lines.at(i), edge, random);
                    // Down to the next drawn line, and over one line to the
                    // one after, when Tesseract read them as drawn.
                    for (int k = i + 1; k < lines.size() && drawnIndex.at(k) - drawnIndex.at(i) <= 2; ++k) {
                        if (drawnIndex.at(k) - drawnIndex.at(i) != k - i)
                            break;
                        down += downSelections(lines.at(i), lines.mid(i + 1, k - i - 1), lines.at(k), edge,
                                               random);
                    }
                }
                const QString size = QStringLiteral("%1 px").arg(pixelSize);
                for (const double scale : kScales) {
                    logic.setTransform(QTransform::fromScale(scale, scale));
                    for (const auto& kind : {qMakePair(QStringLiteral("in one line"), &inLine),
                                             qMakePair(QStringLiteral("down lines"), &down)}) {
                        Tally t;
                        for (const Selection& s : qAsConst(*kind.second))
                            judge(s, logic.textInRect(scaled(s.rect, scale), 0), &t);
                        for (const QString& key : {family, polarity.name, size, kind.first})
                            tallies[scale][key].add(t);
                    }
                }
                logic.setTransform(QTransform());
            }
        }
    }

    printNote(QStringLiteral("edges at %1 of a character's width; %2-%3 px; %4 of %5 drawn lines "
                             "read as drawn")
                  .arg(edge)
                  .arg(kPixelSizes.first())
                  .arg(kPixelSizes.last())
                  .arg(drawnLines - skippedLines)
                  .arg(drawnLines));
    for (const double scale : kScales) {
        QStringList labels = kFamilies;
        for (const Polarity& polarity : kPolarities)
            labels.append(polarity.name);
        if (details) {
            for (const int pixelSize : kPixelSizes)
                labels.append(QStringLiteral("%1 px").arg(pixelSize));
        }
        labels += {QStringLiteral("in one line"), QStringLiteral("down lines")};
        Tally overall;
        for (const QString& label : qAsConst(labels)) {
            const Tally& t = tallies[scale][label];
            if (kFamilies.contains(label))
                overall.add(t);
            std::printf("%s\n", qPrintable(summary(label, scale, t)));
            if (details && kFamilies.contains(label))
                printNote(QStringLiteral("  %1: start +1 %2, start -1 %3, end +1 %4, end -1 %5, other %6")
                              .arg(label)
                              .arg(t.startExtra)
                              .arg(t.startMissing)
                              .arg(t.endExtra)
                              .arg(t.endMissing)
                              .arg(t.selections - t.exact - t.startExtra - t.startMissing - t.endExtra
                                   - t.endMissing));
        }
        std::printf("%s\n", qPrintable(summary(QStringLiteral("overall"), scale, overall)));
    }
    std::fflush(stdout);
    return 0;
}
