#include "engine/workfolder.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumaread {

namespace {

// The folders alive now, so that quitting and unloading can remove them
// even when their owners are never destroyed. Allocated once and never
// freed: a worker thread may still reach it while static objects are being
// destroyed at exit.
struct Registry
{
    QMutex mutex;
    QSet<WorkFolder*> live;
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

// The marker naming the process a folder belongs to:
// "PID STARTTIME BOOT PIDNAMESPACE\n". The start time tells the process from
// a later one with the same pid, the boot every process of an earlier boot
// from this one's, and the pid namespace a process of ours from one in a
// container sharing the folder (whose pids mean nothing here).
const char kMarkerName[] = ".owner";
constexpr int kNameRandomChars = 6;
// Nested folders are removed this deep (Tesseract makes none; a planted
// tree deeper than this is left for the next sweep rather than recursed
// into without end).
constexpr int kMaxRemovalDepth = 8;

QString systemError(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

QString systemError()
{
    return systemError(errno);
}

// The start time of process pid, in clock ticks after boot (field 22 of
// /proc/PID/stat): with the pid it names one process, also when the pid is
// used again later. -1 when no such process runs.
qint64 processStartTime(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name (field 2) may hold spaces and parentheses: count
    // fields after its closing parenthesis, the last one in the line.
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // fields[0] is field 3 (state): field 22 is fields[19].
    if (fields.size() < 20)
        return -1;
    bool ok = false;
    const qint64 ticks = fields.at(19).toLongLong(&ok);
    return ok ? ticks : -1;
}

QByteArray bootId()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("-");
}

QByteArray pidNamespace()
{
    const QByteArray link = QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/self/ns/pid")));
    const int open = link.indexOf('[');
    return open < 0 ? QByteArray("-") : link.mid(open + 1, link.indexOf(']') - open - 1);
}

QByteArray ownMarker()
{
    const qint64 pid = ::getpid();
    return QByteArray::number(pid) + ' ' + QByteArray::number(processStartTime(pid)) + ' ' + bootId() + ' '
           + pidNamespace() + '\n';
}

// Whether the marker in folder dirFd names a process that still runs. Also
// true when the marker cannot be read as ours: such a folder is left alone.
bool ownerMayRun(int dirFd)
{
    const int fd = ::openat(dirFd, kMarkerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct stat st;
    char buffer[64] = {};
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return true;
    const QList<QByteArray> fields = QByteArray(buffer, int(n)).trimmed().split(' ');
    bool pidOk = false;
    bool startOk = false;
    const qint64 pid = fields.value(0).toLongLong(&pidOk);
    const qint64 start = fields.value(1).toLongLong(&startOk);
    if (fields.size() != 4 || !pidOk || !startOk || pid <= 0)
        return true;
    // Made before the last boot: its process is gone.
    if (fields.at(2) != bootId())
        return false;
    // A process of another pid namespace: its pid cannot be looked up here.
    if (fields.at(3) != pidNamespace())
        return true;
    // A pid that runs again with another start time is another process.
    return processStartTime(pid) == start;
}

// Removes everything inside folder dirFd, without following a link.
void emptyFolder(int dirFd, int depth)
{
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st;
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(st.st_mode)) {
            ::unlinkat(dirFd, name, 0);
            continue;
        }
        if (depth >= kMaxRemovalDepth)
            continue;
        const int sub = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
            emptyFolder(sub, depth + 1);
            ::close(sub);
        }
        ::unlinkat(dirFd, name, AT_REMOVEDIR);
    }
    ::closedir(dir);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Empties folder dirFd and removes its name from rootFd, but only while
// that name still is this folder: a name someone else took after ours was
// moved away is theirs.
void removeFolder(int rootFd, int dirFd, const QByteArray& name)
{
    struct stat own;
    if (::fstat(dirFd, &own) != 0)
        return;
    // Files a run still makes while we remove are removed in a further
    // round; once the folder is gone, nothing can be made in it.
    for (int round = 0; round < 4; ++round) {
        emptyFolder(dirFd, 0);
        struct stat named;
        if (::fstatat(rootFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(own, named))
            return;
        if (::unlinkat(rootFd, name.constData(), AT_REMOVEDIR) == 0 || errno != ENOTEMPTY)
            return;
    }
}

// Whether no other user can rename, remove or add entries in the folder of
// st (other than its owner, root, who can do anything anyway): owned by us
// or by root, and sticky or writable by its owner alone.
bool isSafeRoot(const struct stat& st)
{
    const bool trustedOwner = st.st_uid == ::geteuid() || st.st_uid == 0;
    const bool othersCannotRename = (st.st_mode & S_ISVTX) || !(st.st_mode & (S_IWGRP | S_IWOTH));
    return S_ISDIR(st.st_mode) && trustedOwner && othersCannotRename;
}

// The root's descriptor when it is usable and safe, else -1 with why.
int openRoot(const QString& path, QString* why)
{
    // The root itself may be reached through a link (TMPDIR often is);
    // what counts is the folder the descriptor names.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *why = systemError();
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !isSafeRoot(st)) {
        *why = QStringLiteral("other users can rename what is in it");
        ::close(fd);
        return -1;
    }
    if (::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        *why = systemError();
        ::close(fd);
        return -1;
    }
    return fd;
}

QString randomName()
{
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = QStringLiteral("lumaread-");
    for (int i = 0; i < kNameRandomChars; ++i)
        name += QLatin1Char(chars[QRandomGenerator::system()->bounded(int(sizeof chars) - 1)]);
    return name;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QStringList candidateRoots()
{
    QStringList candidates = {QDir::tempPath()};
    // The runtime folder is the user's own (mode 0700) and usually in memory.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        candidates.append(runtime);
    candidates.append(QStringLiteral("/tmp"));
    QStringList clean;
    for (const QString& c : qAsConst(candidates)) {
        const QString path = c.isEmpty() ? QString() : QDir::cleanPath(c);
        if (!path.isEmpty() && !clean.contains(path))
            clean.append(path);
    }
    return clean;
}

} // namespace

WorkFolder::WorkFolder(int root, int dir, const QString& name, const QString& path)
    : rootFd(root)
    , dirFd(dir)
    , folderName(name)
    , folderPath(path)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.live.insert(this);
}

