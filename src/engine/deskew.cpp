#include "engine/deskew.h"

#include "engine/inksample.h"

#include <algorithm>
#include <cmath>

namespace lumaread {

namespace {

// Photos and scans are rarely more crooked than this; a larger search also
// starts to find the diagonals of tables and drawings.
constexpr double kMaxTilt = 15;
// A coarse search in whole degrees, then tenths around the best: the peak
// of a page of 26 px lines is about 2 degrees wide at the sample's scale.
constexpr double kCoarseStep = 1.0;
constexpr double kFineStep = 0.1;
// Lines running down must stand out this much more sharply than lines
// running across before a picture is taken to lie on its side: a one-line
// label, whose letters' strokes make a sharp column profile, stays as it is
// (measured: the photo set's turned pages 2.9 to 4.1, screenshots and
// pages lying right 0.2 to 0.8).
constexpr double kDownOverAcross = 1.5;
// A tilt is taken only when it makes the lines this much sharper than they
// are as the picture lies: a flat screenshot is never turned by a hair.
constexpr double kTiltGain = 1.04;
constexpr double kMinTilt = 0.3;
// Fewer lines than this say too little about a direction.
constexpr int kMinLines = 3;
// More ink than this is a dark panel or a picture, not text on paper; less
// is a nearly empty picture.
constexpr double kMaxInkShare = 0.3;
constexpr int kMinInkPoints = 400;
// At most this many points are projected at each angle: the search takes
// about 5 ms whatever the picture's size (18 ms in all for preparing a
// full-HD screenshot that stays as it is).
constexpr int kMaxPoints = 50000;

double sharpnessAt(const InkSample& sample, double degrees)
{
    return profileSharpness(sample.rowProfile(degrees));
}

// The angle within [centre - reach, centre + reach] whose rows are
// sharpest, and that sharpness.
double sharpestNear(const InkSample& sample, double centre, double reach, double step,
                    double* sharpness)
{
    double best = centre;
    double bestSharpness = -1;
    for (double a = centre - reach; a <= centre + reach + 1e-9; a += step) {
        const double s = sharpnessAt(sample, a);
        if (s > bestSharpness) {
            bestSharpness = s;
            best = a;
        }
    }
    *sharpness = bestSharpness;
    return best;
}

} // namespace

QList<ProfileLine> linesOfProfile(const QVector<int>& profile, int minHeight)
{
    int peak = 0;
    for (int v : profile)
        peak = std::max(peak, v);
    // Rows with a few stray points of noise, or crossing only an edge or a
    // rule running down, still count as gaps: at least a fiftieth of the
    // fullest row, and more than a fifth of the rows with ink hold.
    QVector<int> inked;
    for (int v : profile) {
        if (v > 0)
            inked.append(v);
    }
    std::sort(inked.begin(), inked.end());
    const int low = inked.isEmpty() ? 0 : inked.at(inked.size() / 5);
    const int floor = std::max({1, peak / 50, low + low / 5});
    QList<ProfileLine> lines;
    int start = -1;
    for (int i = 0; i <= profile.size(); ++i) {
        const bool ink = i < profile.size() && profile.at(i) > floor;
        if (ink && start < 0)
            start = i;
        if (!ink && start >= 0) {
            if (i - start >= minHeight)
                lines.append({start, i - 1});
            start = -1;
        }
    }
    // The lines grown back over their faint rows (ascenders and descenders,
    // which the gap floor leaves out) up to the next gap or halfway to the
    // next line: a line's whole height, ascenders to descenders.
    // Rows between the lines hold what crosses every row (an edge, a rule
    // running down); the growth stops where a row holds no more than that.
    QVector<int> gaps;
    for (int i = 0, next = 0; i < profile.size(); ++i) {
        while (next < lines.size() && lines.at(next).last < i)
            ++next;
        if (next == lines.size() || i < lines.at(next).first)
            gaps.append(profile.at(i));
    }
    std::sort(gaps.begin(), gaps.end());
    const int noise = std::max(1, peak / 50) + (gaps.isEmpty() ? 0 : gaps.at(gaps.size() / 2));
    for (int i = 0; i < lines.size(); ++i) {
        ProfileLine& line = lines[i];
        const int top = i > 0 ? (lines.at(i - 1).last + line.first) / 2 + 1 : 0;
        const int bottom = i + 1 < lines.size() ? (line.last + lines.at(i + 1).first) / 2 : profile.size() - 1;
        while (line.first > top && profile.at(line.first - 1) > noise)
            --line.first;
        while (line.last < bottom && profile.at(line.last + 1) > noise)
            ++line.last;
    }
    return lines;
}

TextLines findTextLines(const InkSample& full)
{
    TextLines result;
    if (full.points.size() < kMinInkPoints || full.inkShare > kMaxInkShare)
        return result;
    InkSample sample = full;
    if (sample.points.size() > kMaxPoints) {
        QVector<QPointF> kept;
        const int step = (sample.points.size() + kMaxPoints - 1) / kMaxPoints;
        kept.reserve(sample.points.size() / step + 1);
        for (int i = 0; i < sample.points.size(); i += step)
            kept.append(sample.points.at(i));
        sample.points = kept;
    }

    double across = 0;
    double down = 0;
    const double acrossAt = sharpestNear(sample, 0, kMaxTilt, kCoarseStep, &across);
    const double downAt = sharpestNear(sample, 90, kMaxTilt, kCoarseStep, &down);
    result.runDown = down > kDownOverAcross * across;
    const double centre = result.runDown ? downAt : acrossAt;
    double sharpness = 0;
    double turn = sharpestNear(sample, centre, kCoarseStep, kFineStep, &sharpness);
    const double base = result.runDown ? 90 : 0;
    if (std::abs(turn - base) < kMinTilt || sharpness < kTiltGain * sharpnessAt(sample, base))
        turn = base;
    result.turn = turn;
    result.lineCount = linesOfProfile(sample.rowProfile(turn), 2).size();
    result.found = result.lineCount >= kMinLines;
    return result;
}

} // namespace lumaread
