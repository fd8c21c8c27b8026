/*
 * Cuts text into words at white space and scores a read word list by its edit distance from the
 * reference list.
 */
#include "wordscore.h"

#include <QRegularExpression>

QStringList wordsOf(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts);
}

WordScore scoreWords(const QStringList& reference, const QStringList& read)
{
    WordScore score;
    score.reference = reference.size();
    score.distance = editDistance(reference, read);
    return score;
}
