#include "engine/slicing.h"

#include "engine/pixelmask.h"

#include <QImage>
#include <QPair>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace lumaread {

namespace {

// A pixel whose grey differs this much from the background's is ink.
constexpr int kInkContrast = 48;
// A band holds at least this many lines: Tesseract's layout analysis and
// paragraph finding need some lines around each one to decide as they do
// on the whole page.
constexpr int kMinLinesPerBand = 4;
// A column gutter is a blank strip the whole height of the panel, at least
// this many times as wide as the usual space between the words of its text
// and at least a line height wide, between columns of at least this share
// of the panel's width. A fixed 3 line heights joined the 32 px gutters of
// a news page of 11 px text into lines across two columns (its words are
// 4 px apart): gutters are wide for their text, not in pixels, and a wide
// space between words (justified text, a double space) is no gutter.
constexpr int kGutterWordSpaces = 4;
constexpr double kMinColumnShare = 0.2;
// Gaps inside a line narrower than this share of the line height lie
// between letters, wider ones between words.
constexpr double kLetterGapShare = 0.2;
// The word spacing is measured on up to this many lines.
constexpr int kSpacingLines = 24;
// A cut in a gap up to this many times the column's usual line gap lies
// inside a run of text, which the merge may join up again.
constexpr double kFlowGapFactor = 1.5;

// Which pixels of an image are ink (grey more than kInkContrast from the
// background's), a byte each: worked out once for every pass over them.
struct InkMask
{
    int width = 0;
    int height = 0;
    std::vector<uchar> ink;
    const uchar* row(int y) const { return ink.data() + size_t(y) * width; }
};

InkMask inkMaskOf(const QImage& image, int backgroundGrey)
{
    InkMask mask;
    const int width = image.width();
    const int height = image.height();
    mask.width = width;
    mask.height = height;
    mask.ink.resize(size_t(width) * height + pixelmask::kMaskPadding);
    for (int y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* ink = mask.ink.data() + size_t(y) * width;
        // qGray and the contrast test in arithmetic without branches.
        auto inkOf = [backgroundGrey](QRgb p) {
            const int grey = int((((p >> 16) & 0xff) * 11 + ((p >> 8) & 0xff) * 16 + (p & 0xff) * 5) >> 5);
            return unsigned(grey - backgroundGrey + kInkContrast) > unsigned(2 * kInkContrast) ? uchar(1) : uchar(0);
        };
        pixelmask::maskRow(line, width, ink, inkOf);
    }
    return mask;
}

// Rows [0, height) of columns [x0, x1) that hold ink.
QVector<bool> inkRowsOf(const InkMask& mask, int x0, int x1)
{
    QVector<bool> rows(mask.height);
    for (int y = 0; y < mask.height; ++y)
        rows[y] = pixelmask::nextSet(mask.row(y), x0, x1) < x1;
    return rows;
}

// Columns that hold ink in rows [y0, y1).
QVector<bool> inkColumnsOf(const InkMask& mask, int y0, int y1)
{
    const int width = mask.width;
    std::vector<uchar> any(width);
    uchar* out = any.data();
    for (int y = y0; y < y1; ++y) {
        const uchar* ink = mask.row(y);
        for (int x = 0; x < width; ++x)
            out[x] |= ink[x];
    }
    QVector<bool> columns(width);
    for (int x = 0; x < width; ++x)
        columns[x] = out[x] != 0;
    return columns;
}

// Runs [begin, end) of true values.
QList<QPair<int, int>> runsOf(const QVector<bool>& values)
{
    QList<QPair<int, int>> runs;
    for (int i = 0; i < values.size();) {
        if (!values.at(i)) {
            ++i;
            continue;
        }
        const int begin = i;
        while (i < values.size() && values.at(i))
            ++i;
        runs.append({begin, i});
    }
    return runs;
}

// Runs [begin, end) of false between true values: the interior gaps.
QList<QPair<int, int>> interiorGaps(const QVector<bool>& ink)
{
    QList<QPair<int, int>> gaps;
    int first = 0;
    while (first < ink.size() && !ink.at(first))
        ++first;
    int last = ink.size() - 1;
    while (last >= 0 && !ink.at(last))
        --last;
    for (int i = first; i <= last;) {
        if (ink.at(i)) {
            ++i;
            continue;
        }
        const int begin = i;
        while (i <= last && !ink.at(i))
            ++i;
        gaps.append({begin, i});
    }
    return gaps;
}

// The usual space between the words of image's lines of text (lineHeight
// high), in pixels: the median of the gaps inside its lines that are wider
// than gaps between letters; a third of a line height when it shows none.
int wordSpacingOf(const InkMask& mask, int lineHeight)
{
    QVector<int> spaces;
    QList<QPair<int, int>> lines;
    for (const auto& run : runsOf(inkRowsOf(mask, 0, mask.width))) {
        if (2 * (run.second - run.first) >= lineHeight)
            lines.append(run); // not a rule, a row of dots
    }
    // Some lines from all over the panel tell the spacing as well as all.
    const int step = qMax(1, int(lines.size()) / kSpacingLines);
    for (int i = 0; i < lines.size(); i += step) {
        const auto& line = lines.at(i);
        for (const auto& gap : interiorGaps(inkColumnsOf(mask, line.first, line.second))) {
            if (gap.second - gap.first > kLetterGapShare * lineHeight)
                spaces.append(gap.second - gap.first);
        }
    }
    if (spaces.isEmpty())
        return qMax(1, lineHeight / 3);
    std::nth_element(spaces.begin(), spaces.begin() + spaces.size() / 2, spaces.end());
    return spaces.at(spaces.size() / 2);
}

// Bands of one column [x0, x1) of image, cut at gaps between lines.
QList<Piece> bandsOf(const InkMask& mask, int x0, int x1, int lineHeight, int parts)
{
    const int height = mask.height;
    const QVector<bool> inkRows = inkRowsOf(mask, x0, x1);
    const QList<QPair<int, int>> gaps = interiorGaps(inkRows);
    // Lines are the ink runs between the gaps: no more bands than lines allow.
    parts = qMin(parts, (gaps.size() + 1) / kMinLinesPerBand);
    if (parts <= 1)
        return {Piece{QRect(x0, 0, x1 - x0, height), false}};
    QVector<int> sizes;
    for (const auto& g : gaps)
        sizes.append(g.second - g.first);
    std::sort(sizes.begin(), sizes.end());
    const double usualGap = sizes.at(sizes.size() / 2);
    // Only a gap of half a line height or more is cut: the cut then keeps a
    // quarter of a line height from the ink on either side, and the faint
    // edges of glyphs (under the ink contrast) stay on their own side.
    const int minCutGap = qMax(2, (lineHeight + 1) / 2);

    // Cut near the points that split the text (from its first row of ink to
    // its last: the page's margins hold nothing to read) evenly, in the gap
    // nearest each, a taller gap (a paragraph's end) winning over a line gap
    // within a quarter band.
    const int inkTop = int(inkRows.indexOf(true));
    const int inkEnd = int(inkRows.lastIndexOf(true)) + 1;
    QList<int> chosen;
    for (int k = 1; k < parts; ++k) {
        const double target = inkTop + double(inkEnd - inkTop) * k / parts;
        int best = -1;
        double bestScore = 0;
        for (int g = 0; g < gaps.size(); ++g) {
            if (chosen.contains(g) || gaps.at(g).second - gaps.at(g).first < minCutGap)
                continue;
            // Gap g has g + 1 lines above it: every band keeps its few
            // lines, also where the only wide gaps lie near an edge (the
            // rows of a terminal or a form, a title over a body).
            const bool fewLines = g + 1 < kMinLinesPerBand || int(gaps.size()) - g < kMinLinesPerBand
                                  || std::any_of(chosen.cbegin(), chosen.cend(), [g](int c) {
                                         return std::abs(c - g) < kMinLinesPerBand;
                                     });
            if (fewLines)
                continue;
            const double centre = (gaps.at(g).first + gaps.at(g).second) / 2.0;
            const bool tall = gaps.at(g).second - gaps.at(g).first > kFlowGapFactor * usualGap;
            const double score = std::fabs(centre - target) - (tall ? (inkEnd - inkTop) / (4.0 * parts) : 0.0);
            if (best < 0 || score < bestScore) {
                best = g;
                bestScore = score;
            }
        }
        if (best >= 0)
            chosen.append(best);
    }
    std::sort(chosen.begin(), chosen.end());
    QList<Piece> bands;
    int top = 0;
    bool flows = false;
    for (int g : qAsConst(chosen)) {
        const int cut = (gaps.at(g).first + gaps.at(g).second) / 2;
        bands.append(Piece{QRect(x0, top, x1 - x0, cut - top), flows});
        flows = gaps.at(g).second - gaps.at(g).first <= kFlowGapFactor * usualGap;
        top = cut;
    }
    bands.append(Piece{QRect(x0, top, x1 - x0, height - top), flows});
    return bands;
}

} // namespace

