/*
 * Keeps a list of absolute picture paths and an index into it, for stepping back and forth.
 * setGiven() fixes the list in the caller's order; setCurrent() with a path outside that list
 * drops it and reads the path's folder instead, sorted by comesBefore(). Both make paths absolute
 * first, since they are looked up as plain text. The index is -1 only while the list is empty.
 */
#include "picturefolder.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace {

QStringList pictureSuffixes()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return patterns;
}

} // namespace

void PictureFolder::setCurrent(const QString& path)
{
    const QFileInfo info(path);
    const QString wanted = info.absoluteFilePath();
    if (given && files.contains(wanted)) {
        index = int(files.indexOf(wanted));
        return;
    }
    given = false;
    QDir folder = info.absoluteDir();
    folder.setNameFilters(pictureSuffixes());
    folder.setFilter(QDir::Files | QDir::Readable);
    files.clear();
    for (const QFileInfo& file : folder.entryInfoList())
        files << file.absoluteFilePath();
    // The filters may have left the path out, or the file may not exist; adding it here keeps
    // indexOf() below from giving -1.
    if (!files.contains(wanted))
        files << wanted;
    std::sort(files.begin(), files.end(), &PictureFolder::comesBefore);
    index = int(files.indexOf(wanted));
}

void PictureFolder::setGiven(const QStringList& paths)
{
    files.clear();
    for (const QString& path : paths) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (!files.contains(absolute))
            files << absolute;
    }
    given = !files.isEmpty();
    index = given ? 0 : -1;
}

bool PictureFolder::comesBefore(const QString& a, const QString& b)
{
    // Natural order, as file managers show names: page2 before page10, and
    // letter case ignored. (QCollator's numeric mode needs ICU, which Qt is
    // not always built with.)
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        // Runs of digits are compared whole: page2 and page10 agree up to 2 and 10, where the run
        // with fewer digits comes first.
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            int endA = i;
            int endB = j;
            while (endA < a.size() && a.at(endA).isDigit())
                ++endA;
            while (endB < b.size() && b.at(endB).isDigit())
                ++endB;
            // Compare the numbers by value: without leading zeros, the
            // longer is larger, else digit by digit.
            QStringView numberA = QStringView(a).mid(i, endA - i);
            QStringView numberB = QStringView(b).mid(j, endB - j);
            // One digit is always left, so 000 becomes 0 and equals a plain 0.
            while (numberA.size() > 1 && numberA.at(0) == QLatin1Char('0'))
                numberA = numberA.mid(1);
            while (numberB.size() > 1 && numberB.at(0) == QLatin1Char('0'))
                numberB = numberB.mid(1);
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size();
            const int order = numberA.compare(numberB);
            if (order != 0)
                return order < 0;
            i = endA;
            j = endB;
            continue;
        }
        const QChar x = a.at(i).toCaseFolded();
        const QChar y = b.at(j).toCaseFolded();
        if (x != y)
            return x < y;
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    // Reached when the names differ in letter case or leading zeros at most. The plain comparison
    // gives such names a fixed order, where std::sort would otherwise take them as equal.
    return a < b;
}

QString PictureFolder::current() const
{
    return index >= 0 ? files.at(index) : QString();
}

QString PictureFolder::previous() const
{
    return at(-1);
}

QString PictureFolder::next() const
{
    return at(1);
}

QString PictureFolder::at(int offset) const
{
    const int i = index + offset;
    // With three pictures and the last one current, offset 1 gives 3, which is past the end, so
    // the answer is empty.
    return index >= 0 && i >= 0 && i < files.size() ? files.at(i) : QString();
}
