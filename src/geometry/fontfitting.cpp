#include "geometry/fontfitting.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextLayout>

#include <limits>

namespace lumaread {

namespace {

// Runs are measured at one size and scaled: kerned pen positions at 18, 21
// and 36 px are those at 200 px scaled down, to 0.1 pixel, in every
// installed face; and the ink bounds QFontMetricsF reports (used for the
// fit) are whole pixels, which at 200 px is under 0.3 % of a five-letter
// word's ink.
constexpr int kReferencePixelSize = 200;

QFont referenceFont(const QString& family)
{
    QFont font(family, -1, -1, false);
    font.setPixelSize(kReferencePixelSize);
    return font;
}

// Where each code unit of text begins when font sets it in one line, and
// where the last ends: kerned as the text is drawn. Inside a cluster (a
// surrogate pair, a letter and its combining marks) the cluster's width is
// shared in proportion to the units' own advances, so a mark without advance
// gets no width. A right-to-left text is laid out right to left and its
// positions are measured from its right end, so that they grow in reading
// order as a left-to-right text's do. A text whose positions do not grow in
// reading order (digits in an Arabic word) keeps the units' own advances
// side by side.
QVector<qreal> penPositions(const QString& text, const QFont& font, bool rightToLeft)
{
    const int n = text.size();
    const QFontMetricsF metrics(font);
    QVector<qreal> own(n);
    for (int k = 0; k < n; ++k)
        own[k] = metrics.horizontalAdvance(text.at(k));

    QTextLayout layout(text, font);
    if (rightToLeft) {
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
    }
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();

    QVector<qreal> pen(n + 1, 0);
    bool ordered = line.isValid();
    const qreal start = ordered ? line.cursorToX(0) : 0;
    int clusterStart = 0;
    for (int k = 1; k <= n && ordered; ++k) {
        if (k < n && !layout.isValidCursorPosition(k))
            continue;
        pen[k] = rightToLeft ? start - line.cursorToX(k) : line.cursorToX(k);
        ordered = pen[k] >= pen[clusterStart];
        qreal clusterOwn = 0;
        for (int i = clusterStart; i < k; ++i)
            clusterOwn += own[i];
        qreal before = 0;
        for (int i = clusterStart + 1; i < k; ++i) {
            before += own[i - 1];
            pen[i] = clusterOwn > 0 ? pen[clusterStart] + (pen[k] - pen[clusterStart]) * before / clusterOwn
                                    : pen[k];
        }
        clusterStart = k;
    }
    if (!ordered) {
        for (int k = 0; k < n; ++k)
            pen[k + 1] = pen[k] + own[k];
    }
    return pen;
}

} // namespace

const QStringList& candidateFamilies()
{
    static const QStringList families = {
        QFont().defaultFamily(),
        QStringLiteral("Times New Roman"),
        QStringLiteral("Arial"),
        QStringLiteral("Calibri"),
        QStringLiteral("Calibri Light"),
        QStringLiteral("Cambria"),
        QStringLiteral("Arial Narrow"),
        QStringLiteral("Tahoma"),
        QStringLiteral("Comic Sans MS"),
        QStringLiteral("Century Gothic"),
        QStringLiteral("Verdana"),
        QStringLiteral("Bookman Old Style"),
        QStringLiteral("Bahnschrift"),
        QStringLiteral("Agency FB"),
        QStringLiteral("Courier New"),
        QStringLiteral("Georgia"),
        QStringLiteral("SimSun"),
        QStringLiteral("Bahnschrift SemiBold"),
        QStringLiteral("Bahnschrift Condensed"),
        QStringLiteral("Trebuchet MS"),
    };
    return families;
}

// Fitted alone, a word often suits another face better: its ink height is a
// few pixels of x-height, ascender or descender, and a pixel there shifts
// the width by more than faces differ. Of 192 words drawn in eight faces at
// 18 to 36 px, 98 fitted alone chose another face; the 32 lines of six they
// formed chose the drawn face every time. The size shared by all words of a
// line leaves the face as the only freedom. (Matching the width at the
// box's height, with cells stretched over the box, copied 92 % of the cut
// benchmark's one-line drags exactly; this fit and the ink mapping below,
// 99.9 %.)
QString fitFontFamily(const QList<InkWord>& words)
{
    double best = std::numeric_limits<double>::infinity();
    QString chosen;
    for (const QString& family : candidateFamilies()) {
        const QFontMetricsF metrics(referenceFont(family));
        QVector<QRectF> inks;
        inks.reserve(words.size());
        // The size s (a factor on the reference) minimising the squared
        // differences of all widths and heights: s = sum(m.b) / sum(m.m)
        // over the measured m and the boxes b.
        double measuredTimesBox = 0;
        double measuredSquared = 0;
        for (const InkWord& word : words) {
            const QRectF ink = metrics.tightBoundingRect(word.text);
            inks.append(ink);
            if (ink.isEmpty() || word.box.isEmpty())
                continue;
            measuredTimesBox += ink.width() * word.box.width() + ink.height() * word.box.height();
            measuredSquared += ink.width() * ink.width() + ink.height() * ink.height();
        }
        const double s = measuredSquared > 0 ? measuredTimesBox / measuredSquared : 0;
        double difference = 0;
        for (int i = 0; i < words.size(); ++i) {
            const QRectF& ink = inks.at(i);
            const QRectF& box = words.at(i).box;
            if (ink.isEmpty() || box.isEmpty())
                continue;
            const double dw = s * ink.width() - box.width();
            const double dh = s * ink.height() - box.height();
            difference += dw * dw + dh * dh;
        }
        if (best >= difference) {
            chosen = family;
            best = difference;
        }
    }
    return chosen;
}

QVector<qreal> characterEdges(const QString& text, const QRectF& box, const QString& family)
{
    const int n = text.size();
    const QFont font = referenceFont(family);
    const QFontMetricsF metrics(font);
    const bool rightToLeft = text.isRightToLeft();
    const QVector<qreal> pen = penPositions(text, font, rightToLeft);
    // Characters from the first with ink to the last with ink are what the
    // box holds.
    int firstInk = n;
    int lastInk = -1;
    for (int k = 0; k < n; ++k) {
        if (!metrics.tightBoundingRect(text.mid(k, 1)).isEmpty()) {
            firstInk = qMin(firstInk, k);
            lastInk = k;
        }
    }
    // The outline's bounds, not the metrics' whole-pixel (and unkerned)
    // tight box: a pixel at the reference size is a tenth of one at 20 px,
    // and it decided cuts a tenth of a character from its edge.
    QPainterPath outline;
    outline.addText(0, 0, font, text);
    QRectF ink = outline.boundingRect();
    // The outline lies left to right from 0 to the run's advance; a
    // right-to-left run's positions count from its right end.
    if (rightToLeft)
        ink = QRectF(pen.last() - ink.right(), ink.top(), ink.width(), ink.height());

    QVector<qreal> edges(n + 1, box.left());
    // A right-to-left run is placed as a left-to-right one from the box's
    // right edge: edges mirrored about the box's middle.
    const auto inReadingOrder = [&](QVector<qreal> placed) {
        if (rightToLeft) {
            for (qreal& x : placed)
                x = box.left() + box.right() - x;
        }
        return placed;
    };
    if (lastInk < 0 || ink.width() <= 0) {
        // No ink: the advances span the box. Nothing but zero-width
        // characters: every cell has no width.
        const qreal total = pen.last();
        if (total <= 0)
            return inReadingOrder(edges);
        for (int k = 1; k < n; ++k)
            edges[k] = box.left() + box.width() * pen[k] / total;
        edges[n] = box.right();
        return inReadingOrder(edges);
    }

    // The run's ink (first glyph's left bearing to the last one's right
    // bearing) is what the box holds: pen positions map onto the box by the
    // same shift and stretch. Inked cells are cut to the box; characters
    // without ink before the first glyph or after the last (a word's
    // trailing space) lie outside it.
    for (int k = 0; k <= n; ++k) {
        const qreal x = box.left() + box.width() * (pen[k] - ink.left()) / ink.width();
        if (k < firstInk)
            edges[k] = qMin(x, box.left());
        else if (k > lastInk + 1)
            edges[k] = qMax(x, box.right());
        else
            edges[k] = qBound(box.left(), x, box.right());
    }
    edges[firstInk] = box.left();
    edges[lastInk + 1] = box.right();
    return inReadingOrder(edges);
}

QString partialText(const QString& text, const QRectF& box, const QRectF& clip,
                    const std::function<QString()>& family)
{
    // A word's own rectangle taken to another display scale and back may
    // miss its edges by a rounding error (1e-13 of the coordinate): the clip
    // still spans the word.
    const qreal slack = 1e-9 * qMax(qreal(1), qMax(qAbs(box.left()), qAbs(box.right())));
    if (clip.left() <= box.left() + slack && clip.right() >= box.right() - slack)
        return text;

    const QVector<qreal> edges = characterEdges(text, box, family());
    QString result;
    for (int k = 0; k < text.size(); ++k) {
        QRectF cell = box;
        cell.setLeft(qMin(edges.at(k), edges.at(k + 1)));
        cell.setRight(qMax(edges.at(k), edges.at(k + 1)));
        if (clip.intersects(cell))
            result.append(text.at(k));
    }
    return result;
}

QString partialText(const QString& text, const QRectF& box, const QRectF& clip)
{
    return partialText(text, box, clip, [&] { return fitFontFamily({{text, box}}); });
}

} // namespace lumaread
