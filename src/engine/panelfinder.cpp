#include "engine/panelfinder.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <climits>
#include <cstdlib>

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
// Pixels in a sample of every second row and column decide background
// colours: the same answers at a quarter of the reads.
constexpr int kSampleStep = 2;
// A panel whose background colour, exactly, covers this share of it is a
// window's or a page's of a screenshot: 0.22 to 0.99 on the windows of
// bench_realscreens' desktops and 0.26 to 0.99 on its programs, 0.05 to 0.09
// on the panels the finder sees in bench_photos' camera photo.
constexpr double kExactlyFlatShare = 0.15;

int findRoot(QVector<int>& parent, int i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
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

// The most frequent colour of the pixels of rect that belong to the given
// regions: the colour of a panel's background, not of the first pixel its
// region starts with (a menu bar's gradient, a window's edge).
QRgb regionColour(const QImage& image, const QVector<int>& labels, const QSet<int>& regions, const QRect& rect)
{
    // Colours binned at 5 bits per channel find the mode cheaply; the exact
    // colour is the most frequent one inside that bin.
    auto binOf = [](QRgb p) { return ((qRed(p) >> 3) << 10) | ((qGreen(p) >> 3) << 5) | (qBlue(p) >> 3); };
    const int only = regions.size() == 1 ? *regions.cbegin() : -1;
    auto inRegions = [&](int label) { return only >= 0 ? label == only : regions.contains(label); };
    QVector<int> bins(1 << 15);
    for (int y = rect.top(); y <= rect.bottom(); y += kSampleStep) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const int* row = labels.constData() + y * image.width();
        for (int x = rect.left(); x <= rect.right(); x += kSampleStep) {
            if (inRegions(row[x]))
                ++bins[binOf(line[x])];
        }
    }
    const int mode = int(std::max_element(bins.cbegin(), bins.cend()) - bins.cbegin());
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); y += kSampleStep) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const int* row = labels.constData() + y * image.width();
        for (int x = rect.left(); x <= rect.right(); x += kSampleStep) {
            if (binOf(line[x]) == mode && inRegions(row[x]))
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
    return best;
}

} // namespace

