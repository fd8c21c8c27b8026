#include "engine/regionplan.h"

#include <QHash>
#include <QImage>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lumaread {

namespace {

// ---- the panel rule ---------------------------------------------------------
// Tesseract thresholds and lays out a picture as a whole: a real terminal
// screenshot (white window on a black root window) read 4 % of its words,
// a light window on a dark desktop 13 of 30; the drawn composites of
// bench_screenshots read 0.89 to 0.98. Each panel cut out, inverted when
// dark and scaled reads 0.98 to 1.00. Panels are found on a grid of tiles
// classed light or dark by their most frequent grey: text covers less of a
// tile than its background at any UI size.
constexpr int kTile = 16;
// Background greys below this are dark (light text on them).
constexpr int kDarkBelow = 128;
// A group of tiles of one class smaller than this is no panel of its own:
// a button, a highlighted row, a tile that one large glyph fills. It stays
// part of the panel around it, where Tesseract reads it as today. A panel
// is at least 3 tiles (48 px) both ways and 48 tiles (a 110 x 110 px area).
constexpr int kMinPanelExtentTiles = 3;
constexpr int kMinPanelTiles = 48;
// Pixels in a sample of every second row and column decide tile classes
// and background colours: the same answers at a quarter of the reads.
constexpr int kSampleStep = 2;

// ---- text, and the factor rule ----------------------------------------------
// A pixel whose channels differ this much from the background is ink.
constexpr int kInkContrast = 48;
// Text height is read from row profiles of vertical strips this wide, so
// that lines of side-by-side columns at different heights do not merge.
constexpr int kTextStripWidth = 256;
// Runs of ink rows lower than this are specks, rules or dots, not lines.
constexpr int kMinLineHeight = 4;
// Bare Tesseract on UI faces (DejaVu Sans, Liberation Sans) at 1x / 2x:
// 0.749 / 0.988 at 9 px, 0.895 / 0.995 at 10 px, 0.952 / 0.995 at 11 px,
// 0.974 / 1.000 at 12 px, 0.987 / 1.000 at 14 px (words of confidence 30
// and more): words read at low confidence on small text are often wrong,
// and scaling lifts them over it. From 16 px on 1x reads everything, and scaling only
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
// 0.998 of the composites, no case below the bare run.
constexpr int kTargetTextHeight = 28;
constexpr double kMaxFactor = 3.0;
constexpr double kFactorStep = 0.25;
// The budget of one prepared panel: a full-HD picture scaled 2x (a dense
// full-HD page at 2x takes 1.47x the time of 1x). Larger panels of small
// text get the factor that fits, never below 1.
constexpr qint64 kMaxScaledPixels = qint64(1920) * 1080 * 4;

// ---- the split rule ------------------------------------------------------
// A Tesseract child costs 60 to 70 ms to start and load its model, and
// reads a dense page at about 1.1 us a pixel (2.2 s for full HD). Cutting a
// full-HD page at blank rows into 2 / 4 / 8 bands read side by side took
// 0.58 / 0.26 / 0.21 of one run's time with every word the same (text and
// box within 2 px); each band costs one more start-up, so a slice is worth
// its own child from about this many pixels on.
constexpr qint64 kPixelsPerSlice = 400000;
// A band holds at least this many lines: Tesseract's layout analysis and
// paragraph finding need some lines around each one to decide as they do
// on the whole page.
constexpr int kMinLinesPerBand = 4;
// A column gutter is a blank strip the whole height of the panel, at least
// this many line heights wide (word gaps are a third of one), between
// columns of at least this share of the panel's width.
constexpr int kGutterLineHeights = 3;
constexpr double kMinColumnShare = 0.2;
// A cut in a gap up to this many times the column's usual line gap lies
// inside a run of text, which the merge may join up again.
constexpr double kFlowGapFactor = 1.5;

bool isDarkGrey(int grey)
{
    return grey < kDarkBelow;
}

// Light (0) or dark (1) class of every tile, row by row.
struct TileGrid
{
    int cols = 0;
    int rows = 0;
    QVector<uchar> dark;

