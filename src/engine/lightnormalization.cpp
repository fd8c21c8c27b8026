#include "engine/lightnormalization.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumaread {

namespace lightnormalization {

namespace {

// A drawn picture has one colour (its background) covering more than this
// share of its pixels; photos and scans, their noise and grain, far less
// (the photo set: 0.1 to 3 %; screenshots and drawn pages 35 to 99 %).
constexpr double kFlatColourShare = 0.2;
// Paper whose brightness differs by more than this from place to place is
// unevenly lit; print less far from its paper than this is faint.
constexpr int kUnevenPaper = 30;
constexpr int kFaintPrint = 110;
// Less than this is no print at all: nothing to even out.
constexpr int kNoPrint = 40;
// The picture is judged on a grid of this many cells each way.
constexpr int kGrid = 8;
constexpr int kSamples = 60000;
// The paper's brightness is the brightest pixel of cells this large (in
// pixels of the half-size copy), over 3 x 3 cells: print lines are far
// thinner than 48 px, and light changes slowly across that.
constexpr int kCell = 8;
// After the division the paper lies near 1 and the print below this: the
// range stretched out to white and black.
constexpr double kPaperLevel = 0.9;
// Cells whose brightest pixel is below this share of the paper's around
// them are no paper.
constexpr double kNotPaperShare = 0.6;

int clampByte(double v)
{
    return std::clamp(int(std::lround(v)), 0, 255);
}

} // namespace

bool looksPhotographed(const QImage& picture)
{
    if (picture.isNull())
        return false;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int step = std::max(1, int(std::sqrt(double(image.width()) * image.height() / kSamples)));
    std::vector<QRgb> colours;
    colours.reserve(size_t(image.width() / step + 1) * size_t(image.height() / step + 1));
    // Per cell of the grid, the greys of its samples.
    std::vector<std::vector<uchar>> cells(kGrid * kGrid);
    for (int y = 0; y < image.height(); y += step) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const int cy = y * kGrid / image.height();
        for (int x = 0; x < image.width(); x += step) {
            colours.push_back(line[x] & 0xFFFFFF);
            cells[size_t(cy * kGrid + x * kGrid / image.width())].push_back(uchar(qGray(line[x])));
        }
    }
    std::sort(colours.begin(), colours.end());
    size_t longest = 0;
    for (size_t i = 0, run = 0; i < colours.size(); ++i) {
        run = i > 0 && colours[i] == colours[i - 1] ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    if (longest > kFlatColourShare * colours.size())
        return false;

    int brightest = 0;
    int dimmest = 255;
    std::vector<int> contrasts;
    for (std::vector<uchar>& greys : cells) {
        if (greys.size() < 16)
            continue;
        std::sort(greys.begin(), greys.end());
        const int paper = greys[greys.size() * 9 / 10];
        const int print = greys[greys.size() / 50];
        brightest = std::max(brightest, paper);
        dimmest = std::min(dimmest, paper);
        contrasts.push_back(paper - print);
    }
    if (contrasts.empty())
        return false;
    std::sort(contrasts.begin(), contrasts.end());
    // The print of the cells that hold some, not of empty margins.
    const int contrast = contrasts[contrasts.size() * 3 / 4];
    if (contrast < kNoPrint)
        return false;
    return brightest - dimmest > kUnevenPaper || contrast < kFaintPrint;
}

QImage evenedOut(const QImage& picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width();
    const int h = grey.height();
    if (w < 2 || h < 2)
        return picture.convertToFormat(QImage::Format_RGB32);
    // Half size, smoothly: four pixels averaged halve the noise that the
    // brightest pixel of a cell would otherwise follow.
    // (Smooth scaling gives 32-bit pixels whatever it was given.)
    const QImage half = grey.scaled(std::max(1, w / 2), std::max(1, h / 2), Qt::IgnoreAspectRatio,
                                    Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    const int cw = (half.width() + kCell - 1) / kCell;
    const int ch = (half.height() + kCell - 1) / kCell;
    std::vector<int> cellMax(size_t(cw) * ch, 0);
    for (int y = 0; y < half.height(); ++y) {
        const uchar* line = half.constScanLine(y);
        for (int x = 0; x < half.width(); ++x) {
            int& m = cellMax[size_t(y / kCell) * cw + x / kCell];
            m = std::max(m, int(line[x]));
        }
    }
    // The brightest of 3 x 3 cells, then their mean over 3 x 3: paper
    // everywhere, changing smoothly.
    auto at = [&](const std::vector<int>& v, int x, int y) {
        return v[size_t(std::clamp(y, 0, ch - 1)) * cw + std::clamp(x, 0, cw - 1)];
    };
    std::vector<int> paper(cellMax.size());
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            int m = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    m = std::max(m, at(cellMax, x + dx, y + dy));
            paper[size_t(y) * cw + x] = m;
        }
    QImage paperMap(cw, ch, QImage::Format_Grayscale8);
    for (int y = 0; y < ch; ++y) {
        uchar* line = paperMap.scanLine(y);
        for (int x = 0; x < cw; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += at(paper, x + dx, y + dy);
            line[x] = uchar(std::max(1, sum / 9));
        }
    }
    // A cell without a pixel near the paper's brightness around it holds
    // no paper (a desk beside a page, a hand, a dark picture): the paper
    // light its neighbours spread over it would make it a band of ink along
    // a page's edge. It is made white. Print never fills a cell.
    std::vector<bool> notPaper(paper.size(), false);
    for (size_t i = 0; i < paper.size(); ++i)
        notPaper[i] = cellMax[i] < kNotPaperShare * paper[i];
    QImage paperMask(cw, ch, QImage::Format_Grayscale8);
    for (int y = 0; y < ch; ++y) {
        uchar* line = paperMask.scanLine(y);
        for (int x = 0; x < cw; ++x)
            line[x] = notPaper[size_t(y) * cw + x] ? 0 : 255;
    }
    const QImage mask = paperMask.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    const QImage background = paperMap.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_Grayscale8);

    // Divided, then the print's level (the darkest percent) to black and
    // the paper's to white. The ratios are worked out twice rather than
    // kept: a float a pixel would be 200 MB for a 50 MP picture.
    auto ratioAt = [](uchar g, uchar b) { return std::min(1.0f, float(g) / float(std::max<uchar>(1, b))); };
    int histogram[256] = {};
    for (int y = 0; y < h; ++y) {
        const uchar* g = grey.constScanLine(y);
        const uchar* b = background.constScanLine(y);
        for (int x = 0; x < w; ++x)
            ++histogram[clampByte(ratioAt(g[x], b[x]) * 255)];
    }
    const qint64 percent = qint64(w) * h / 100;
    int print = 0;
    for (qint64 seen = 0; print < 255 && seen + histogram[print] <= percent; ++print)
        seen += histogram[print];
    const double low = std::min(print / 255.0, kPaperLevel - 0.2);
    QImage out(w, h, QImage::Format_RGB32);
    out.setDotsPerMeterX(picture.dotsPerMeterX());
    out.setDotsPerMeterY(picture.dotsPerMeterY());
    for (int y = 0; y < h; ++y) {
        const uchar* g = grey.constScanLine(y);
        const uchar* b = background.constScanLine(y);
        const uchar* m = mask.constScanLine(y);
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int v = m[x] == 0 ? 255 : clampByte((ratioAt(g[x], b[x]) - low) / (kPaperLevel - low) * 255);
            line[x] = qRgb(v, v, v);
        }
    }
    return out;
}

} // namespace lightnormalization

} // namespace lumaread
