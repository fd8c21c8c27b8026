#pragma once

#include "common/testsupport.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTransform>

// Photos and scans of pages of known text, made from drawn pages the way a
// camera or a scanner changes them: turned, tilted, in perspective, unevenly
// lit, noisy, blurred, faint. Every photo knows where each drawn word's ink
// went, so that recognition can be scored and its boxes checked.
namespace testsupport {

// A page of text: lines of plainWords in family at pixelSize filling size
// between margins, dark ink on white paper. words (required) receives each
// word with the box of its ink.
QImage drawPhotoPage(int variant, const QString& family, int pixelSize, const QSize& size,
                     QList<DrawnWord>* words, int margin = 50, double spacing = 1.6);

// How a photo or a scan differs from the page it shows.
struct PhotoLook
{
    int turn = 0;            // 0, 90, 180 or 270 degrees clockwise, whole picture
    double tilt = 0;         // degrees clockwise, about the page's centre
    // The page's corners (top-left, top-right, bottom-right, bottom-left) as
    // fractions of its width and height: a mild keystone moves them a little.
    QPolygonF corners;
    QSize canvas;            // picture size; empty: the page's (grown to fit the tilt)
    double scale = 1.0;      // page pixels to picture pixels
    QColor surround = Qt::white; // what lies around the page (a scanner's lid, a desk)
    double lightFalloff = 0; // 0: even light; 0.6: the far side gets 40 % of the light
    double lightAngle = 0;   // direction the light falls off towards, degrees (0: right)
    double vignette = 0;     // corners darkened by this fraction
    double contrast = 1.0;   // ink's distance from paper; 0.3: faint print
    QColor paper = QColor(250, 248, 242);
    double noise = 0;        // standard deviation of sensor noise, grey levels
    double blur = 0;         // radius of a box blur run three times (about Gaussian)
    unsigned seed = 1;
};

// A phone's 12 MP photo of a page on a desk: tilted a little, lit from one
// side, grainy and a little soft, as bench_photos' camera case takes it.
PhotoLook cameraOnADesk();

// A page photographed from a little off its axis (a mild keystone) on a
// desk, as bench_photos' keystone case takes it.
PhotoLook keystoneOnADesk();

struct Photo
{
    QImage image;            // Format_RGB32
    QTransform pageToPhoto;  // page pixels to picture pixels
    QList<DrawnWord> words;  // drawn words, boxes as the axis-aligned boxes of their ink in the photo
};

// The photo of page (whose words are drawn) under look.
Photo photographPage(const QImage& page, const QList<DrawnWord>& drawn, const PhotoLook& look);

// The axis-aligned box of rect under transform (rounded outwards).
QRect mappedBox(const QTransform& transform, const QRect& rect);

// EXIF orientations (1: as stored; 3: turned 180 degrees; 6: shown turned 90
// degrees clockwise; 8: shown turned 90 degrees counter-clockwise).
// The pixels a camera stores for a picture seen upright under orientation,
// and the map from upright pixels to stored ones.
QImage storedForOrientation(const QImage& upright, int orientation, QTransform* uprightToStored = nullptr);
// A JPEG of stored whose Exif segment (APP1) carries orientation, as a
// phone writes it. Empty on failure.
QByteArray jpegWithOrientation(const QImage& stored, int orientation, int quality = 92);
// Writes upright as a phone would: stored turned, tagged with orientation.
bool saveOrientedJpeg(const QImage& upright, int orientation, const QString& path, int quality = 92);

} // namespace testsupport
