#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QFile;

namespace lumaread {

// The private folder of one recognition: the picture copies handed to
// Tesseract live here and nowhere else.
//
// The folder is made with mode 0700 from the start, under a temporary root
// no other user can rename entries in (one of ours, or a sticky or closed
// one of the system's), and everything inside it is reached through the
// folder's descriptor, never by its path again: a folder renamed away and
// replaced by someone else's of the same name still gets our files, and
// nobody else's. Tesseract runs with the folder as its working folder (see
// tesseractrun), so it too never walks the path.
//
// Each folder holds a marker naming the process that made it (its pid and
// start time); sweepAbandonedWorkFolders() removes the folders of processes
// that are gone.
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

    // A new folder under the first usable temporary root of
    // temporaryRoots(); null, with the reason in error, when none can be
    // made.
    static std::unique_ptr<WorkFolder> create(QString* error);

    // Where the folders go, in order of preference: QDir::tempPath() (which
    // follows TMPDIR), the user's runtime folder, /tmp. Only folders that
    // exist, that we can write to and that no other user can rename entries
    // in are listed: owned by us or by root, and either sticky or writable by
    // their owner alone.
    static QStringList temporaryRoots();

    // The name pattern of the folders, as QDir filters it.
    static QString namePattern() { return QStringLiteral("lumaread-??????"); }

    QString path() const { return folderPath; }
    // The folder's descriptor (close-on-exec), valid while this object
    // lives, also after remove(): the folder is then empty and gone, and
    // nothing can be made in it any more.
    int descriptor() const { return dirFd; }

    // Creates a new file name in the folder, readable and writable by us
    // alone, and opens it for writing in file. Fails when the name is
    // taken (whatever is there is left alone and never followed) or the
    // folder was removed.
    bool createFile(const QString& name, QFile* file, QString* error) const;

    // Whether the folder was removed, by remove() or by anyone else.
    bool isGone() const;

    // Removes the folder and its contents; further calls do nothing.
    // Callable from any thread, also while removeAllWorkFolders runs.
    void remove();

private:
    friend void removeAllWorkFolders();
    // Under the registry's mutex.
    void removeLocked();

    WorkFolder(int rootFd, int dirFd, const QString& name, const QString& path);

    int rootFd = -1;
    int dirFd = -1;
    QString folderName;
    QString folderPath;
    bool removed = false; // guarded by the registry's mutex
};

// Removes every work folder still alive. Their owners may go on using them:
// a recognition whose folder went fails instead of leaving files behind.
void removeAllWorkFolders();

// Removes, under every temporary root, the folders of ours (our user's, of
// our name pattern) whose marker names a process that no longer runs (a
// process killed, crashed or cut off by a power failure never removed its
// own). A folder without a readable marker is left alone: it may be one
// being made this instant. Returns how many were removed.
int sweepAbandonedWorkFolders();

} // namespace lumaread
