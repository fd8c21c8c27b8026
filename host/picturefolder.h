#pragma once

#include <QString>
#include <QStringList>

// The pictures of the folder a picture lies in, in name order, for stepping
// to the previous and next one.
class PictureFolder
{
public:
    // Lists the folder of path; path itself is in the list even when its
    // suffix is not one of the picture suffixes.
    void setCurrent(const QString& path);
    QString current() const;
    // Empty at the ends of the list.
    QString previous() const;
    QString next() const;
    // The picture offset places after the current one (before it when
    // negative); empty beyond the ends.
    QString at(int offset) const;
    QStringList pictures() const { return files; }
    // Natural name order: numbers by value, letter case ignored.
    static bool comesBefore(const QString& a, const QString& b);

private:
    QStringList files;
    int index = -1;
};
