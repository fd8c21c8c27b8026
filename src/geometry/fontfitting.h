#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace lumaread {

// Tesseract gives boxes for whole words only. Where a selection cuts a word,
// the characters are placed by fitting a font to the words' boxes.
//
// A word's box is its ink: from where the first glyph's ink starts to where
// the last one's ends, not from pen position to pen position.

// The families tried, in order: the toolkit's default first, then common
// document and screen fonts. Built once.
const QStringList& candidateFamilies();

// A recognised word: its text and its ink box.
struct InkWord
{
    QString text;
    QRectF box;
};

// The candidate family whose rendering of words comes closest to their
// boxes: each family is measured at the one size that brings the ink widths
// and heights of all words nearest to their boxes (least squares), and the
// family with the smallest remaining difference wins; ties go to the later
// family. Give it words of one line: they share one font, and together they
// tell faces apart that one word cannot. Words without ink or without a box
// take no part; when none takes part every family ties.
QString fitFontFamily(const QList<InkWord>& words);

// Where the characters (UTF-16 code units) of text lie about its ink box
// when it is set in family: edges[k] is where character k begins,
// edges[size] where the last ends. The run's ink is mapped onto box, so each
// cell sits where the picture shows that character, side bearings included.
// The characters with ink span the box exactly, from its left to its right
// edge; characters without ink before or after them (a trailing space) lie
// outside it. Cells never overlap. A text without ink (spaces only) has its
// advances spread over the box; one with neither ink nor advance has cells
// of no width. A right-to-left text (QString::isRightToLeft: Arabic,
// Hebrew) is placed from the box's right edge: edges[k] is where character
// k begins on its right, and the edges decrease.
QVector<qreal> characterEdges(const QString& text, const QRectF& box, const QString& family);

// The characters of text whose cells clip overlaps (a cell that only
// touches the clip is not taken). The whole text when clip spans the box
// horizontally (to a rounding error); otherwise the cells of the family that
// family() returns, which is asked only then (fitting is what costs).
QString partialText(const QString& text, const QRectF& box, const QRectF& clip,
                    const std::function<QString()>& family);
// The same with the family fitted to this word alone.
QString partialText(const QString& text, const QRectF& box, const QRectF& clip);

} // namespace lumaread