bool showsWindows(const QImage& picture)
{
    const QImage image = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                             ? picture
                             : picture.convertToFormat(QImage::Format_RGB32);
    // A window's background is one colour exactly; a photo's paper and desk,
    // however even, are grain and noise, of which the finder still makes
    // panels within its tolerance (a 12 MP photo of a page on a desk: 45).
    int exactlyFlat = 0;
    for (const FoundPanel& panel : findPanels(image)) {
        const QRgb colour = panel.background.rgb() & 0xFFFFFFu;
        int samples = 0;
        int same = 0;
        for (int y = panel.rect.top(); y <= panel.rect.bottom(); y += kSampleStep) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = panel.rect.left(); x <= panel.rect.right(); x += kSampleStep) {
                const bool covered = std::any_of(panel.covered.cbegin(), panel.covered.cend(),
                                                 [x, y](const QRect& c) { return c.contains(x, y); });
                if (covered)
                    continue;
                ++samples;
                same += (line[x] & 0xFFFFFFu) == colour ? 1 : 0;
            }
        }
        if (samples > 0 && same >= kExactlyFlatShare * samples && ++exactlyFlat >= 2)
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
    // Colours binned at 5 bits per channel find the mode cheaply; the exact
    // colour is the most frequent one inside that bin.
    QVector<int> bins(1 << 15);
    auto binOf = [](QRgb p) { return ((qRed(p) >> 3) << 10) | ((qGreen(p) >> 3) << 5) | (qBlue(p) >> 3); };
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); y += kSampleStep) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); x += kSampleStep)
            ++bins[binOf(line[x])];
    }
    const int mode = int(std::max_element(bins.cbegin(), bins.cend()) - bins.cbegin());
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); y += kSampleStep) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); x += kSampleStep) {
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

QList<FoundPanel> findPanels(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    const QList<FoundPanel> whole = {
        FoundPanel{image.rect(), backgroundOf(image, image.rect()),
                   isDarkBackground(backgroundOf(image, image.rect())), {}, {}}};
    if (w < 2 * kMinPanelExtent && h < 2 * kMinPanelExtent)
        return whole;

    // Regions of joined pixels: union-find over left and upper neighbours,
    // each pixel's root the first pixel of its region in scan order.
    QVector<int> parent(w * h);
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const QRgb* above = y > 0 ? reinterpret_cast<const QRgb*>(image.constScanLine(y - 1)) : nullptr;
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            parent[i] = i;
            if (x > 0 && near(line[x], line[x - 1], kJoinStep))
                parent[i] = findRoot(parent, i - 1);
            if (above && near(line[x], above[x], kJoinStep)) {
                const int a = findRoot(parent, i);
                const int b = findRoot(parent, i - w);
                if (a != b) {
                    parent[qMax(a, b)] = qMin(a, b);
                }
            }
        }
    }
    // Per region: its colour (the root's), size, flatness and bounds; only
    // regions big enough to be panels or bars are kept.
    QVector<Region> regions;
    const int minPixels = qMin(kMinBarPixels, int(kMinPanelArea * kMinBackgroundShare));
    {
        // Sizes by root first, then the slot of each kept region in place
        // of its root's size: a look-up per pixel, no hashing (a full-HD
        // picture is two million of them).
        QVector<int> slotOf(w * h);
        for (int i = 0; i < w * h; ++i) {
            parent[i] = findRoot(parent, i);
            ++slotOf[parent[i]];
        }
        for (int i = 0; i < w * h; ++i) {
            if (parent.at(i) != i)
                continue;
            if (slotOf.at(i) < minPixels) {
                slotOf[i] = -1;
                continue;
            }
            Region r;
            r.label = i;
            r.colour = reinterpret_cast<const QRgb*>(image.constScanLine(i / w))[i % w];
            slotOf[i] = regions.size();
            regions.append(r);
        }
        for (int y = 0; y < h; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            const int* labels = parent.constData() + y * w;
            for (int x = 0; x < w; ++x) {
                const int slot = slotOf.at(labels[x]);
                if (slot < 0)
                    continue;
                Region& r = regions[slot];
                ++r.pixels;
                r.flat += near(line[x], r.colour, kFlatTolerance) ? 1 : 0;
                r.left = qMin(r.left, x);
                r.right = qMax(r.right, x);
                r.top = qMin(r.top, y);
                r.bottom = qMax(r.bottom, y);
            }
        }
    }
    struct Candidate
    {
        Region region;
        QRect rect;
        bool dark = false;
        int parent = -1; // the candidate it lies in
        bool absorbed = false;
        QSet<int> labels; // its regions: one, or those it was joined from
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
        candidates.append({r, rect, isDarkBackground(QColor(r.colour)), -1, false, {r.label}});
    }
    // Bars: rows of a flat colour of their own inside a panel, too low to be
    // panels (a selected row, a coloured header, a button).
    auto withBars = [&](QList<FoundPanel> panels, const QList<int>& panelLabels) {
        for (const Region& r : qAsConst(regions)) {
            const QRect rect = r.rect();
            if (panelLabels.contains(r.label) || rect.height() < kMinBarHeight || rect.height() >= kMinPanelExtent
                || rect.width() < kBarAspect * rect.height() || r.pixels < kBarSolidShare * rect.width() * rect.height()
                || r.flat < kFlatShare * r.pixels)
                continue;
            for (FoundPanel& panel : panels) {
                if (!panel.rect.contains(rect))
                    continue;
                if (std::abs(qGray(panel.background.rgb()) - qGray(r.colour)) >= kBarContrast)
                    panel.bars.append(rect);
                break;
            }
        }
        return panels;
    };
    if (candidates.isEmpty())
        return withBars(whole, {});
    // Parts of one background that a strip across it cuts apart (a list's
    // selected row, a rule across a page) are one panel again: same colour,
    // side by side along the strip, less than a panel's extent apart.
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
                const bool sideBySide = std::abs(a.top() - b.top()) <= kSnapToPicture
                                        && std::abs(a.bottom() - b.bottom()) <= kSnapToPicture
                                        && qMax(a.left(), b.left()) - qMin(a.right(), b.right()) <= kMinPanelExtent;
                if (!stacked && !sideBySide)
                    continue;
                Candidate& into = candidates[i];
                into.rect = a | b;
                into.labels += candidates.at(j).labels;
                candidates.removeAt(j);
                joined = true;
            }
        }
    }
    for (Candidate& c : candidates) {
        c.region.colour = regionColour(image, parent, c.labels, c.rect);
        c.dark = isDarkBackground(QColor(c.region.colour));
    }
    // Larger first, so that a panel's container is decided before it.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        const qint64 aa = qint64(a.rect.width()) * a.rect.height();
        const qint64 ab = qint64(b.rect.width()) * b.rect.height();
        return aa != ab ? aa > ab : a.region.label < b.region.label;
    });
    // A panel inside a panel of its own polarity is part of it (a table in
    // a window, a post on a forum page); one of the other polarity is a
    // panel of its own (a dark code block in a page, a light window on a
    // dark desktop), which its container leaves out.
    for (int i = 0; i < candidates.size(); ++i) {
        int container = -1;
        for (int j = 0; j < i; ++j) {
            if (candidates.at(j).absorbed || !candidates.at(j).rect.adjusted(-2, -2, 2, 2).contains(candidates.at(i).rect))
                continue;
            container = j; // the smallest so far, as they come larger first
        }
        candidates[i].parent = container;
        if (container >= 0 && candidates.at(container).dark == candidates.at(i).dark)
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

    // Edges grown over the strips next to them that belong to no panel and
    // are of the panel's polarity: a window's title bar, a tool bar, a row
    // of tabs, which are no panels of their own.
    QSet<int> panelLabels;
    for (const Candidate& c : qAsConst(candidates))
        panelLabels += c.labels;
    auto joinsPanel = [&](const Candidate& c, int x, int y) {
        const QRgb p = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
        return !panelLabels.contains(parent.at(y * w + x)) && isDarkBackground(QColor(p)) == c.dark;
    };
    for (int i : qAsConst(kept)) {
        Candidate& c = candidates[i];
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
            int mine = 0;
            int theirs = 0;
            for (int y = overlap.top(); y <= overlap.bottom(); y += kSampleStep) {
                for (int x = overlap.left(); x <= overlap.right(); x += kSampleStep) {
                    const int label = parent.at(y * w + x);
                    mine += c.labels.contains(label) ? 1 : 0;
                    theirs += other.labels.contains(label) ? 1 : 0;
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
