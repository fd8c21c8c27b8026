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
    std::vector<int> sums(size_t(w), 0);
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < k && y * k + dy < source.height(); ++dy) {
            const uchar* line = source.constScanLine(y * k + dy);
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                for (int dx = 0; dx < k; ++dx) {
                    const int sx = std::min(x * k + dx, source.width() - 1);
                    sum += grey ? line[sx] : qGray(reinterpret_cast<const QRgb*>(line)[sx]);
                }
                sums[size_t(x)] += sum;
            }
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
    int histogram[256] = {};
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            ++histogram[line[x]];
    }
    const int paper = int(std::max_element(histogram, histogram + 256) - histogram);
    sample.paperGrey = paper;
    const int threshold = paper - kInkBelowPaper;
    if (threshold <= 0)
        return sample;
    const double cx = image.width() / 2.0;
    const double cy = image.height() / 2.0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] < threshold)
                sample.points.append(QPointF(x + 0.5 - cx, y + 0.5 - cy));
        }
    }
    sample.inkShare = double(sample.points.size()) / (double(image.width()) * image.height());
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
