#pragma once

class QImage;

namespace lumaread {

// Evening out the light of photographed and scanned pages before Tesseract
// thresholds them: a page lit from one side, in a corner's shadow, faint
// print on grey paper, sensor noise. Tesseract's own global threshold (Otsu)
// turns the dim half of such a page black or the faint print white.
namespace lightnormalization {

// Whether picture looks photographed or scanned rather than drawn: no one
// colour covers much of it (noise and grain), and its paper changes in
// light from place to place or its print is faint. Screenshots and drawn
// pages, flat colours all, never do. Reads a sample of about 60,000 pixels.
bool looksPhotographed(const QImage& picture);

// picture in grey with its light evened out: each pixel divided by the
// paper's brightness around it (the brightest nearby pixels, smoothed, so
// that print does not count), then stretched so that the paper is white and
// the print dark. 32-bit RGB, the size of picture.
QImage evenedOut(const QImage& picture);

} // namespace lightnormalization

} // namespace lumaread
