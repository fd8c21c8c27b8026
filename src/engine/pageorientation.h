#pragma once

#include <QStringList>

namespace lumaread {

struct InkSample;

// Which way up lines of text are, once laid along the rows: in Latin,
// Greek and Cyrillic print many more letters reach above the middle band
// of a line (capitals, b d f h k l t, the dots of i and j) than below it
// (g j p q y), so the ink above the band outweighs the ink below it on a
// page the right way up and the other way round on one upside down.
enum class WayUp {
    Upright,
    UpsideDown,
    Unknown, // too few lines, or no clear difference (scripts without
             // ascenders and descenders: the picture is read as it lies)
};

// The ink above the middle bands of sample's lines turned by degrees over
// the ink below them; 0 when there are too few lines or nothing below.
double aboveOverBelow(const InkSample& sample, double degrees);

// The way up of sample's lines of text turned by degrees clockwise.
WayUp wayUpOf(const InkSample& sample, double degrees);

// Whether wayUpOf can be trusted for text in these Tesseract languages: only
// for languages written in the Latin alphabet, where it was measured. Greek
// has as many letters below its middle band as above it (and its accents
// above), so a Greek page the right way up measured as upside down and lost
// every word; other scripts were never measured. A page in any other
// language is read the way it lies, as before the test existed.
bool wayUpIsJudgedFor(const QStringList& languages);

} // namespace lumaread
