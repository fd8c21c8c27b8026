#pragma once

#include <QList>
#include <QVector>

namespace lumaread {

struct InkSample;

// The direction of the lines of text of a picture: the turn that lays them
// along its rows. Tilts up to 15 degrees either way are found, on pages
// whose lines run across (a crooked scan, a photo) and on pages turned on
// their side, whose lines run up or down.
struct TextLines
{
    bool found = false;  // enough lines of text seen, and clearly so
    // Degrees clockwise that lay the lines along the rows: within 15 of 0
    // when they run across, within 15 of 90 when they run up or down (then
    // -90 is as good; the way up decides).
    double turn = 0;
    bool runDown = false; // the lines run up or down the picture
    int lineCount = 0;    // lines of text seen along the rows once turned
};

TextLines findTextLines(const InkSample& sample);

// Lines of text in profile (ink per row): runs of rows with ink, each at
// least minHeight rows high, as [first, last] rows, ascenders to descenders.
struct ProfileLine
{
    int first = 0;
    int last = 0;
};
QList<ProfileLine> linesOfProfile(const QVector<int>& profile, int minHeight);

} // namespace lumaread
