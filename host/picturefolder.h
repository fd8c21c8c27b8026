#pragma once

#include <QString>
#include <QStringList>

// The pictures of the folder a picture lies in, in name order, for stepping
// to the previous and next one; or the pictures the viewer was given, in
// the order given (a file manager opening several files at once).
class PictureFolder
{
public:
    // Lists the folder of path; path itself is in the list even when its
    // suffix is not one of the picture suffixes. A path among the given
    // pictures only becomes the current one of them.
    void setCurrent(const QString& path);
    // Steps through paths (as given, whatever their folders and suffixes)
    // instead of a folder, until a path not among them is made current;
    // the first is current.
    void setGiven(const QStringList& paths);
    bool isGiven() const { return given; }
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
    bool given = false;
};