    uchar at(int c, int r) const { return dark.at(r * cols + c); }
    uchar& at(int c, int r) { return dark[r * cols + c]; }
};

TileGrid classifyTiles(const QImage& image)
{
    TileGrid grid;
    grid.cols = (image.width() + kTile - 1) / kTile;
    grid.rows = (image.height() + kTile - 1) / kTile;
    grid.dark.resize(grid.cols * grid.rows);
    // Histograms of 64 grey levels for the tiles of one tile row.
    QVector<int> histograms(grid.cols * 64);
    for (int r = 0; r < grid.rows; ++r) {
        histograms.fill(0);
        const int yEnd = qMin(image.height(), (r + 1) * kTile);
        for (int y = r * kTile; y < yEnd; y += kSampleStep) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); x += kSampleStep)
                ++histograms[(x / kTile) * 64 + (qGray(line[x]) >> 2)];
        }
        for (int c = 0; c < grid.cols; ++c) {
            const int* h = histograms.constData() + c * 64;
            const int mode = int(std::max_element(h, h + 64) - h);
            grid.at(c, r) = isDarkGrey(mode * 4 + 2) ? 1 : 0;
        }
    }
    return grid;
}

// Groups of 4-connected tiles of one class that are too small to be panels
// take the class around them. The largest group always stays.
void absorbSmallGroups(TileGrid& grid)
{
    QVector<int> label(grid.dark.size(), -1);
    struct Group
    {
        int size = 0;
        QRect box;
        QVector<int> tiles;
    };
    QVector<Group> groups;
    QVector<int> stack;
    for (int start = 0; start < grid.dark.size(); ++start) {
        if (label.at(start) >= 0)
            continue;
        Group group;
        const uchar cls = grid.dark.at(start);
        label[start] = groups.size();
        stack.append(start);
        while (!stack.isEmpty()) {
            const int i = stack.takeLast();
            const int c = i % grid.cols;
            const int r = i / grid.cols;
            group.tiles.append(i);
            group.box |= QRect(c, r, 1, 1);
            const int neighbours[4][2] = {{c - 1, r}, {c + 1, r}, {c, r - 1}, {c, r + 1}};
            for (const auto& n : neighbours) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= grid.cols || n[1] >= grid.rows)
                    continue;
                const int j = n[1] * grid.cols + n[0];
                if (label.at(j) < 0 && grid.dark.at(j) == cls) {
                    label[j] = groups.size();
                    stack.append(j);
                }
            }
        }
        group.size = group.tiles.size();
        groups.append(group);
    }
    int largest = 0;
    for (int g = 1; g < groups.size(); ++g) {
        if (groups.at(g).size > groups.at(largest).size)
            largest = g;
    }
    for (int g = 0; g < groups.size(); ++g) {
        const Group& group = groups.at(g);
        if (g == largest)
            continue;
        if (group.size >= kMinPanelTiles && group.box.width() >= kMinPanelExtentTiles
            && group.box.height() >= kMinPanelExtentTiles)
            continue;
        for (int i : group.tiles)
            grid.dark[i] ^= 1;
    }
}

// A rectangle of tiles of one class, found by cutting.
struct Leaf
{
    QRect tiles;
    uchar dark = 0;
};

