#include "engine/panelfinder.h"

#include "engine/pixelmask.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace lumaread {

namespace {

// ---- the panel rule ---------------------------------------------------------
// Tesseract thresholds and lays out a picture as a whole: a real terminal
// screenshot (white window on a black root window) read 4 % of its words,
// a light window on a dark desktop 13 of 30. Each panel cut out, made dark
// on light and scaled reads 0.98 to 1.00. A panel is the background of a
// window or of a part of one: pixels joined to their neighbours by steps of
// at most kJoinStep in every channel, almost all (kFlatShare) within
// kFlatTolerance of one colour. Text, rules and frames are not joined to it
// (their edges step further), so they lie in its holes; a gradient or a
// photo joins up too, but is not flat, and is no panel: the windows over it
// are found on any background.
constexpr int kJoinStep = 3;
constexpr int kFlatTolerance = 6;
constexpr double kFlatShare = 0.9;
// A panel is at least 48 px both ways and 110 x 110 px in area, and its
// background covers a fifth of its rectangle: a button, a highlighted row,
// an input field or a window's frame is no panel of its own, and stays part
// of the panel around it, where Tesseract reads it as it reads the whole.
constexpr int kMinPanelExtent = 48;
constexpr int kMinPanelArea = 110 * 110;
constexpr double kMinBackgroundShare = 0.2;
// A panel edge this near the picture's edge is the picture's edge: what
// lies beyond it is a window's frame.
constexpr int kSnapToPicture = 3;
// A bar is a region of one flat colour inside a panel, 8 px or higher, at
// least three times as wide as high, filling half its rectangle or more,
// whose grey differs from the panel's by this much or more: a list's
// selected row, which Tesseract lost both as it is (white on blue inside a
// light list) and as the grey negative of a dark list (dark text on mid
// grey, bench_realscreens gtk_list, qt_table_light).
constexpr int kMinBarHeight = 8;
constexpr int kBarAspect = 3;
constexpr double kBarSolidShare = 0.5;
constexpr int kBarContrast = 40;
constexpr int kMinBarPixels = 1000;
// A pixel this much lighter or darker than a panel's background is ink
// where a band of it is cut.
constexpr int kBandInkContrast = 48;
// Background greys below this are dark (light text on them).
constexpr int kDarkBelow = 128;
// The largest window of a picture of windows covers at least one
// twentieth of it.
constexpr qint64 kWindowShareDivisor = 20;
// Pixels in a sample of every second row and column decide background
// colours: the same answers at a quarter of the reads.
constexpr int kSampleStep = 2;
// A panel is a window's or a page's of a screenshot when its background
// colour itself is at least this share of its pixels within kFlatTolerance
// of it: 0.81 to 1.00 on the panels of bench_realscreens' 28 pictures; 0.09
// to 0.12 on those the finder sees in bench_photos' camera photo, 0.20 on a
// page under even light with noise of 2 grey levels on a desk.
constexpr double kExactlyFlatShare = 0.5;

int findRoot(std::vector<int>& parent, int i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

inline bool near(QRgb a, QRgb b, int tolerance)
{
    // Most neighbours of a screenshot are the same colour.
    if (((a ^ b) & 0xffffffu) == 0)
        return true;
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// near() as a 0 or 1 without branches, for loops over a row.
inline uchar nearBit(QRgb a, QRgb b, int tolerance)
{
    const unsigned span = 2 * tolerance;
    const unsigned red = unsigned(int((a >> 16) & 0xff) - int((b >> 16) & 0xff) + tolerance);
    const unsigned green = unsigned(int((a >> 8) & 0xff) - int((b >> 8) & 0xff) + tolerance);
    const unsigned blue = unsigned(int(a & 0xff) - int(b & 0xff) + tolerance);
    return uchar((red <= span) & (green <= span) & (blue <= span));
}

// Row y of image (32-bit pixels).
inline const QRgb* lineOf(const QImage& image, int y)
{
    return reinterpret_cast<const QRgb*>(image.constBits() + qsizetype(y) * image.bytesPerLine());
}

struct Region
{
    int label = 0; // the root pixel
    QRgb colour = 0;
    int pixels = 0;
    int flat = 0; // pixels within kFlatTolerance of colour
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    QRect rect() const { return QRect(QPoint(left, top), QPoint(right, bottom)); }
};

// Reading order of rectangles: cut into bands where no rectangle spans the
// cut, top to bottom, each band into columns left to right, and again;
// rectangles that overlap both ways go by their top, then their left edge.
void readingOrder(QList<int>& order, const QList<QRect>& rects)
{
    if (order.size() < 2)
        return;
    for (bool horizontal : {true, false}) {
        QList<int> sorted = order;
        std::sort(sorted.begin(), sorted.end(), [&](int a, int b) {
            return horizontal ? rects.at(a).top() < rects.at(b).top() : rects.at(a).left() < rects.at(b).left();
        });
        QList<QList<int>> groups;
        int end = INT_MIN;
        for (int i : qAsConst(sorted)) {
            const QRect& r = rects.at(i);
            const int start = horizontal ? r.top() : r.left();
            if (groups.isEmpty() || start > end)
                groups.append(QList<int>());
            groups.last().append(i);
            end = qMax(end, horizontal ? r.bottom() : r.right());
        }
        if (groups.size() > 1) {
            order.clear();
            for (QList<int>& g : groups) {
                readingOrder(g, rects);
                order += g;
            }
            return;
        }
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const QRect& ra = rects.at(a);
        const QRect& rb = rects.at(b);
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
}

// The most frequent colour of the pixels that forEach(visit) hands to
// visit(colour, count) (count pixels of that colour); white when it hands
// none. Colours binned at 5 bits per channel find the mode cheaply; the
// exact colour is the most frequent one inside that bin (of its 512, the
// lowest on a tie).
template<typename ForEach>
QRgb modeColour(ForEach forEach)
{
    auto binOf = [](QRgb p) { return ((qRed(p) >> 3) << 10) | ((qGreen(p) >> 3) << 5) | (qBlue(p) >> 3); };
    // Neighbouring pixels are mostly one colour: counted a stretch at a
    // time.
    std::vector<int> bins(1 << 15);
    QRgb held = 0;
    int heldCount = 0;
    forEach([&](QRgb p, int n) {
        if (p == held) {
            heldCount += n;
            return;
        }
        bins[binOf(held)] += heldCount;
        held = p;
        heldCount = n;
    });
    bins[binOf(held)] += heldCount;
    const auto top = std::max_element(bins.cbegin(), bins.cend());
    if (*top == 0)
        return 0xffffffffu;
    const int mode = int(top - bins.cbegin());
    std::vector<int> counts(512);
    auto count = [&](QRgb p, int n) {
        if (binOf(p) == mode)
            counts[((qRed(p) & 7) << 6) | ((qGreen(p) & 7) << 3) | (qBlue(p) & 7)] += n;
    };
    held = 0;
    heldCount = 0;
    forEach([&](QRgb p, int n) {
        if (p == held) {
            heldCount += n;
            return;
        }
        count(held, heldCount);
        held = p;
        heldCount = n;
    });
    count(held, heldCount);
    const int low = int(std::max_element(counts.cbegin(), counts.cend()) - counts.cbegin());
    return qRgb(((mode >> 10) << 3) | (low >> 6), (((mode >> 5) & 31) << 3) | ((low >> 3) & 7),
                ((mode & 31) << 3) | (low & 7));
}

// Hands visit(colour, count) the pixels first, first + kSampleStep, ... up
// to last of line; a stretch of one colour at once.
template<typename Visit>
void visitSample(const QRgb* line, int first, int last, Visit& visit)
{
    static_assert(pixelmask::kStretch % kSampleStep == 0, "stretches start on the sample");
    for (int x = first; x <= last; x += pixelmask::kStretch) {
        const int length = qMin(pixelmask::kStretch, last + 1 - x);
        if (pixelmask::isOneColour(line + x, length)) {
            visit(line[x], (length + kSampleStep - 1) / kSampleStep);
            continue;
        }
        for (int k = x; k < x + length; k += kSampleStep)
            visit(line[k], 1);
    }
}

// Rows of pixels of one colour region: [x0, x1] of row y.
struct Run
{
    int x0;
    int x1;
    int y;
};

// Runs [first, last) of one region.
struct RunSpan
{
    const Run* first;
    const Run* last;
    const Run* begin() const { return first; }
    const Run* end() const { return last; }
};

// The most frequent colour of the pixels of the given runs that lie in
// rect's sample (every kSampleStep rows and columns from its top left
// corner): the colour of a panel's background, not of the first pixel its
// region starts with (a menu bar's gradient, a window's edge).
QRgb regionColour(const QImage& image, const std::vector<RunSpan>& runs, const QRect& rect)
{
    return modeColour([&](auto visit) {
        for (const RunSpan& list : runs) {
            for (const Run& run : list) {
                if ((run.y - rect.top()) % kSampleStep != 0)
                    continue;
                const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(run.y));
                const int first = run.x0 + (((rect.left() - run.x0) % kSampleStep) + kSampleStep) % kSampleStep;
                visitSample(line, first, run.x1, visit);
            }
        }
    });
}

// Whether panel shows pixels of ink outside the parts it covers.
bool hasInk(const QImage& image, const FoundPanel& panel)
{
    const int background = qGray(panel.background.rgb());
    for (int y = panel.rect.top(); y <= panel.rect.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = panel.rect.left(); x <= panel.rect.right(); ++x) {
            if (std::abs(qGray(line[x]) - background) <= kBandInkContrast)
                continue;
            bool covered = false;
            for (const QRect& c : panel.covered)
                covered = covered || c.contains(x, y);
            if (!covered)
                return true;
        }
    }
    return false;
}

} // namespace

bool showsWindows(const QImage& picture)
{
    const QImage image = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                             ? picture
                             : picture.convertToFormat(QImage::Format_RGB32);
    // Windows are large: of a camera's photo of a page, the panels found
    // were 44 scraps of paper between its lines, the largest 2.5 % of the
    // picture, and taken for windows it was read neither turned nor evened
    // out (bench_photos camera_12mp). The windows of the desktops measured
    // are 5 to 25 % of theirs each.
    const QList<FoundPanel> panels = findPanels(image);
    qint64 largest = 0;
    for (const FoundPanel& p : panels)
        largest = qMax(largest, qint64(p.rect.width()) * p.rect.height());
    if (panels.size() < 2 || largest * kWindowShareDivisor < qint64(image.width()) * image.height())
        return false;
    // And a window's background is one colour exactly; a photo's paper and
    // desk, however even, are grain and noise around their colour, of which
    // the finder still makes panels within its tolerance.
    int exactlyFlat = 0;
    for (const FoundPanel& panel : panels) {
        const QRgb colour = panel.background.rgb() & 0xFFFFFFu;
        int flat = 0;
        int exact = 0;
        for (int y = panel.rect.top(); y <= panel.rect.bottom(); y += kSampleStep) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = panel.rect.left(); x <= panel.rect.right(); x += kSampleStep) {
                if (!near(line[x], colour, kFlatTolerance))
                    continue;
                const bool covered = std::any_of(panel.covered.cbegin(), panel.covered.cend(),
                                                 [x, y](const QRect& c) { return c.contains(x, y); });
                if (covered)
                    continue;
                ++flat;
                exact += (line[x] & 0xFFFFFFu) == colour ? 1 : 0;
            }
        }
        if (flat > 0 && exact >= kExactlyFlatShare * flat && ++exactlyFlat >= 2)
            return true;
    }
    return false;
}

