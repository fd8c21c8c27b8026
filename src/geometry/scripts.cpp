#include "geometry/scripts.h"

#include <QChar>
#include <QVector>

namespace lumaread {

namespace {

// How one end of a word meets its neighbour.
enum class Edge {
    Unspaced, // a character of a script written without spaces
    Spaced,   // a letter or digit of a script written with spaces
    Neutral,  // only ASCII punctuation and symbols
};

bool isSpacelessCharacter(uint c)
{
    // CJK symbols and punctuation (、。「」…), and the fullwidth forms of
    // ASCII (，：！Ａ１) with the fullwidth signs: set in an em box, they sit
    // in CJK text without spaces.
    if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6))
        return true;
    // The vertical and small forms of CJK punctuation.
    if ((c >= 0xFE10 && c <= 0xFE1F) || (c >= 0xFE30 && c <= 0xFE4F))
        return true;
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
        return true;
    default:
        // The prolonged sound mark and the middle dot of Japanese are
        // Common, not Katakana.
        return c == 0x30FC || c == 0x30FB || c == 0xFF70;
    }
}

// The class of word's first (fromEnd false) or last character that says
// more than punctuation does.
Edge edgeOf(const QString& word, bool fromEnd)
{
    const QVector<uint> codes = word.toUcs4();
    const int n = codes.size();
    for (int i = 0; i < n; ++i) {
        const uint c = codes.at(fromEnd ? n - 1 - i : i);
        if (isSpacelessCharacter(c))
            return Edge::Unspaced;
        if (QChar::isLetterOrNumber(c))
            return Edge::Spaced;
        // Quotes, brackets and marks beside a letter belong to it: look on.
    }
    return Edge::Neutral;
}

} // namespace

QString wordSeparator(const QString& left, const QRectF& leftBox, const QString& right,
                      const QRectF& rightBox, qreal lineHeight)
{
    const QString space = QStringLiteral(" ");
    // Either order: in a right-to-left line the earlier word is the right
    // one.
    const qreal apart = qMax(rightBox.left() - leftBox.right(), leftBox.left() - rightBox.right());
    if (lineHeight > 0 && apart >= kCellGap * lineHeight)
        return QStringLiteral("\t");
    const Edge a = edgeOf(left, true);
    const Edge b = edgeOf(right, false);
    if (a != Edge::Unspaced && b != Edge::Unspaced)
        return space;
    if (a != Edge::Spaced && b != Edge::Spaced)
        return QString();
    // Latin or a number beside CJK: Chinese and Japanese set both ways.
    // Boxes of a right-to-left pair never come here (no space-less script
    // is written right to left), so left's box is the left one.
    const qreal gap = rightBox.left() - leftBox.right();
    return lineHeight > 0 && gap >= kSpacedGap * lineHeight ? space : QString();
}

QString joinWords(const QStringList& words, const QList<QRectF>& boxes, qreal lineHeight)
{
    QString text;
    for (int i = 0; i < words.size(); ++i) {
        if (i > 0)
            text += wordSeparator(words.at(i - 1), boxes.value(i - 1), words.at(i), boxes.value(i), lineHeight);
        text += words.at(i);
    }
    return text;
}

bool isRightToLeftLine(const QStringList& words)
{
    // The first strong character decides, as for a paragraph of its own.
    return words.join(QLatin1Char(' ')).isRightToLeft();
}

} // namespace lumaread
