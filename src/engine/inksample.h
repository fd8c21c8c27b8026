#pragma once

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QVector>

namespace lumaread {

// The ink of a picture, reduced: the dark points of a grey copy at most a
// thousand-odd pixels across, where the direction and the way up of its
// lines of text are measured. Cheap to make (a few milliseconds for a
// camera-sized picture) and to project at many angles.
struct InkSample
{
    QVector<QPointF> points; // ink, in sample pixels about the sample's centre
    QSize size;              // of the reduced copy
    double scale = 1.0;      // sample pixels per picture pixel
    double inkShare = 0;     // of the reduced copy's pixels
    int paperGrey = 255;     // the grey of most of the copy

    bool isEmpty() const { return points.isEmpty(); }

    // The ink per row of the sample turned by degrees clockwise (as
    // QTransform::rotate turns it): rows one sample pixel high, from the
    // top of the turned sample.
    QVector<int> rowProfile(double degrees) const;
};

// Ink is what lies well below the grey of most of grey (8-bit grey, dark
// text on light: a prepared picture); dark backgrounds give no sample.
InkSample inkSampleOf(const QImage& grey);

// picture in 8-bit grey, reduced by averaging blocks of pixels so that its
// longer side is at most the sample's.
QImage sampleCopyOf(const QImage& picture);

// How sharply profile stands out in rows of ink and blank rows: the sum of
// squared row counts over the square of all ink. Lines of text lying along
// the rows score highest.
double profileSharpness(const QVector<int>& profile);

} // namespace lumaread