bool isDarkBackground(const QColor& background)
{
    return qGray(background.rgb()) < kDarkBelow;
}

QColor backgroundOf(const QImage& image, const QRect& rect)
{
    const QRect area = rect.intersected(image.rect());
    return QColor(modeColour([&](auto visit) {
        for (int y = area.top(); y <= area.bottom(); y += kSampleStep) {
            visitSample(lineOf(image, y), area.left(), area.right(), visit);
        }
    }));
}

QList<FoundPanel> findPanels(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    // The whole picture as one panel, when it shows none: its background
    // found only then (a pass over a quarter of its pixels).
    auto whole = [&image] {
        const QColor background = backgroundOf(image, image.rect());
        return QList<FoundPanel>{FoundPanel{image.rect(), background, isDarkBackground(background), {}, {}}};
    };
    if (w < 2 * kMinPanelExtent && h < 2 * kMinPanelExtent)
        return whole();

    // Regions of joined pixels, found on runs: a run is a row's stretch of
    // pixels each joined to its left neighbour, and runs of neighbouring
    // rows are one region where a pixel of one is joined to the pixel above
    // it in the other. The same regions as a union-find over every pixel
    // and its left and upper neighbours, at a fraction of the look-ups (a
    // full-HD page of text is two million pixels and some 400,000 runs). A
    // region's root is its first run, whose first pixel, the region's first
    // in scan order, labels it.
    struct RowRun
    {
        int x0;
        int x1;
    };
    std::vector<RowRun> rowRun;
    std::vector<int> rowRuns(h + 1); // each row's first run
    std::vector<int> parent;         // of runs
    // A page of small text has a run for every fifth pixel or so; what is
    // reserved and not used is never touched.
    const size_t expectedRuns = size_t(w) * h / 4 + h;
    rowRun.reserve(expectedRuns);
    parent.reserve(expectedRuns);
    // Whether each pixel is joined to its left neighbour, and to the one
    // above it.
    std::vector<uchar> joinsLeft(w + pixelmask::kMaskPadding);
    std::vector<uchar> joinsUp(w + pixelmask::kMaskPadding);
    std::vector<uchar> scratch;
    for (int y = 0; y < h; ++y) {
        const QRgb* line = lineOf(image, y);
        rowRuns[y] = int(rowRun.size());
        pixelmask::nearMask(line + 1, line, w - 1, kJoinStep, joinsLeft.data() + 1, scratch);
        for (int x0 = 0; x0 < w;) {
            const int x1 = pixelmask::nextClear(joinsLeft.data(), x0 + 1, w) - 1;
            parent.push_back(int(rowRun.size()));
            rowRun.push_back({x0, x1});
            x0 = x1 + 1;
        }
        if (y == 0)
            continue;
        const QRgb* above = lineOf(image, y - 1);
        pixelmask::nearMask(line, above, w, kJoinStep, joinsUp.data(), scratch);
        // The runs of both rows cover the row: each pair of them that
        // overlaps is one region where a pixel of the overlap is joined up.
        int a = rowRuns[y - 1];
        int b = rowRuns[y];
        const int aEnd = rowRuns[y];
        const int bEnd = int(rowRun.size());
        while (a < aEnd && b < bEnd) {
            const RowRun& ra = rowRun[a];
            const RowRun& rb = rowRun[b];
            const int to = qMin(ra.x1, rb.x1);
            if (pixelmask::nextSet(joinsUp.data(), qMax(ra.x0, rb.x0), to + 1) <= to) {
                const int rootA = findRoot(parent, a);
                const int rootB = findRoot(parent, b);
                if (rootA != rootB)
                    parent[qMax(rootA, rootB)] = qMin(rootA, rootB);
            }
            a += ra.x1 <= rb.x1 ? 1 : 0;
            b += rb.x1 <= ra.x1 ? 1 : 0;
        }
    }
    rowRuns[h] = int(rowRun.size());
    const int runs = int(rowRun.size());
    // Per region: its colour (its first pixel's), size, flatness and
    // bounds; only regions big enough to be panels or bars are kept, each
    // with its runs in scan order.
    QVector<Region> regions;
    const int minPixels = qMin(kMinBarPixels, int(kMinPanelArea * kMinBackgroundShare));
    std::vector<Run> regionRun;       // the kept regions' runs, region by region
    std::vector<int> regionRunsBegin; // where each region's runs begin, and the end
    QHash<int, int> slotOfLabel;
    {
        // Each run's root, and the roots' sizes.
        std::vector<int> slotOf(runs);
        for (int r = 0; r < runs; ++r) {
            parent[r] = findRoot(parent, r);
            slotOf[parent[r]] += rowRun[r].x1 - rowRun[r].x0 + 1;
        }
        // A region's first run is its root, which comes before its other
        // runs: one pass makes the regions and adds up their runs.
        std::vector<int> runsOfSlot;
        for (int y = 0; y < h; ++y) {
            const QRgb* line = lineOf(image, y);
            for (int r = rowRuns[y]; r < rowRuns[y + 1]; ++r) {
                const int x0 = rowRun[r].x0;
                const int x1 = rowRun[r].x1;
                if (parent[r] == r) {
                    if (slotOf[r] < minPixels) {
                        slotOf[r] = -1;
                        continue;
                    }
                    Region region;
                    region.label = y * w + x0;
                    region.colour = line[x0];
                    slotOf[r] = regions.size();
                    slotOfLabel.insert(region.label, regions.size());
                    regions.append(region);
                    runsOfSlot.push_back(0);
                }
                const int slot = slotOf[parent[r]];
                if (slot < 0)
                    continue;
                ++runsOfSlot[slot];
                Region& region = regions[slot];
                region.pixels += x1 - x0 + 1;
                // Most runs of a background are its colour exactly.
                const QRgb colour = region.colour;
                const QRgb exactly = colour & 0xffffffu;
                int flat = 0;
                for (int x = x0; x <= x1; ++x)
                    flat += (line[x] & 0xffffffu) == exactly ? 1 : 0;
                if (flat != x1 - x0 + 1) {
                    flat = 0;
                    for (int x = x0; x <= x1; ++x)
                        flat += nearBit(line[x], colour, kFlatTolerance);
                }
                region.flat += flat;
                region.left = qMin(region.left, x0);
                region.right = qMax(region.right, x1);
                region.top = qMin(region.top, y);
                region.bottom = qMax(region.bottom, y);
            }
        }
        regionRunsBegin.resize(regions.size() + 1);
        for (int slot = 0; slot < regions.size(); ++slot)
            regionRunsBegin[slot + 1] = regionRunsBegin[slot] + runsOfSlot[slot];
        regionRun.resize(regionRunsBegin.back());
        std::vector<int> next(regionRunsBegin.begin(), regionRunsBegin.end() - 1);
        for (int y = 0; y < h; ++y) {
            for (int r = rowRuns[y]; r < rowRuns[y + 1]; ++r) {
                const int slot = slotOf[parent[r]];
                if (slot >= 0)
                    regionRun[next[slot]++] = Run{rowRun[r].x0, rowRun[r].x1, y};
            }
        }
    }
    // The runs of a kept region.
    auto runsOf = [&](int slot) {
        return RunSpan{regionRun.data() + regionRunsBegin[slot], regionRun.data() + regionRunsBegin[slot + 1]};
    };
    struct Candidate
    {
        Region region;
        QRect rect;
        bool dark = false;
        int parent = -1; // the candidate it lies in
        bool absorbed = false;
        QSet<int> labels; // its regions: one, or those it was joined from
        QRect found;      // its rectangle before its edges grew
    };
    QList<Candidate> candidates;
    for (const Region& r : qAsConst(regions)) {
        QRect rect = r.rect();
        if (rect.width() < kMinPanelExtent || rect.height() < kMinPanelExtent
            || qint64(rect.width()) * rect.height() < kMinPanelArea
            || r.pixels < kMinBackgroundShare * rect.width() * rect.height() || r.flat < kFlatShare * r.pixels)
            continue;
        if (rect.left() <= kSnapToPicture)
            rect.setLeft(0);
        if (rect.top() <= kSnapToPicture)
            rect.setTop(0);
        if (rect.right() >= w - 1 - kSnapToPicture)
            rect.setRight(w - 1);
        if (rect.bottom() >= h - 1 - kSnapToPicture)
            rect.setBottom(h - 1);
        candidates.append({r, rect, isDarkBackground(QColor(r.colour)), -1, false, {r.label}, rect});
    }
    // Bars: rows of a flat colour of their own inside a panel, too low to be
    // panels (a selected row, a coloured header, a button).
    auto withBars = [&](QList<FoundPanel> panels, const QList<int>& panelLabels) {
        // The cells of a selected row of a table with a grid are regions of
        // their own, each too short to be a bar: cells of one colour side
        // by side, their tops and bottoms level and no more than a grid
        // line apart, make one bar.
        struct BarPart
        {
            QRect rect;
            QRgb colour;
        };
        QList<BarPart> parts;
        for (const Region& r : qAsConst(regions)) {
            const QRect rect = r.rect();
            if (panelLabels.contains(r.label) || rect.height() < kMinBarHeight || rect.height() >= kMinPanelExtent
                || r.pixels < kBarSolidShare * rect.width() * rect.height() || r.flat < kFlatShare * r.pixels)
                continue;
            parts.append({rect, r.colour});
        }
        std::sort(parts.begin(), parts.end(), [](const BarPart& a, const BarPart& b) {
            return a.rect.top() != b.rect.top() ? a.rect.top() < b.rect.top() : a.rect.left() < b.rect.left();
        });
        struct Bar
        {
            QRect rect;
            QRgb colour;
            QList<QRect> cells;
        };
        QList<Bar> joined;
        for (const BarPart& part : qAsConst(parts)) {
            bool merged = false;
            for (Bar& j : joined) {
                if (near(j.colour, part.colour, kFlatTolerance) && std::abs(j.rect.top() - part.rect.top()) <= 1
                    && std::abs(j.rect.bottom() - part.rect.bottom()) <= 1 && part.rect.left() > j.rect.right()
                    && part.rect.left() - j.rect.right() <= kSnapToPicture) {
                    j.rect |= part.rect;
                    j.cells.append(part.rect);
                    merged = true;
                    break;
                }
            }
            if (!merged)
                joined.append({part.rect, part.colour, {part.rect}});
        }
        for (const Bar& bar : qAsConst(joined)) {
            const QRect rect = bar.rect;
            if (rect.width() < kBarAspect * rect.height())
                continue;
            // The bar belongs to the smallest panel around it that shows it
            // (a list, not the window around the list).
            FoundPanel* holder = nullptr;
            for (FoundPanel& panel : panels) {
                bool covered = false;
                for (const QRect& c : qAsConst(panel.covered))
                    covered = covered || c.intersects(rect);
                if (!panel.rect.contains(rect) || covered)
                    continue;
                if (!holder || qint64(panel.rect.width()) * panel.rect.height()
                                   < qint64(holder->rect.width()) * holder->rect.height())
                    holder = &panel;
            }
            if (!holder || std::abs(qGray(holder->background.rgb()) - qGray(bar.colour)) < kBarContrast)
                continue;
            // In a light panel only cells that are bars on their own: a
            // whole row of a gridded table made light let Tesseract read the
            // table column by column (bench_realscreens qt_table_light
            // 0.986 with its last cell made light, 0.338 with the row); in a
            // dark one the row (qt_table_dark 0.972, 1.000).
            if (holder->dark) {
                holder->bars.append(rect);
                continue;
            }
            for (const QRect& cell : bar.cells) {
                if (cell.width() >= kBarAspect * cell.height())
                    holder->bars.append(cell);
            }
        }
        return panels;
    };
    if (candidates.isEmpty())
        return withBars(whole(), {});
    // Parts of one background that a strip across it cuts apart (a list's
    // selected row, a rule across a page) are one panel again: same colour,
    // one above the other with the same sides, less than a panel's extent
    // apart. Parts side by side stay apart: what runs down between them is
    // the frames of two windows that touch, or a rule between two columns
    // of a page, each read in its own order.
    for (bool joined = true; joined;) {
        joined = false;
        for (int i = 0; i < candidates.size() && !joined; ++i) {
            for (int j = i + 1; j < candidates.size() && !joined; ++j) {
                const QRect& a = candidates.at(i).rect;
                const QRect& b = candidates.at(j).rect;
                if (!near(candidates.at(i).region.colour, candidates.at(j).region.colour, kFlatTolerance))
                    continue;
                const bool stacked = std::abs(a.left() - b.left()) <= kSnapToPicture
                                     && std::abs(a.right() - b.right()) <= kSnapToPicture
                                     && qMax(a.top(), b.top()) - qMin(a.bottom(), b.bottom()) <= kMinPanelExtent;
                if (!stacked)
                    continue;
                Candidate& into = candidates[i];
                into.rect = a | b;
                into.labels += candidates.at(j).labels;
                candidates.removeAt(j);
                joined = true;
            }
        }
    }
    // A part too small to be a panel of its own (a list's rows above its
    // selected row) joins the panel it was cut from, the same way: read
    // with the window around the list, the rows above the bar came before
    // the message beside the list and those under it after.
    {
        QSet<int> taken;
        for (const Candidate& c : qAsConst(candidates))
            taken += c.labels;
        for (const Region& r : qAsConst(regions)) {
            const QRect b = r.rect();
            if (taken.contains(r.label) || r.flat < kFlatShare * r.pixels
                || r.pixels < kMinBackgroundShare * b.width() * b.height())
                continue;
            for (Candidate& c : candidates) {
                const QRect& a = c.rect;
                if (!near(c.region.colour, r.colour, kFlatTolerance) || std::abs(a.left() - b.left()) > kSnapToPicture
                    || std::abs(a.right() - b.right()) > kSnapToPicture
                    || qMax(a.top(), b.top()) - qMin(a.bottom(), b.bottom()) > kMinPanelExtent)
                    continue;
                c.rect |= b;
                c.labels += r.label;
                taken += r.label;
                break;
            }
        }
    }
    for (Candidate& c : candidates) {
        std::vector<RunSpan> runLists;
        for (int label : qAsConst(c.labels))
            runLists.push_back(runsOf(slotOfLabel.value(label)));
        c.region.colour = regionColour(image, runLists, c.rect);
        c.dark = isDarkBackground(QColor(c.region.colour));
    }
    // Larger first, so that a panel's container is decided before it.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        const qint64 aa = qint64(a.rect.width()) * a.rect.height();
        const qint64 ab = qint64(b.rect.width()) * b.rect.height();
        return aa != ab ? aa > ab : a.region.label < b.region.label;
    });
    // A panel inside a panel of its own background colour is part of it (a
    // post on a forum page, a frame around part of a window); one of
    // another colour is a panel of its own, which its container leaves
    // out: a dark code block in a page, a light window on a dark desktop,
    // and a window's list and the view beside it (white in a grey window),
    // read each in its own order: as parts of their window Tesseract read
    // the list's rows and the view's lines interleaved (bench_realscreens
    // qt_mail_light 0.833, as panels 0.900) and a form's labels apart from
    // their fields (qt_form_light 0.857, 0.976).
    for (int i = 0; i < candidates.size(); ++i) {
        int container = -1;
        for (int j = 0; j < i; ++j) {
            if (candidates.at(j).absorbed || !candidates.at(j).rect.adjusted(-2, -2, 2, 2).contains(candidates.at(i).rect))
                continue;
            container = j; // the smallest so far, as they come larger first
        }
        candidates[i].parent = container;
        if (container >= 0 && candidates.at(container).region.colour == candidates.at(i).region.colour)
            candidates[i].absorbed = true;
    }
    QList<int> kept;
    for (int i = 0; i < candidates.size(); ++i) {
        if (!candidates.at(i).absorbed)
            kept.append(i);
    }
    QList<int> candidateLabels;
    for (const Candidate& c : qAsConst(candidates))
        candidateLabels += c.labels.values();
    if (kept.size() == 1 && candidates.at(kept.first()).rect == image.rect())
        return withBars({FoundPanel{image.rect(), QColor(candidates.at(kept.first()).region.colour),
                                    candidates.at(kept.first()).dark, {}, {}}},
                        candidateLabels);

    // Every pixel labelled with its region's first pixel (-1: a region too
    // small to be a panel or a bar).
    std::vector<int> labels(size_t(w) * h, -1);
    for (int slot = 0; slot < regions.size(); ++slot) {
        const int label = regions.at(slot).label;
        const RunSpan list = runsOf(slot);
        for (const Run& run : list)
            std::fill(labels.begin() + run.y * w + run.x0, labels.begin() + run.y * w + run.x1 + 1, label);
    }

    // Edges grown over the strips next to them that belong to no panel and
    // are of the panel's polarity: a window's title bar, a tool bar, a row
    // of tabs, which are no panels of their own. A strip of the desktop
    // behind (a gradient or a photo: a large region that reaches past the
    // panel's sides) is not the panel's: grown over, a window over a
    // gradient took the terminal beside it for its own (bench_realscreens
    // desktop_gradient).
    QSet<int> panelLabels;
    for (const Candidate& c : qAsConst(candidates))
        panelLabels += c.labels;
    QHash<int, QRect> regionRects;
    for (const Region& r : qAsConst(regions))
        regionRects.insert(r.label, r.rect());
    auto joinsPanel = [&](const Candidate& c, int x, int y) {
        const QRgb p = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
        const int label = labels[y * w + x];
        if (panelLabels.contains(label) || isDarkBackground(QColor(p)) != c.dark)
            return false;
        const auto region = regionRects.constFind(label);
        return region == regionRects.cend()
               || c.rect.adjusted(-kMinPanelExtent, -kMinPanelExtent, kMinPanelExtent, kMinPanelExtent)
                      .contains(region.value());
    };
    for (int i : qAsConst(kept)) {
        Candidate& c = candidates[i];
        c.found = c.rect;
        for (int side = 0; side < 4; ++side) {
            for (int step = 0; step < kMinPanelExtent; ++step) {
                const bool horizontal = side < 2;
                const int at = side == 0 ? c.rect.top() - 1
                               : side == 1 ? c.rect.bottom() + 1
                               : side == 2 ? c.rect.left() - 1
                                           : c.rect.right() + 1;
                if (at < 0 || at >= (horizontal ? h : w))
                    break;
                int same = 0;
                int all = 0;
                const int from = horizontal ? c.rect.left() : c.rect.top();
                const int to = horizontal ? c.rect.right() : c.rect.bottom();
                for (int k = from; k <= to; k += kSampleStep, ++all)
                    same += (horizontal ? joinsPanel(c, k, at) : joinsPanel(c, at, k)) ? 1 : 0;
                if (2 * same < all)
                    break;
                if (side == 0)
                    c.rect.setTop(at);
                else if (side == 1)
                    c.rect.setBottom(at);
                else if (side == 2)
                    c.rect.setLeft(at);
                else
                    c.rect.setRight(at);
            }
        }
    }

    QList<FoundPanel> drafts;
    for (int i : qAsConst(kept)) {
        const Candidate& c = candidates.at(i);
        FoundPanel panel{c.rect, QColor(c.region.colour), c.dark, {}, {}};
        QList<QRect> children;
        for (int j : qAsConst(kept)) {
            if (j == i)
                continue;
            const Candidate& other = candidates.at(j);
            const QRect overlap = c.rect.intersected(other.rect);
            if (overlap.isEmpty())
                continue;
            if (other.parent == i) {
                // A panel of the other polarity inside this one.
                panel.covered.append(overlap);
                children.append(overlap);
                continue;
            }
            if (c.parent == j)
                continue; // this one lies in front of its container
            // Windows that overlap: the overlap belongs to the one whose
            // background shows there, the one in front.
            // The strips a panel grew over (its title bar, its menu bar)
            // count as its own: a window's menu bar over a terminal went to
            // the terminal.
            int mine = 0;
            int theirs = 0;
            for (int y = overlap.top(); y <= overlap.bottom(); y += kSampleStep) {
                for (int x = overlap.left(); x <= overlap.right(); x += kSampleStep) {
                    const int label = labels[y * w + x];
                    const bool inPanel = panelLabels.contains(label);
                    mine += c.labels.contains(label) || (!inPanel && !c.found.contains(x, y)) ? 1 : 0;
                    theirs += other.labels.contains(label) || (!inPanel && !other.found.contains(x, y)) ? 1 : 0;
                }
            }
            if (theirs > mine)
                panel.covered.append(overlap);
        }
        // A panel around others is cut into bands at their top and bottom
        // edges, so that its text above a code block is read before the
        // block and its text below after it, and a desktop's windows
        // between its other windows. A cut goes across the panel's whole
        // width: it is moved to the nearest rows free of the panel's ink
        // (outside the panels it covers), so that it never goes through a
        // line of text beside them, and left out when there is none near.
        const int background = qGray(panel.background.rgb());
        auto inkFree = [&](int y) {
            if (y <= panel.rect.top() || y > panel.rect.bottom())
                return false;
            for (int row : {y - 1, y}) {
                const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
                for (int x = panel.rect.left(); x <= panel.rect.right(); ++x) {
                    bool covered = false;
                    for (const QRect& c : qAsConst(panel.covered))
                        covered = covered || c.contains(x, row);
                    if (!covered && std::abs(qGray(line[x]) - background) > kBandInkContrast)
                        return false;
                }
            }
            return true;
        };
        QList<int> cuts = {panel.rect.top(), panel.rect.bottom() + 1};
        for (const QRect& child : qAsConst(children)) {
            for (int edge : {child.top(), child.bottom() + 1}) {
                for (int d = 0; d <= kMinPanelExtent; ++d) {
                    if (inkFree(edge - d)) {
                        cuts << edge - d;
                        break;
                    }
                    if (inkFree(edge + d)) {
                        cuts << edge + d;
                        break;
                    }
                }
            }
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        for (int k = 0; k + 1 < cuts.size(); ++k) {
            const QRect band(panel.rect.left(), cuts.at(k), panel.rect.width(), cuts.at(k + 1) - cuts.at(k));
            FoundPanel part{band, panel.background, panel.dark, {}, {}};
            for (const QRect& covered : qAsConst(panel.covered)) {
                if (covered.intersects(band))
                    part.covered.append(covered.intersected(band));
            }
            // A band with no ink of its own (the part of a window that its
            // list and view fill) is left out: it would stand in the reading
            // order of the panels it covers.
            if (hasInk(image, part))
                drafts.append(part);
        }
    }

    QList<QRect> rects;
    for (const FoundPanel& d : qAsConst(drafts))
        rects.append(d.rect);
    QList<int> order;
    for (int i = 0; i < drafts.size(); ++i)
        order.append(i);
    readingOrder(order, rects);
    QList<FoundPanel> panels;
    for (int i : qAsConst(order))
        panels.append(drafts.at(i));
    return withBars(panels, candidateLabels);
}

} // namespace lumaread
