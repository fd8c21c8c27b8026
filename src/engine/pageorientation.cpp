#include "engine/pageorientation.h"

#include "engine/deskew.h"
#include "engine/inksample.h"

#include <algorithm>
#include <iterator>

namespace lumaread {

namespace {

// The middle band of a line: its rows with at least this share of the
// line's fullest row.
// (A quarter: at 12 px the antialiased row along the baseline holds a
// quarter to a third of the fullest row, and belongs to the band.)
constexpr double kBandShare = 0.25;
// The ink above the band over the ink below it. Measured on bench_photos'
// pages in five faces, 12 to 44 px, tilted, noisy and evened out: 1.52 to
// 9.5 the right way up, 0.24 to 0.39 upside down. Turning a page the wrong
// way loses every word, so the way up is sure only clearly past these.
constexpr double kUprightAbove = 1.4;
constexpr double kUpsideDownBelow = 0.5;
constexpr int kMinLines = 3;

// Tesseract's codes of the languages written in the Latin alphabet.
const char* const kLatinLanguages[] = {
    "afr", "aze", "bos", "bre", "cat", "ceb", "ces", "cos", "cym", "dan", "deu", "eng", "enm", "epo",
    "est", "eus", "fao", "fil", "fin", "fra", "frk", "frm", "fry", "gla", "gle", "glg", "hat", "hrv",
    "hun", "ind", "isl", "ita", "ita_old", "jav", "lat", "lav", "lit", "ltz", "mlt", "mri", "msa",
    "nld", "nor", "oci", "pol", "por", "que", "ron", "slk", "slv", "spa", "spa_old", "sqi", "srp_latn",
    "swa", "swe", "tgl", "ton", "tur", "uzb", "vie", "yor", "Latin",
};

} // namespace

double aboveOverBelow(const InkSample& sample, double degrees)
{
    const QVector<int> profile = sample.rowProfile(degrees);
    const QList<ProfileLine> lines = linesOfProfile(profile, 3);
    if (lines.size() < kMinLines)
        return 0;
    double above = 0;
    double below = 0;
    for (const ProfileLine& line : qAsConst(lines)) {
        int fullest = 0;
        for (int r = line.first; r <= line.last; ++r)
            fullest = std::max(fullest, profile.at(r));
        int bandFirst = line.last;
        int bandLast = line.first;
        for (int r = line.first; r <= line.last; ++r) {
            if (profile.at(r) >= kBandShare * fullest) {
                bandFirst = std::min(bandFirst, r);
                bandLast = std::max(bandLast, r);
            }
        }
        for (int r = line.first; r < bandFirst; ++r)
            above += profile.at(r);
        for (int r = bandLast + 1; r <= line.last; ++r)
            below += profile.at(r);
    }
    return below > 0 ? above / below : 0;
}

bool wayUpIsJudgedFor(const QStringList& languages)
{
    for (const QString& code : languages) {
        if (std::find_if(std::begin(kLatinLanguages), std::end(kLatinLanguages),
                         [&](const char* latin) { return code == QLatin1String(latin); })
            == std::end(kLatinLanguages))
            return false;
    }
    return true;
}

WayUp wayUpOf(const InkSample& sample, double degrees)
{
    const double ratio = aboveOverBelow(sample, degrees);
    if (ratio > kUprightAbove)
        return WayUp::Upright;
    if (ratio > 0 && ratio < kUpsideDownBelow)
        return WayUp::UpsideDown;
    return WayUp::Unknown;
}

} // namespace lumaread