// Recursive cuts along whole rows or columns of tiles where the class
// pattern changes: bands of rows of one class, and the bands of several
// classes cut again across. Leaves come out top to bottom, and left to
// right within a band, which is reading order for window layouts.
void cutIntoLeaves(const TileGrid& grid, const QRect& r, QList<Leaf>* leaves)
{
    // Class of a whole row (or column) inside r: 0 or 1, or -1 when mixed.
    auto rowKey = [&](int y) {
        const int cls = grid.at(r.left(), y);
        for (int x = r.left() + 1; x <= r.right(); ++x) {
            if (grid.at(x, y) != cls)
                return -1;
        }
        return cls;
    };
    auto columnKey = [&](int x) {
        const int cls = grid.at(x, r.top());
        for (int y = r.top() + 1; y <= r.bottom(); ++y) {
            if (grid.at(x, y) != cls)
                return -1;
        }
        return cls;
    };
    struct Run
    {
        int start;
        int length;
        int key;
        int dark; // dark tiles in the run
    };
    // Runs of rows (columns) of one key. A thin run of mixed rows is where
    // the edge of a panel does not lie on the tile grid: it joins the
    // neighbour of the class most of its tiles have (else the longer
    // neighbour), and the joined run is mixed. Thin runs of one class are
    // strips of their own (margins, gaps between windows).
    auto runsOf = [](int from, int to, int across, const auto& key, const auto& darkIn) {
        QList<Run> runs;
        for (int i = from; i <= to; ++i) {
            const int k = key(i);
            const int d = darkIn(i);
            if (!runs.isEmpty() && runs.last().key == k) {
                ++runs.last().length;
                runs.last().dark += d;
            } else {
                runs.append(Run{i, 1, k, d});
            }
        }
        for (int i = 0; runs.size() > 1 && i < runs.size();) {
            const Run thin = runs.at(i);
            if (thin.length >= kMinPanelExtentTiles || thin.key >= 0) {
                ++i;
                continue;
            }
            const int majority = 2 * thin.dark > thin.length * across ? 1 : 0;
            int into = i == 0 ? 1 : i - 1;
            if (i > 0 && i + 1 < runs.size()) {
                const Run& before = runs.at(i - 1);
                const Run& after = runs.at(i + 1);
                if (before.key == majority && after.key != majority)
                    into = i - 1;
                else if (after.key == majority && before.key != majority)
                    into = i + 1;
                else
                    into = after.length > before.length ? i + 1 : i - 1;
            }
            Run& target = runs[into];
            target.key = -1;
            target.start = qMin(target.start, thin.start);
            target.length += thin.length;
            target.dark += thin.dark;
            runs.removeAt(i);
            i = 0;
        }
        return runs;
    };
    auto darkInRow = [&](int y) {
        int n = 0;
        for (int x = r.left(); x <= r.right(); ++x)
            n += grid.at(x, y);
        return n;
    };
    auto darkInColumn = [&](int x) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            n += grid.at(x, y);
        return n;
    };

    const QList<Run> rows = runsOf(r.top(), r.bottom(), r.width(), rowKey, darkInRow);
    if (rows.size() > 1) {
        for (const Run& run : rows) {
            const QRect band(r.left(), run.start, r.width(), run.length);
            if (run.key >= 0)
                leaves->append(Leaf{band, uchar(run.key)});
            else
                cutIntoLeaves(grid, band, leaves);
        }
        return;
    }
    if (rows.first().key >= 0) {
        leaves->append(Leaf{r, uchar(rows.first().key)});
        return;
    }
    const QList<Run> columns = runsOf(r.left(), r.right(), r.height(), columnKey, darkInColumn);
    if (columns.size() > 1) {
        for (const Run& run : columns) {
            const QRect band(run.start, r.top(), run.length, r.height());
            if (run.key >= 0)
                leaves->append(Leaf{band, uchar(run.key)});
            else
                cutIntoLeaves(grid, band, leaves);
        }
        return;
    }
    // No whole row or column to cut along (panels that overlap in both
    // directions): one leaf of the class most of it has.
    int dark = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            dark += grid.at(x, y);
    }
    leaves->append(Leaf{r, uchar(2 * dark > r.width() * r.height() ? 1 : 0)});
}

// Share of pixels of the wanted class along one pixel row (horizontal) or
// column, between from and to inclusive.
double classShare(const QImage& image, bool horizontal, int at, int from, int to, bool dark)
{
    int same = 0;
    int all = 0;
    for (int i = from; i <= to; i += kSampleStep) {
        const QRgb p = horizontal ? reinterpret_cast<const QRgb*>(image.constScanLine(at))[i]
                                  : reinterpret_cast<const QRgb*>(image.constScanLine(i))[at];
        same += isDarkGrey(qGray(p)) == dark ? 1 : 0;
        ++all;
    }
    return all == 0 ? 0.0 : double(same) / all;
}

