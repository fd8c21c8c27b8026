#include "engine/textscale.h"

#include "engine/pixelmask.h"

#include <QImage>
#include <QVector>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace lumaread {

namespace {

// A pixel whose channels differ this much from the background is ink.
constexpr int kInkContrast = 48;
// Text height is read from row profiles of vertical strips this wide, so
// that lines of side-by-side columns at different heights do not merge.
constexpr int kTextStripWidth = 256;
// Runs of ink rows lower than this are specks, rules or dots, not lines.
constexpr int kMinLineHeight = 4;
// A connected mark of ink taller than this, or wider than this many times
// its height (and than kMaxGlyphHeight), is no glyph: a grid line of a
// table, the frame of an input field, a selection bar, a picture. Counted
// as glyphs, they made a 7 pt table one 260-pixel line of text (qt_table_7pt
// of bench_realscreens), which then was not scaled.
constexpr int kMaxGlyphHeight = 64;
constexpr int kMaxGlyphAspect = 4;
// A mark wider than high whose ink covers less than this share of its box
// is hollow: the frame of a button or an input field around its text (they
// made the 7 pt form of bench_realscreens read as 18 px lines). Glyphs,
// even an O, cover more.
constexpr double kHollowAspect = 1.5;
constexpr double kHollowShare = 0.2;
// Marks taller than this many times the median mark (of those at least
// kMinMarkHeight high: not dots, commas or rules) are no glyphs: the median
// is about the x-height, and the tallest glyphs (brackets, a j) are a
// little over twice that.
constexpr double kTallMarkFactor = 2.5;
constexpr int kMinMarkHeight = 3;
// A roughly square mark (sides within this ratio) that stands this much
// taller than the median mark is a control, not a glyph: a check box or a
// radio button (an outline, its ink under kOutlineShare of its box) from
// kBoxMarkFactor on, an icon or a filled box from kIconMarkFactor on. Beside
// 7 pt labels (9 px lines, marks of 7 px) the 14 px check boxes and radio
// buttons of a form made the lines 14 px high, and the form was not scaled
// (qt_form_7pt of bench_realscreens: 0.26). Capital letters and digits stand
// about 1.4 times the x-height, marks of merged glyphs from ascender to
// descender (a "gh" of small antialiased text) under twice it.
constexpr double kSquareMarkRatio = 1.4;
constexpr double kBoxMarkFactor = 1.6;
constexpr double kOutlineShare = 0.5;
constexpr double kIconMarkFactor = 2.0;
constexpr int kShapeReach = 2;
constexpr int kShapeCell = 16;
constexpr int kMinMarksPerLine = 2;

// Bare Tesseract on UI faces (DejaVu Sans, Liberation Sans) at 1x / 2x:
// 0.749 / 0.988 at 9 px, 0.895 / 0.995 at 10 px, 0.952 / 0.995 at 11 px,
// 0.974 / 1.000 at 12 px, 0.987 / 1.000 at 14 px: the confidence floor of
// 30 drops words read right at low confidence on small text, and scaling
// lifts them over it. From 16 px on 1x reads everything, and scaling only
// costs time (2x: 1.35x on a 1280 x 720 page of 20 px text). Lines of text
// up to 16 px show ink rows (ascenders to descenders) up to 17 px high, of
// 20 px text 19 to 20 px. Scaling lines under 17, 15 or 14 ink rows read the
// same 0.997 of bench_screenshots' 10 to 16 px cases, none below the bare
// run; 14 leaves the 15 and 16 px text of dialogs and menus as it is, where
// 2x cost half the time again (a 640 x 200 dialog of 15 px text: 1.49x the
// bare run) for no word more.
constexpr int kSmallTextBelow = 14;
// Small text is scaled so that its lines become this high, in steps of a
// quarter, at most 3x. Measured on the 47 drawn single-panel and composite
// screenshots of 9 to 16 px (bench_screenshots --plan --factor F): every
// fixed factor from 1.5x to 3x reads 0.992 to 0.998 of the words, each
// with a case or two where Tesseract's layout analysis drops a whole line
// (a 10 px chat and 9 px grey text at exactly 2x: 0.83 and 0.71); scaling
// to 28 px lines reads 0.997 of the 10 to 16 px cases, all 9 px cases and
// 0.998 of the composites, no case below the bare run. On the 28 screenshots
// of real programs (bench_realscreens, every panel forced to one factor;
// the table is in bench/README.md) lines of 10 to 13 px read 0.977 at 1.5x
// and 2x, 0.935 at 2.5x, and 7 pt text (9 px lines) best from 3x (a 7 pt
// form and table: 0.212 at 1x, 0.283 at 2x, 0.646 at 3x), which the rule
// gives: 13 px lines 2x, 12 px 2.25x, 11 px 2.5x, 10 px 2.75x, 9 px and
// less 3x. A fixed 1.5x read as many words but Tesseract's boxes of small
// grey words came 2 px short of their ink; a fixed 2x lost a line of the
// 10 px chat (0.83).
constexpr int kTargetTextHeight = 28;
constexpr double kMaxFactor = 3.0;
// Text drawn without antialiasing (X's bitmap fonts, a 1-bit picture) is
// scaled by whole factors only, so that every stroke stays as wide as the
// others; at a fractional one some pixel columns become one pixel wide and
// others two (xterm's `fixed`, light and reverse: 0.875 at 1.5x, 0.866 at
// 1.75x, 0.884 at 2x, 0.857 at 2.5x, 0.875 at 3x).
//
// Glyph ink is bitmap text when fewer than this share of its pixels are
// grey steps between the background and the ink: antialiased text shows a
// third and more (0.34 to 0.71 on bench_realscreens' pictures), xterm's
// `fixed` none.
constexpr double kBitmapGreyShare = 0.05;
// A pixel this close to the background is background; one under this share
// of its glyph's strongest contrast is a grey step.
constexpr int kFaintContrast = 16;
constexpr double kSolidShare = 0.8;
constexpr int kGreySampleMarks = 2000;
constexpr double kFactorStep = 0.25;
// The budget of one prepared panel: a full-HD picture scaled 1.5x, where
// the pixels, and with them the memory and time of the recognisers, count.
// A full-HD page of 12 px text read the same 3128 words at 1.5x as at 2x,
// in 7.4 against 10.0 CPU seconds and 296 against 382 MB of memory summed
// over the recognisers (bench_warm, fullhd12px). Larger panels of small text
// get the factor that fits, never below 1; windows (a 600 x 400 panel at 3x
// is 2.2 million pixels) keep their factor.
constexpr qint64 kMaxScaledPixels = qint64(1920) * 1080 * 9 / 4;

// Union-find (path halving), each root the least of its set.
template<typename Parents>
int findRoot(Parents& parent, int i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

} // namespace

double scaleFactorFor(int textHeight, const QSize& panelSize, bool bitmap)
{
    if (textHeight <= 0 || textHeight >= kSmallTextBelow)
        return 1.0;
    double factor = std::min(kMaxFactor, double(kTargetTextHeight) / textHeight);
    const double pixels = double(panelSize.width()) * panelSize.height();
    if (pixels > 0)
        factor = std::min(factor, std::sqrt(double(kMaxScaledPixels) / pixels));
    // Down to a whole step, so that the budget holds; bitmap text to a
    // whole factor where the budget leaves one over 1.
    const double step = bitmap && factor >= 2.0 ? 1.0 : kFactorStep;
    factor = std::floor(factor / step + 1e-9) * step;
    return std::max(1.0, factor);
}

TextSample measureText(const QImage& picture, const QRect& rect, const QColor& background)
{
    const QImage image = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                             ? picture
                             : picture.convertToFormat(QImage::Format_RGB32);
    const QRect area = rect.intersected(image.rect());
    if (area.isEmpty())
        return {};
    const int br = background.red();
    const int bg = background.green();
    const int bb = background.blue();
    // 1 where a channel differs from the background's by more than
    // kInkContrast, without branches (a loop over a row of them runs as
    // vector code).
    auto inkBit = [br, bg, bb](QRgb p) {
        constexpr unsigned span = 2 * kInkContrast;
        const unsigned red = unsigned(int((p >> 16) & 0xff) - br + kInkContrast);
        const unsigned green = unsigned(int((p >> 8) & 0xff) - bg + kInkContrast);
        const unsigned blue = unsigned(int(p & 0xff) - bb + kInkContrast);
        return uchar((red > span) | (green > span) | (blue > span));
    };
    const int w = area.width();
    const int h = area.height();
    const uchar* bits = image.constBits() + qsizetype(area.top()) * image.bytesPerLine() + area.left() * 4;
    const qsizetype stride = image.bytesPerLine();
    auto lineAt = [bits, stride](int y) { return reinterpret_cast<const QRgb*>(bits + y * stride); };
    // Connected marks of ink (8-neighbours), each with its bounding box,
    // found on runs: a run is a row's stretch of ink, and runs of
    // neighbouring rows that touch or meet at a corner are one mark. The
    // same marks as a union-find over the pixels, at a fraction of the
    // look-ups (a full-HD page is two million pixels and some hundred
    // thousand runs).
    struct Run
    {
        int x0;
        int x1;
    };
    std::vector<Run> runs;
    std::vector<int> rowRuns(h + 1); // each row's first run
    std::vector<int> parent;         // of runs; a mark's root is its first run
    // Reserved for a page of small text; what is not used is never touched.
    const size_t expectedRuns = size_t(w) * h / 8 + h;
    runs.reserve(expectedRuns);
    parent.reserve(expectedRuns);
    std::vector<uchar> ink(w + pixelmask::kMaskPadding);
    for (int y = 0; y < h; ++y) {
        const QRgb* line = lineAt(y);
        rowRuns[y] = int(runs.size());
        pixelmask::maskRow(line, w, ink.data(), inkBit);
        for (int x0 = pixelmask::nextSet(ink.data(), 0, w); x0 < w;) {
            const int end = pixelmask::nextClear(ink.data(), x0 + 1, w);
            parent.push_back(int(runs.size()));
            runs.push_back({x0, end - 1});
            x0 = pixelmask::nextSet(ink.data(), end, w);
        }
        if (y == 0)
            continue;
        // Runs of the row above that reach from one column left of a run
        // to one column right of it join it.
        int a = rowRuns[y - 1];
        const int aEnd = rowRuns[y];
        for (int b = rowRuns[y]; b < int(runs.size()); ++b) {
            while (a < aEnd && runs[a].x1 + 1 < runs[b].x0)
                ++a;
            for (int k = a; k < aEnd && runs[k].x0 <= runs[b].x1 + 1; ++k) {
                const int ra = findRoot(parent, k);
                const int rb = findRoot(parent, b);
                if (ra != rb)
                    parent[qMax(ra, rb)] = qMin(ra, rb);
            }
        }
    }
    rowRuns[h] = int(runs.size());
    struct Box
    {
        int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
        int pixels = 0;
    };
    // Marks in the order of their first pixel.
    std::vector<Box> boxes;
    {
        std::vector<int> markOf(runs.size());
        for (int y = 0; y < h; ++y) {
            for (int r = rowRuns[y]; r < rowRuns[y + 1]; ++r) {
                const int root = findRoot(parent, r);
                if (root == r) {
                    markOf[r] = int(boxes.size());
                    boxes.emplace_back();
                }
                Box& b = boxes[markOf[root]];
                b.left = qMin(b.left, runs[r].x0);
                b.right = qMax(b.right, runs[r].x1);
                b.top = qMin(b.top, y);
                b.bottom = qMax(b.bottom, y);
                b.pixels += runs[r].x1 - runs[r].x0 + 1;
            }
        }
    }
    const int strips = qMax(1, (w + kTextStripWidth / 2) / kTextStripWidth);
    // Which rows of each strip hold glyph ink.
    QVector<QVector<int>> inkRows(strips, QVector<int>(h));
    QVector<Box> glyphs;
    for (const Box& b : qAsConst(boxes)) {
        const int bw = b.right - b.left + 1;
        const int bh = b.bottom - b.top + 1;
        if (bh > kMaxGlyphHeight || (bw > kMaxGlyphHeight && bw > kMaxGlyphAspect * bh))
            continue;
        if (bw > kHollowAspect * bh && b.pixels < kHollowShare * bw * bh)
            continue;
        glyphs.append(b);
    }
    // Marks much taller than the usual glyph are no glyphs either: the sides
    // of a frame drawn with soft corners (whose top and bottom then are
    // marks of their own), the vertical lines of a table's grid.
    QVector<int> glyphHeights;
    for (const Box& b : qAsConst(glyphs)) {
        if (b.bottom - b.top + 1 >= kMinMarkHeight)
            glyphHeights.append(b.bottom - b.top + 1);
    }
    if (glyphHeights.isEmpty())
        return {};
    std::nth_element(glyphHeights.begin(), glyphHeights.begin() + glyphHeights.size() / 2, glyphHeights.end());
    const int medianMark = glyphHeights.at(glyphHeights.size() / 2);
    auto isControl = [medianMark](const Box& b) {
        const int bw = b.right - b.left + 1;
        const int bh = b.bottom - b.top + 1;
        if (qMax(bw, bh) > kSquareMarkRatio * qMin(bw, bh))
            return false;
        if (bh > kIconMarkFactor * medianMark)
            return true;
        return bh > kBoxMarkFactor * medianMark && b.pixels < kOutlineShare * bw * bh;
    };
    auto contrast = [&](QRgb p) {
        return qMax(std::abs(qRed(p) - br), qMax(std::abs(qGreen(p) - bg), std::abs(qBlue(p) - bb)));
    };
    // Pixels of glyph boxes that differ from the background at all, and
    // those of them that are grey steps (under most of their glyph's
    // contrast): antialiased edges, which bitmap text lacks.
    qint64 touched = 0;
    qint64 greySteps = 0;
    int sampled = 0;
    // Strokes (marks no thicker than a pixel: ink of at most their width
    // plus their height) with at most one pixel between them (boxes
    // kShapeReach apart) make one shape for that test: at the ink threshold
    // the antialiased outline of a radio button breaks into such arcs, each
    // of them glyph-like. Glyphs are rarely strokes, so this stays cheap.
    auto isStroke = [](const Box& b) { return b.pixels <= (b.right - b.left + 1) + (b.bottom - b.top + 1); };
    QVector<int> shape(glyphs.size());
    for (int i = 0; i < shape.size(); ++i)
        shape[i] = i;
    {
        const int columns = w / kShapeCell + 1;
        QVector<QVector<int>> cells(columns * (h / kShapeCell + 1));
        for (int i = 0; i < glyphs.size(); ++i) {
            const Box& a = glyphs.at(i);
            if (!isStroke(a))
                continue;
            const int x0 = qMax(0, a.left - kShapeReach) / kShapeCell;
            const int x1 = qMin(w - 1, a.right + kShapeReach) / kShapeCell;
            const int y0 = qMax(0, a.top - kShapeReach) / kShapeCell;
            const int y1 = qMin(h - 1, a.bottom + kShapeReach) / kShapeCell;
            for (int cy = y0; cy <= y1; ++cy) {
                for (int cx = x0; cx <= x1; ++cx) {
                    QVector<int>& cell = cells[cy * columns + cx];
                    for (int j : qAsConst(cell)) {
                        const Box& b = glyphs.at(j);
                        if (a.left - kShapeReach <= b.right && b.left <= a.right + kShapeReach
                            && a.top - kShapeReach <= b.bottom && b.top <= a.bottom + kShapeReach) {
                            const int ra = findRoot(shape, i);
                            const int rb = findRoot(shape, j);
                            if (ra != rb)
                                shape[qMax(ra, rb)] = qMin(ra, rb);
                        }
                    }
                    cell.append(i);
                }
            }
        }
    }
    // Each shape's box, at the glyph that is its root.
    std::vector<Box> shapes(glyphs.size());
    for (int i = 0; i < glyphs.size(); ++i) {
        const Box& g = glyphs.at(i);
        if (!isStroke(g))
            continue;
        Box& b = shapes[findRoot(shape, i)];
        b.left = qMin(b.left, g.left);
        b.right = qMax(b.right, g.right);
        b.top = qMin(b.top, g.top);
        b.bottom = qMax(b.bottom, g.bottom);
        b.pixels += g.pixels;
    }
    const double tallest = kTallMarkFactor * medianMark;
    for (int i = 0; i < glyphs.size(); ++i) {
        const Box& b = glyphs.at(i);
        if (b.bottom - b.top + 1 > tallest || isControl(b)
            || (isStroke(b) && isControl(shapes[findRoot(shape, i)])))
            continue;
        // The pixels of the first kGreySampleMarks glyphs (in the order of
        // their first pixel) tell the two kinds apart.
        if (sampled < kGreySampleMarks) {
            ++sampled;
            int strongest = 0;
            for (int y = b.top; y <= b.bottom; ++y) {
                const QRgb* line = lineAt(y);
                for (int x = b.left; x <= b.right; ++x)
                    strongest = qMax(strongest, contrast(line[x]));
            }
            for (int y = b.top; y <= b.bottom; ++y) {
                const QRgb* line = lineAt(y);
                for (int x = b.left; x <= b.right; ++x) {
                    const int c = contrast(line[x]);
                    if (c <= kFaintContrast)
                        continue;
                    ++touched;
                    if (c < kSolidShare * strongest)
                        ++greySteps;
                }
            }
        }
        const int s0 = qMin(strips - 1, b.left * strips / w);
        const int s1 = qMin(strips - 1, b.right * strips / w);
        for (int s = s0; s <= s1; ++s) {
            for (int y = b.top; y <= b.bottom; ++y)
                ++inkRows[s][y];
        }
    }
    // Runs of rows that glyphs cover, in each strip; a run that fewer than
    // kMinMarksPerLine marks cover side by side is no line of text (a
    // corner of a frame, a picture's edge).
    QVector<int> heights;
    for (const QVector<int>& rows : qAsConst(inkRows)) {
        int run = 0;
        int marks = 0;
        for (int y = 0; y <= rows.size(); ++y) {
            if (y < rows.size() && rows.at(y) > 0) {
                ++run;
                marks = qMax(marks, rows.at(y));
                continue;
            }
            if (run >= kMinLineHeight && marks >= kMinMarksPerLine)
                heights.append(run);
            run = 0;
            marks = 0;
        }
    }
    if (heights.isEmpty())
        return {};
    std::sort(heights.begin(), heights.end());
    TextSample sample;
    sample.height = heights.at(heights.size() * 3 / 4);
    sample.bitmap = touched > 0 && greySteps < kBitmapGreyShare * touched;
    return sample;
}

int estimateTextHeight(const QImage& picture, const QRect& rect, const QColor& background)
{
    return measureText(picture, rect, background).height;
}

} // namespace lumaread