QList<Piece> cutAroundBars(const QList<Piece>& pieces, const QImage& image, int backgroundGrey,
                           const QList<QRect>& bars, int lineHeight)
{
    // Read with the rows around it, a selected row made light let Tesseract
    // take a list's columns for blocks of their own, and its header came
    // after the rows (bench_realscreens gtk_list 0.800, cut at its bar
    // 0.914; the desktops with that list 0.942 and 0.971).
    const QVector<bool> ink = inkRowsOf(inkMaskOf(image, backgroundGrey), 0, image.width());
    QList<int> cuts;
    for (const QRect& bar : bars) {
        for (int d = 1; d <= qMax(1, lineHeight); ++d) {
            if (bar.top() - d > 0 && !ink.at(bar.top() - d)) {
                cuts << bar.top() - d + 1;
                break;
            }
        }
        for (int d = 1; d <= qMax(1, lineHeight); ++d) {
            if (bar.bottom() + d < image.height() - 1 && !ink.at(bar.bottom() + d)) {
                cuts << bar.bottom() + d;
                break;
            }
        }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    QList<Piece> out;
    for (const Piece& piece : pieces) {
        int top = piece.rect.top();
        bool flows = piece.continuesFlow;
        for (int c : qAsConst(cuts)) {
            if (c <= piece.rect.top() || c > piece.rect.bottom())
                continue;
            out.append(Piece{QRect(piece.rect.left(), top, piece.rect.width(), c - top), flows});
            flows = false; // a bar's row is a run of its own
            top = c;
        }
        out.append(Piece{QRect(piece.rect.left(), top, piece.rect.width(), piece.rect.bottom() + 1 - top), flows});
    }
    return out;
}

int piecesWorthFor(qint64 pixels, int maxParts, qint64 pixelsPerPiece)
{
    // A panel the program reads whole stays whole however it is read: cut,
    // Tesseract lays out each band of a table or a form anew, without the
    // rows around it (bench_realscreens qt_table_dark 1.000 -> 0.746 cut in
    // two, qt_form_light 0.976 -> 0.952 in four), and a panel that small
    // reads in a fraction of a second whole.
    if (pixels < kMinCutPixels)
        return 1;
    // Finer pieces pay where reading takes long; on a panel smaller than
    // kFineCutPixels they save tens of milliseconds and each further cut
    // changes how Tesseract lays out a form's rows (bench_realscreens
    // qt_form_7pt 0.738 in two bands, 0.690 in three).
    if (pixels < kFineCutPixels)
        pixelsPerPiece = qMax(pixelsPerPiece, kProgramPiecePixels);
    pixelsPerPiece = qMax(qint64(1), pixelsPerPiece);
    // All three bounds as qint64: Qt 6's qBound has mixed-type overloads that
    // make an explicit qBound<qint64> with int arguments ambiguous.
    const qint64 pieces = (pixels + pixelsPerPiece / 2) / pixelsPerPiece;
    return int(qBound(qint64(1), pieces, qint64(qMax(1, maxParts))));
}

QList<Piece> slicePanel(const QImage& image, int backgroundGrey, int lineHeight, int parts)
{
    const QList<Piece> whole = {Piece{image.rect(), false}};
    if (parts <= 1 || image.isNull() || lineHeight <= 0)
        return whole;

    // Columns, at gutters that run the whole height.
    QList<QPair<int, int>> columns;
    int left = 0;
    const InkMask mask = inkMaskOf(image, backgroundGrey);
    const QList<QPair<int, int>> blank = interiorGaps(inkColumnsOf(mask, 0, mask.height));
    const int minGutter = blank.isEmpty() ? 0 : qMax(lineHeight, kGutterWordSpaces * wordSpacingOf(mask, lineHeight));
    for (const auto& gap : blank) {
        if (gap.second - gap.first < minGutter)
            continue;
        const int middle = (gap.first + gap.second) / 2;
        columns.append({left, middle});
        left = middle;
    }
    columns.append({left, image.width()});
    for (const auto& c : qAsConst(columns)) {
        if (c.second - c.first < kMinColumnShare * image.width()) {
            columns = {{0, image.width()}};
            break;
        }
    }

    // The parts go to the columns by their width; each column gets one.
    QList<Piece> pieces;
    for (const auto& c : qAsConst(columns)) {
        const int share = qMax(1, int(std::lround(double(parts) * (c.second - c.first) / image.width())));
        const QList<Piece> bands = bandsOf(mask, c.first, c.second, lineHeight, share);
        for (int i = 0; i < bands.size(); ++i) {
            Piece band = bands.at(i);
            // A new column starts a new run of text.
            if (i == 0)
                band.continuesFlow = false;
            pieces.append(band);
        }
    }
    return pieces;
}

} // namespace lumaread