// Whether most tiles just outside one edge of leaf (dx, dy: the direction
// out of it) are of the other class: the edge is then a change of
// background, which lies somewhere inside the tiles on either side of it.
bool bordersOtherClass(const TileGrid& grid, const Leaf& leaf, int dx, int dy)
{
    const QRect& t = leaf.tiles;
    int other = 0;
    int all = 0;
    if (dy != 0) {
        const int y = dy < 0 ? t.top() - 1 : t.bottom() + 1;
        if (y < 0 || y >= grid.rows)
            return false;
        for (int x = t.left(); x <= t.right(); ++x, ++all)
            other += grid.at(x, y) != leaf.dark ? 1 : 0;
    } else {
        const int x = dx < 0 ? t.left() - 1 : t.right() + 1;
        if (x < 0 || x >= grid.cols)
            return false;
        for (int y = t.top(); y <= t.bottom(); ++y, ++all)
            other += grid.at(x, y) != leaf.dark ? 1 : 0;
    }
    return 2 * other > all;
}

// The leaf in picture pixels, each edge that is a change of background
// moved to the pixel row or column where the background changes.
QRect pixelRect(const QImage& image, const TileGrid& grid, const Leaf& leaf)
{
    const QRect bounds = image.rect();
    QRect rect = QRect(leaf.tiles.left() * kTile, leaf.tiles.top() * kTile,
                       leaf.tiles.width() * kTile, leaf.tiles.height() * kTile)
                     .intersected(bounds);
    const bool dark = leaf.dark;
    // The first row (column) going inwards from outside the tile edge where
    // the leaf's class holds most pixels.
    auto refine = [&](bool horizontal, int edge, int step, int from, int to) {
        const int limit = horizontal ? bounds.height() : bounds.width();
        for (int i = 0, at = edge - step * kTile; i < 2 * kTile; ++i, at += step) {
            if (at < 0 || at >= limit)
                continue;
            if (classShare(image, horizontal, at, from, to, dark) >= 0.5)
                return at;
        }
        return edge;
    };
    if (bordersOtherClass(grid, leaf, 0, -1))
        rect.setTop(refine(true, rect.top(), 1, rect.left(), rect.right()));
    if (bordersOtherClass(grid, leaf, 0, 1))
        rect.setBottom(refine(true, rect.bottom(), -1, rect.left(), rect.right()));
    if (bordersOtherClass(grid, leaf, -1, 0))
        rect.setLeft(refine(false, rect.left(), 1, rect.top(), rect.bottom()));
    if (bordersOtherClass(grid, leaf, 1, 0))
        rect.setRight(refine(false, rect.right(), -1, rect.top(), rect.bottom()));
    return rect.isValid() ? rect : QRect();
}

// The most frequent colour inside rect.
QColor backgroundOf(const QImage& image, const QRect& rect)
{
    // Colours binned at 5 bits per channel find the mode cheaply; the exact
    // colour is the most frequent one inside that bin.
    QVector<int> bins(1 << 15);
    auto binOf = [](QRgb p) { return ((qRed(p) >> 3) << 10) | ((qGreen(p) >> 3) << 5) | (qBlue(p) >> 3); };
    for (int y = rect.top(); y <= rect.bottom(); y += kSampleStep) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); x += kSampleStep)
            ++bins[binOf(line[x])];
    }
    const int mode = int(std::max_element(bins.cbegin(), bins.cend()) - bins.cbegin());
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); y += kSampleStep) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); x += kSampleStep) {
            if (binOf(line[x]) == mode)
                ++counts[line[x] | 0xff000000u];
        }
    }
    QRgb best = 0xffffffffu;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount || (it.value() == bestCount && it.key() < best)) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return QColor(best);
}

// The picture as 32-bit pixels, read without conversion when it is.
QImage as32Bit(const QImage& picture)
{
    switch (picture.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return picture;
    default:
        return picture.convertToFormat(QImage::Format_RGB32);
    }
}

RegionPanel panelOf(const QImage& image, const QRect& rect)
{
    RegionPanel panel;
    panel.rect = rect;
    panel.background = backgroundOf(image, rect);
    panel.dark = isDarkGrey(qGray(panel.background.rgb()));
    panel.textHeight = estimateTextHeight(image, rect, panel.background);
    panel.factor = scaleFactorFor(panel.textHeight, rect.size());
    return panel;
}

} // namespace

