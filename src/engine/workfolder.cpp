#include "engine/workfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lumaread {

namespace {

// The folders alive now, so that quitting and unloading can remove them
// even when their owners are never destroyed. Allocated once and never
// freed: a worker thread may still reach it while static objects are being
// destroyed at exit.
struct Registry
{
    QMutex mutex;
    QSet<QTemporaryDir*> live;
};

Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

// Removes what is left when the module is unloaded or the process ends.
struct UnloadSweeper
{
    ~UnloadSweeper() { removeAllWorkFolders(); }
} unloadSweeper;

bool isUsableFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isDir() && info.isWritable() && info.isExecutable();
}

// A file time may lag the clock by a tick of the kernel's coarse clock, and
// some file systems keep whole seconds: allow this much before the start.
constexpr qint64 kFileTimeSlackMs = 1000;

} // namespace

WorkFolder::WorkFolder(std::unique_ptr<QTemporaryDir> d)
    : dir(std::move(d))
    , folderPath(dir->path())
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.live.insert(dir.get());
}

WorkFolder::~WorkFolder()
{
    remove();
}

QStringList WorkFolder::temporaryRoots()
{
    QStringList candidates = {QDir::tempPath()};
#ifdef Q_OS_UNIX
    // The runtime folder is the user's own (mode 0700) and usually in memory.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).ownerId() == ::geteuid())
        candidates.append(runtime);
    candidates.append(QStringLiteral("/tmp"));
#endif
    QStringList roots;
    for (const QString& c : qAsConst(candidates)) {
        const QString clean = c.isEmpty() ? QString() : QDir::cleanPath(c);
        if (isUsableFolder(clean) && !roots.contains(clean))
            roots.append(clean);
    }
    return roots;
}

std::unique_ptr<WorkFolder> WorkFolder::create(QString* error)
{
    const QStringList roots = temporaryRoots();
    QString last;
    for (const QString& root : roots) {
        // QTemporaryDir makes the folder with mode 0700 under a name no one
        // can guess or take first.
        auto dir = std::make_unique<QTemporaryDir>(root + QStringLiteral("/lumaread-XXXXXX"));
        if (dir->isValid()) {
            // Removed explicitly, once: a second removal by the destructor
            // could hit a folder someone else made under the freed name.
            dir->setAutoRemove(false);
            return std::unique_ptr<WorkFolder>(new WorkFolder(std::move(dir)));
        }
        last = QStringLiteral("cannot create a private folder in %1: %2").arg(root, dir->errorString());
    }
    if (error) {
        *error = roots.isEmpty()
                     ? QStringLiteral("no usable temporary folder (TMPDIR, XDG_RUNTIME_DIR, /tmp)")
                     : last;
    }
    return nullptr;
}

QString WorkFolder::filePath(const QString& name) const
{
    return folderPath + QLatin1Char('/') + name;
}

void WorkFolder::remove()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    if (!dir)
        return;
    if (r.live.remove(dir.get()))
        dir->remove();
    dir.reset();
}

void removeAllWorkFolders()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // The owners keep their QTemporaryDir objects; only the folders go.
    for (QTemporaryDir* d : qAsConst(r.live))
        d->remove();
    r.live.clear();
}

bool readOwnResultFile(const QString& path, const QDateTime& notBefore, qint64 maxBytes,
                       QByteArray* bytes, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
#ifdef Q_OS_UNIX
    // O_NOFOLLOW: a link in place of the result is refused, never read;
    // O_NONBLOCK: a planted pipe does not hang the read.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT)
            return fail(QStringLiteral("no result file was written"));
        if (e == ELOOP)
            return fail(QStringLiteral("the result file is a link; not read"));
        return fail(QStringLiteral("cannot open the result file: %1").arg(QString::fromLocal8Bit(std::strerror(e))));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(QStringLiteral("cannot open the result file"));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return fail(QStringLiteral("cannot inspect the result file"));
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("the result is not a regular file; not read"));
    if (st.st_uid != ::geteuid())
        return fail(QStringLiteral("the result file belongs to another user; not read"));
    const qint64 writtenMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    if (writtenMs + kFileTimeSlackMs < notBefore.toMSecsSinceEpoch())
        return fail(QStringLiteral("the result file is older than the run; not read"));
    if (st.st_size > maxBytes)
        return fail(QStringLiteral("the result file is too large (%1 bytes)").arg(qint64(st.st_size)));
#else
    const QFileInfo info(path);
    if (info.isSymLink())
        return fail(QStringLiteral("the result file is a link; not read"));
    if (!info.exists())
        return fail(QStringLiteral("no result file was written"));
    if (!info.isFile())
        return fail(QStringLiteral("the result is not a regular file; not read"));
    if (info.lastModified().toMSecsSinceEpoch() + kFileTimeSlackMs < notBefore.toMSecsSinceEpoch())
        return fail(QStringLiteral("the result file is older than the run; not read"));
    if (info.size() > maxBytes)
        return fail(QStringLiteral("the result file is too large (%1 bytes)").arg(info.size()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open the result file: %1").arg(file.errorString()));
#endif
    *bytes = file.read(maxBytes + 1);
    if (bytes->size() > maxBytes)
        return fail(QStringLiteral("the result file is too large"));
    return true;
}

} // namespace lumaread
