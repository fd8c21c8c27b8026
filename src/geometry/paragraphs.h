#pragma once

#include <QList>
#include <QRectF>

namespace lumaread {

// Paragraphs as the eye sees them: runs of lines, in document order, each
// below the one before it in the same column (the two overlap
// horizontally) with less than kParagraphGap line heights of space between
// them. Tesseract's own paragraphs can split a visual one (a line it took
// for a heading, a cut between slices) or run two together.
// lineBoxes in document order; returns the index runs.
QList<QList<int>> visualParagraphs(const QList<QRectF>& lineBoxes);

// The space between two lines, in heights of the higher one (its ink, as
// Tesseract boxes it), from which a new paragraph begins: lines of running
// text stand 0.2 to 0.6 line heights apart single-spaced and up to 1.0
// double-spaced; a blank line between single-spaced paragraphs leaves 1.5
// and more, a web page's paragraph margin about 1.4.
constexpr double kParagraphGap = 1.2;

} // namespace lumaread