WorkFolder::~WorkFolder()
{
    remove();
    ::close(dirFd);
    ::close(rootFd);
}

QStringList WorkFolder::temporaryRoots()
{
    QStringList roots;
    for (const QString& candidate : candidateRoots()) {
        QString why;
        const int fd = openRoot(candidate, &why);
        if (fd >= 0) {
            ::close(fd);
            roots.append(candidate);
        }
    }
    return roots;
}

std::unique_ptr<WorkFolder> WorkFolder::create(QString* error)
{
    QStringList refused;
    QString last;
    for (const QString& root : candidateRoots()) {
        QString why;
        const int rootFd = openRoot(root, &why);
        if (rootFd < 0) {
            refused.append(QStringLiteral("%1 (%2)").arg(root, why));
            continue;
        }
        // mkdtemp, but relative to the root's descriptor: the folder is
        // 0700 from its first instant, under a name no one could take first.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString name = randomName();
            const QByteArray encoded = QFile::encodeName(name);
            if (::mkdirat(rootFd, encoded.constData(), 0700) != 0) {
                if (errno == EEXIST)
                    continue;
                last = QStringLiteral("cannot create a private folder in %1: %2").arg(root, systemError());
                break;
            }
            const int dirFd = ::openat(rootFd, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat st;
            // Checked by descriptor after creation: ours and closed to others.
            if (dirFd < 0 || ::fstat(dirFd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 0077)) {
                if (dirFd >= 0)
                    ::close(dirFd);
                last = QStringLiteral("cannot create a private folder in %1: it was replaced").arg(root);
                break;
            }
            std::unique_ptr<WorkFolder> folder(
                new WorkFolder(rootFd, dirFd, name, root + QLatin1Char('/') + name));
            const int marker = ::openat(dirFd, kMarkerName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            const bool marked = marker >= 0 && writeAll(marker, ownMarker());
            const int e = errno;
            if (marker >= 0)
                ::close(marker);
            if (!marked) {
                // A folder without a marker would never be swept after a crash.
                if (error)
                    *error = QStringLiteral("cannot create a private folder in %1: %2").arg(root, systemError(e));
                return nullptr;
            }
            return folder;
        }
        ::close(rootFd);
    }
    if (error) {
        *error = !last.isEmpty() ? last
                                 : QStringLiteral("no usable temporary folder (TMPDIR, XDG_RUNTIME_DIR, /tmp): %1")
                                       .arg(refused.join(QStringLiteral(", ")));
    }
    return nullptr;
}

bool WorkFolder::createFile(const QString& name, QFile* file, QString* error) const
{
    const int fd = ::openat(dirFd, QFile::encodeName(name).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = systemError();
        return false;
    }
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file->errorString();
        return false;
    }
    return true;
}

bool WorkFolder::isGone() const
{
    struct stat st;
    return ::fstat(dirFd, &st) != 0 || st.st_nlink == 0;
}

void WorkFolder::remove()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    removeLocked();
}

void WorkFolder::removeLocked()
{
    if (removed)
        return;
    removed = true;
    registry().live.remove(this);
    removeFolder(rootFd, dirFd, QFile::encodeName(folderName));
}

void removeAllWorkFolders()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // The owners keep their objects; only the folders go.
    const QList<WorkFolder*> live = r.live.values();
    for (WorkFolder* folder : live)
        folder->removeLocked();
}

int sweepAbandonedWorkFolders()
{
    int removed = 0;
    for (const QString& root : candidateRoots()) {
        QString why;
        const int rootFd = openRoot(root, &why);
        if (rootFd < 0)
            continue;
        const QStringList names = QDir(root).entryList({WorkFolder::namePattern()},
                                                       QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
        for (const QString& name : names) {
            const QByteArray encoded = QFile::encodeName(name);
            const int dirFd = ::openat(rootFd, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (dirFd < 0)
                continue;
            struct stat st;
            if (::fstat(dirFd, &st) == 0 && st.st_uid == ::geteuid() && !ownerMayRun(dirFd)) {
                removeFolder(rootFd, dirFd, encoded);
                ++removed;
            }
            ::close(dirFd);
        }
        ::close(rootFd);
    }
    return removed;
}

} // namespace lumaread
