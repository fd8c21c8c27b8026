#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

// Tesseract gives boxes for whole words only. Where a selection cuts a word,
// the characters are placed by fitting a font to the word's box.

// The families tried, in order: the toolkit's default first, then common
// document and screen fonts. Built once.
const QStringList& candidateFamilies();

// The candidate whose rendering of text at the box's height comes closest
// to the box's width; ties go to the later family. "" when none comes
// within 10000 pixels.
QString fitFontFamily(const QString& text, const QRectF& box);

// The characters (UTF-16 code units) of text whose cells clip overlaps. The
// cells divide the word box in the proportions of the fitted font's
// advances. The whole text when clip starts or ends exactly at the word's
// edges or holds the word whole.
QString partialText(const QString& text, const QRectF& box, const QRectF& clip);