double scaleFactorFor(int textHeight, const QSize& panelSize)
{
    if (textHeight <= 0 || textHeight >= kSmallTextBelow)
        return 1.0;
    double factor = std::min(kMaxFactor, double(kTargetTextHeight) / textHeight);
    const double pixels = double(panelSize.width()) * panelSize.height();
    if (pixels > 0)
        factor = std::min(factor, std::sqrt(double(kMaxScaledPixels) / pixels));
    // Down to a whole step, so that the budget holds.
    factor = std::floor(factor / kFactorStep + 1e-9) * kFactorStep;
    return std::max(1.0, factor);
}

int estimateTextHeight(const QImage& picture, const QRect& rect, const QColor& background)
{
    const QImage image = as32Bit(picture);
    const QRect area = rect.intersected(image.rect());
    if (area.isEmpty())
        return 0;
    const int br = background.red();
    const int bg = background.green();
    const int bb = background.blue();
    auto isInk = [&](QRgb p) {
        return std::abs(qRed(p) - br) > kInkContrast || std::abs(qGreen(p) - bg) > kInkContrast
               || std::abs(qBlue(p) - bb) > kInkContrast;
    };
    const int strips = qMax(1, (area.width() + kTextStripWidth / 2) / kTextStripWidth);
    // Which rows of each strip hold ink.
    QVector<QVector<bool>> inkRows(strips, QVector<bool>(area.height()));
    for (int y = 0; y < area.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(area.top() + y));
        for (int s = 0; s < strips; ++s) {
            const int x0 = area.left() + s * area.width() / strips;
            const int x1 = area.left() + (s + 1) * area.width() / strips;
            for (int x = x0; x < x1; ++x) {
                if (isInk(line[x])) {
                    inkRows[s][y] = true;
                    break;
                }
            }
        }
    }
    QVector<int> heights;
    for (const QVector<bool>& rows : qAsConst(inkRows)) {
        int run = 0;
        for (int y = 0; y <= rows.size(); ++y) {
            if (y < rows.size() && rows.at(y)) {
                ++run;
                continue;
            }
            if (run >= kMinLineHeight)
                heights.append(run);
            run = 0;
        }
    }
    if (heights.isEmpty())
        return 0;
    std::sort(heights.begin(), heights.end());
    return heights.at(heights.size() * 3 / 4);
}

RegionPlan planRegions(const QImage& picture)
{
    RegionPlan plan;
    plan.pictureSize = picture.size();
    if (picture.isNull())
        return plan;
    const QImage image = as32Bit(picture);

    TileGrid grid = classifyTiles(image);
    QList<QRect> rects;
    // A picture too small to hold two panels is one.
    if (grid.cols >= 2 * kMinPanelExtentTiles || grid.rows >= 2 * kMinPanelExtentTiles) {
        absorbSmallGroups(grid);
        QList<Leaf> leaves;
        cutIntoLeaves(grid, QRect(0, 0, grid.cols, grid.rows), &leaves);
        if (leaves.size() > 1) {
            for (const Leaf& leaf : qAsConst(leaves)) {
                const QRect rect = pixelRect(image, grid, leaf);
                if (!rect.isEmpty())
                    rects.append(rect);
            }
        }
    }
    if (rects.isEmpty())
        rects.append(image.rect());

    for (const QRect& rect : qAsConst(rects)) {
        const RegionPanel panel = panelOf(image, rect);
        if (panel.textHeight > 0 || rects.size() == 1)
            plan.panels.append(panel);
    }
    // Every panel was empty: the picture is still read, as one.
    if (plan.panels.isEmpty())
        plan.panels.append(panelOf(image, image.rect()));
    return plan;
}

namespace {

// Rows [0, height) of columns [x0, x1) of image that hold ink: a pixel
// that differs from the background grey by more than the ink contrast.
QVector<bool> inkRowsOf(const QImage& image, int x0, int x1, int backgroundGrey)
{
    QVector<bool> rows(image.height());
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = x0; x < x1; ++x) {
            if (std::abs(qGray(line[x]) - backgroundGrey) > kInkContrast) {
                rows[y] = true;
                break;
            }
        }
    }
    return rows;
}

QVector<bool> inkColumnsOf(const QImage& image, int backgroundGrey)
{
    QVector<bool> columns(image.width());
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (!columns.at(x) && std::abs(qGray(line[x]) - backgroundGrey) > kInkContrast)
                columns[x] = true;
        }
    }
    return columns;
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

