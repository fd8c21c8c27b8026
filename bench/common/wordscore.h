#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <algorithm>

// Levenshtein distance between two sequences (characters of a string, words
// of a list): the fewest insertions, deletions and substitutions that turn
// a into b.
template <class Sequence>
int editDistance(const Sequence& a, const Sequence& b)
{
    QVector<int> row(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            const int replace = diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1);
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, replace});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Word accuracy of a recognised text against the drawn one, both in reading
// order: 1 - (word-level edit distance) / (drawn words), at least 0. Words
// are compared exactly (case and punctuation count); a missed, an extra and
// a misread word each cost one, and so does a word out of its place.
struct WordScore
{
    int reference = 0; // drawn words
    int distance = 0;  // word-level edit distance

    double accuracy() const
    {
        return reference == 0 ? 1.0 : std::max(0.0, 1.0 - double(distance) / reference);
    }
    // Totals over several pictures: distances and words add up.
    WordScore& operator+=(const WordScore& other)
    {
        reference += other.reference;
        distance += other.distance;
        return *this;
    }
};

// The words of text: runs of characters between white space.
QStringList wordsOf(const QString& text);
WordScore scoreWords(const QStringList& reference, const QStringList& read);
