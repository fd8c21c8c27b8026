#include "engine/inksample.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumaread {

namespace {

// Lines of text 8 px high or more stay at least 6 px high in a sample this
// wide, enough to tell lines and their gaps apart; a camera-sized picture
// is sampled in about 4 ms.
constexpr int kSampleSide = 1400;
// Ink lies this far below the paper's grey: a scanned or photographed page
// whose light was evened out, or a screenshot.
constexpr int kInkBelowPaper = 60;

inline int greyOf(uchar pixel)
{
    return pixel;
}

inline int greyOf(QRgb pixel)
{
    return qGray(pixel);
}

// One row of the picture added to the sums of the sample's blocks: the
// whole blocks lie inside the row, the rest read its last pixel for the
// columns past it.
template<int K, typename Pixel>
void addWholeBlocks(const Pixel* line, int k, int whole, int* sums)
{
    // K is k where it is known when compiled (the common 1 and 2), so that
    // the compiler unrolls and vectorises the loop; 0 for any other k.
    const int size = K > 0 ? K : k;
    for (int x = 0; x < whole; ++x) {
        const Pixel* block = line + x * size;
        int sum = 0;
        for (int dx = 0; dx < size; ++dx)
            sum += greyOf(block[dx]);
        sums[x] += sum;
    }
}

template<typename Pixel>
void addBlockRows(const Pixel* line, int k, int whole, int blocks, int width, int* sums)
{
    if (k == 1)
        addWholeBlocks<1>(line, k, whole, sums);
    else if (k == 2)
        addWholeBlocks<2>(line, k, whole, sums);
    else
        addWholeBlocks<0>(line, k, whole, sums);
    for (int x = whole; x < blocks; ++x) {
        int sum = 0;
        for (int dx = 0; dx < k; ++dx)
            sum += greyOf(line[std::min(x * k + dx, width - 1)]);
        sums[x] += sum;
    }
}

} // namespace

QImage sampleCopyOf(const QImage& picture)
{
    // Blocks of k x k pixels averaged, by hand: Qt 5.15 scales and converts
    // large pictures on its global thread pool, whose threads outlive the
    // recognition by half a minute in the host's process.
    if (picture.isNull())
        return QImage();
    const QImage source = picture.depth() == 32 || picture.format() == QImage::Format_Grayscale8
                              ? picture
                              : picture.convertToFormat(QImage::Format_RGB32);
    const bool grey = source.format() == QImage::Format_Grayscale8;
    const int k = std::max(1, (std::max(source.width(), source.height()) + kSampleSide - 1) / kSampleSide);
    const int w = std::max(1, source.width() / k);
    const int h = std::max(1, source.height() / k);
    QImage out(w, h, QImage::Format_Grayscale8);
    // Blocks lie inside the picture but for a picture narrower than k,
    // whose one block reads its last column again; that one is summed
    // apart, so that the loop over the others tests nothing per pixel.
    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    const int whole = std::min(w, sourceWidth / k);
    std::vector<int> sums(size_t(w), 0);
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < k && y * k + dy < sourceHeight; ++dy) {
            const uchar* line = source.constScanLine(y * k + dy);
            if (grey)
                addBlockRows(line, k, whole, w, sourceWidth, sums.data());
            else
                addBlockRows(reinterpret_cast<const QRgb*>(line), k, whole, w, sourceWidth, sums.data());
        }
        uchar* outLine = out.scanLine(y);
        for (int x = 0; x < w; ++x)
            outLine[x] = uchar(sums[size_t(x)] / (k * k));
    }
    return out;
}

InkSample inkSampleOf(const QImage& grey)
{
    InkSample sample;
    if (grey.isNull())
        return sample;
    const QImage image = sampleCopyOf(grey);
    sample.size = image.size();
    sample.scale = double(image.width()) / grey.width();
    const int width = image.width();
    const int height = image.height();
    int histogram[256] = {};
    for (int y = 0; y < height; ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < width; ++x)
            ++histogram[line[x]];
    }
    const int paper = int(std::max_element(histogram, histogram + 256) - histogram);
    sample.paperGrey = paper;
    const int threshold = paper - kInkBelowPaper;
    if (threshold <= 0)
        return sample;
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    for (int y = 0; y < height; ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            if (line[x] < threshold)
                sample.points.append(QPointF(x + 0.5 - cx, y + 0.5 - cy));
        }
    }
    sample.inkShare = double(sample.points.size()) / (double(width) * height);
    return sample;
}

QVector<int> InkSample::rowProfile(double degrees) const
{
    const double a = qDegreesToRadians(degrees);
    const double s = std::sin(a);
    const double c = std::cos(a);
    // A turned sample's rows run from -half to half of its turned height.
    const double half = 0.5 * (std::abs(s) * size.width() + std::abs(c) * size.height()) + 1;
    QVector<int> profile(int(2 * half) + 1);
    for (const QPointF& p : points) {
        const int row = int(p.x() * s + p.y() * c + half);
        if (row >= 0 && row < profile.size())
            ++profile[row];
    }
    return profile;
}

double profileSharpness(const QVector<int>& profile)
{
    double squares = 0;
    double total = 0;
    for (int v : profile) {
        squares += double(v) * v;
        total += v;
    }
    return total > 0 ? squares / (total * total) : 0;
}

} // namespace lumaread