int greyMode(const QImage& image)
{
    QVector<int> histogram(256);
    for (int y = 0; y < image.height(); y += kSampleStep) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += kSampleStep)
            ++histogram[qGray(line[x])];
    }
    return int(std::max_element(histogram.cbegin(), histogram.cend()) - histogram.cbegin());
}

// Bands of one column [x0, x1) of image, cut at gaps between lines.
QList<PanelSlice> bandsOf(const QImage& image, int x0, int x1, int backgroundGrey, int parts)
{
    const int height = image.height();
    const QList<QPair<int, int>> gaps = interiorGaps(inkRowsOf(image, x0, x1, backgroundGrey));
    // Lines are the ink runs between the gaps: no more bands than lines allow.
    parts = qMin(parts, (gaps.size() + 1) / kMinLinesPerBand);
    if (parts <= 1)
        return {PanelSlice{QRect(x0, 0, x1 - x0, height), false}};
    QVector<int> sizes;
    for (const auto& g : gaps)
        sizes.append(g.second - g.first);
    std::sort(sizes.begin(), sizes.end());
    const double usualGap = sizes.at(sizes.size() / 2);

    // Cut near the even split points, in the gap nearest each, a taller gap
    // (a paragraph's end) winning over a line gap within a quarter band.
    QList<int> chosen;
    for (int k = 1; k < parts; ++k) {
        const double target = double(height) * k / parts;
        int best = -1;
        double bestScore = 0;
        for (int g = 0; g < gaps.size(); ++g) {
            if (chosen.contains(g))
                continue;
            const double centre = (gaps.at(g).first + gaps.at(g).second) / 2.0;
            const bool tall = gaps.at(g).second - gaps.at(g).first > kFlowGapFactor * usualGap;
            const double score = std::fabs(centre - target) - (tall ? height / (4.0 * parts) : 0.0);
            if (best < 0 || score < bestScore) {
                best = g;
                bestScore = score;
            }
        }
        if (best >= 0)
            chosen.append(best);
    }
    std::sort(chosen.begin(), chosen.end());
    QList<PanelSlice> bands;
    int top = 0;
    bool flows = false;
    for (int g : qAsConst(chosen)) {
        const int cut = (gaps.at(g).first + gaps.at(g).second) / 2;
        bands.append(PanelSlice{QRect(x0, top, x1 - x0, cut - top), flows});
        flows = gaps.at(g).second - gaps.at(g).first <= kFlowGapFactor * usualGap;
        top = cut;
    }
    bands.append(PanelSlice{QRect(x0, top, x1 - x0, height - top), flows});
    return bands;
}

} // namespace

int slicesWorthFor(qint64 pixels, int maxParts)
{
    // All three bounds as qint64: Qt 6's qBound has mixed-type overloads that
    // make an explicit qBound<qint64> with int arguments ambiguous.
    const qint64 slices = (pixels + kPixelsPerSlice / 2) / kPixelsPerSlice;
    return int(qBound(qint64(1), slices, qint64(qMax(1, maxParts))));
}

QList<PanelSlice> slicePanel(const QImage& picture, int lineHeight, int parts)
{
    const QImage image = as32Bit(picture);
    const QList<PanelSlice> whole = {PanelSlice{image.rect(), false}};
    if (parts <= 1 || image.isNull() || lineHeight <= 0)
        return whole;
    const int backgroundGrey = greyMode(image);

    // Columns, at gutters that run the whole height.
    QList<QPair<int, int>> columns;
    int left = 0;
    for (const auto& gap : interiorGaps(inkColumnsOf(image, backgroundGrey))) {
        if (gap.second - gap.first < kGutterLineHeights * lineHeight)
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
    QList<PanelSlice> slices;
    for (const auto& c : qAsConst(columns)) {
        const int share = qMax(1, int(std::lround(double(parts) * (c.second - c.first) / image.width())));
        const QList<PanelSlice> bands = bandsOf(image, c.first, c.second, backgroundGrey, share);
        for (int i = 0; i < bands.size(); ++i) {
            PanelSlice band = bands.at(i);
            // A new column starts a new run of text.
            if (i == 0)
                band.continuesFlow = false;
            slices.append(band);
        }
    }
    return slices;
}

} // namespace lumaread
