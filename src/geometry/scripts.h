#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

namespace lumaread {

// What the scripts of recognised words tell about turning them into text:
// whether two neighbouring words are separated by a space, and which way a
// line reads.
//
// Tesseract gives a word row per word of a line; for Chinese and Japanese a
// "word" is one or a few characters, and those scripts are written without
// spaces. Its own text output joins such words without a space; so does the
// layer, everywhere text leaves it.

// What goes between two neighbouring words of one line, left (earlier in
// reading order) and right, given their boxes and the line's height (all in
// one coordinate system): "", " " or a tab.
// - Boxes at least kCellGap line heights apart are cells of a row (a
//   table, a terminal listing, a form): a tab, whatever the scripts.
// - Two characters of scripts written without spaces (Han, Hiragana,
//   Katakana, Bopomofo, CJK and fullwidth punctuation) meet: nothing.
// - One of them beside a word of ASCII punctuation only (Tesseract reads a
//   fullwidth colon or bang as ":" or "!"): nothing.
// - One of them beside a letter or digit of another script (Latin, digits,
//   Hangul): a space when the boxes are at least kSpacedGap line heights
//   apart.
// - Everything else, Korean (written with spaces) included: a space, as
//   before.
QString wordSeparator(const QString& left, const QRectF& leftBox, const QString& right,
                      const QRectF& rightBox, qreal lineHeight);

// The gap between a word of a space-less script and a Latin word or a
// number, in line heights, from which a space is put between them. Measured
// by bench_scripts --gaps on its mixed Chinese and Japanese lines, drawn
// with and without spaces: 0.2 to 0.3 decide 31 of 36 pairs as drawn, 0 and
// 0.5 only 27 and 22. Tesseract's boxes of CJK characters overlap their
// neighbours or stop short of them, so the gap tells a space only roughly.
constexpr qreal kSpacedGap = 0.25;

// The gap between two words, in line heights, from which they are cells of
// a row rather than words of a sentence. On terminal screenshots (xterm,
// `ls -la`) one or two spaces between words and cells lie at most 0.9 line
// heights apart, three spaces 1.6 and more; word spaces of running text in
// any face stay far below one line height.
constexpr qreal kCellGap = 1.5;

// The words of a line joined as wordSeparator says (boxes and line height as
// there).
QString joinWords(const QStringList& words, const QList<QRectF>& boxes, qreal lineHeight);

// Whether a line of these words (in reading order) reads right to left: its
// first strong character is of a right-to-left script (Arabic, Hebrew, ...).
bool isRightToLeftLine(const QStringList& words);

} // namespace lumaread
