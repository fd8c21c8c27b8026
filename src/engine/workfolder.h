#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;

namespace lumaread {

// The private folder of one recognition: the picture copies handed to
// Tesseract and everything Tesseract writes live here and nowhere else.
// Created with mode 0700 under a temporary folder that exists and is
// writable, so no other user can read what is in it or plant a file there.
//
// A folder is removed with everything in it by remove(), by its destructor,
// and, for folders still alive then, by removeAllWorkFolders() (when the
// application quits and when the module is unloaded).
class WorkFolder
{
public:
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // A new folder under the first usable temporary folder of
    // temporaryRoots(); null, with the reason in error, when none can be
    // made.
    static std::unique_ptr<WorkFolder> create(QString* error);

    // Where the folders go, in order of preference: QDir::tempPath() (which
    // follows TMPDIR), the user's runtime folder, /tmp. Only folders that
    // exist and that we can write to are listed.
    static QStringList temporaryRoots();

    QString path() const { return folderPath; }
    QString filePath(const QString& name) const;

    // Removes the folder and its contents; further calls do nothing.
    // Callable from any thread, also while removeAllWorkFolders runs.
    void remove();

private:
    WorkFolder(std::unique_ptr<QTemporaryDir> dir);

    std::unique_ptr<QTemporaryDir> dir; // guarded by the registry's mutex
    QString folderPath;
};

// Removes every work folder still alive. Their owners may go on using them:
// a recognition whose folder went fails instead of leaving files behind.
void removeAllWorkFolders();

// Reads a result file only if it is what a program we started wrote: a
// regular file (a link is never followed), owned by us, last written at or
// after notBefore, and at most maxBytes long. On failure error says why.
bool readOwnResultFile(const QString& path, const QDateTime& notBefore, qint64 maxBytes,
                       QByteArray* bytes, QString* error);

} // namespace lumaread
