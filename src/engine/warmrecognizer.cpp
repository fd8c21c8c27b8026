#include "engine/warmrecognizer.h"

#include "engine/childgroups.h"
#include "engine/descriptorpassing.h"
#include "engine/pictureprep.h"
#include "engine/recognizerprotocol.h"
#include "engine/tesseractrun.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>

#include <future>
#include <memory>
#include <vector>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace lumaread {

namespace {

// How often a waiting job looks at its cancel flag and the time limit, as
// the program's runs do.
constexpr int kPollMs = 20;
// The helper leaves by itself this long after we stop using it, so that it
// never leaves between our last look and a new piece.
constexpr int kHelperSlackMs = 10000;

void appendU32(QByteArray* out, quint32 value)
{
    out->append(reinterpret_cast<const char*>(&value), sizeof value);
}

quint32 u32At(const QByteArray& bytes, int at)
{
    quint32 value = 0;
    std::memcpy(&value, bytes.constData() + at, sizeof value);
    return value;
}

// One answer frame taken off the front of in, when it is all there.
struct Answer
{
    quint32 id = 0;
    quint32 status = 0;
    QByteArray payload;
};
enum class Parse { Complete, Incomplete, Bad };
Parse takeAnswer(QByteArray* in, Answer* answer)
{
    constexpr int head = 3 * int(sizeof(quint32));
    if (in->size() < head)
        return Parse::Incomplete;
    const quint32 length = u32At(*in, 8);
    if (length > recognizerprotocol::kMaxFrameBytes)
        return Parse::Bad;
    if (in->size() < head + int(length))
        return Parse::Incomplete;
    answer->id = u32At(*in, 0);
    answer->status = u32At(*in, 4);
    answer->payload = in->mid(head, int(length));
    in->remove(0, head + int(length));
    return Parse::Complete;
}

enum class Wait { Ready, Closed, Cancelled, TimedOut };

// Waits until fd can be read or written (as events asks), the job is
// cancelled or the deadline passes; looks at the flag every kPollMs.
Wait waitFor(int fd, short events, const QAtomicInt* cancelled, const QDeadlineTimer& deadline, short* revents)
{
    for (;;) {
        if (cancelled && cancelled->loadAcquire())
            return Wait::Cancelled;
        if (deadline.hasExpired())
            return Wait::TimedOut;
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, kPollMs);
        if (ready < 0 && errno != EINTR)
            return Wait::Closed;
        if (ready > 0) {
            *revents = p.revents;
            return Wait::Ready;
        }
    }
}

// Reads what fd has into in; false when the other end closed.
bool receive(int fd, QByteArray* in)
{
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            in->append(chunk, int(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// A piece's encoded picture in a file in memory (memfd), which is never
// named in any folder and goes with its last descriptor. Owned.
struct PieceFile
{
    int fd = -1;
    quint32 size = 0;

    PieceFile() = default;
    PieceFile(const PieceFile&) = delete;
    PieceFile& operator=(const PieceFile&) = delete;
    ~PieceFile() { close(); }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // Writes bytes to a new file; fd stays -1 when it cannot.
    void write(const QByteArray& bytes)
    {
        if (bytes.isEmpty() || quint32(bytes.size()) > recognizerprotocol::kMaxFrameBytes)
            return;
        const int file = ::memfd_create("lumaread-piece", MFD_CLOEXEC);
        if (file < 0)
            return;
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(file, bytes.constData() + done, size_t(bytes.size() - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                ::close(file);
                return;
            }
            done += put;
        }
        fd = file;
        size = quint32(bytes.size());
    }
};

enum class Send { Sent, Full, Closed };

// Sends the frame of piece id with its file, without waiting: Full when
// the socket has no room for it now.
Send sendPiece(int connection, quint32 id, const PieceFile& file)
{
    const quint32 head[2] = {id, file.size};
    // A frame of 8 bytes goes whole: a connection holds at most one frame
    // per worker, far from the socket's buffer. Part of one would leave
    // the stream out of step, and counts as its end.
    const ssize_t sent = descriptorpassing::sendWith(connection, head, sizeof head, file.fd, MSG_DONTWAIT);
    if (sent == ssize_t(sizeof head))
        return Send::Sent;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return Send::Full;
    return Send::Closed;
}

// Hands the helper one end of a new connection; returns our end, or -1
// when the helper no longer takes any.
int openConnection(int control)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    const char byte = 1;
    const ssize_t sent = descriptorpassing::sendWith(control, &byte, 1, pair[1], 0);
    ::close(pair[1]);
    if (sent != 1) {
        ::close(pair[0]);
        return -1;
    }
    return pair[0];
}

// Whether the helper behind control still serves: asked over a connection
// of its own, it answers at once, without a worker, unless it hangs.
constexpr int kProbeMs = 500;
bool stillServes(int connection)
{
    QByteArray ask;
    appendU32(&ask, 0);
    appendU32(&ask, 0);
    if (::send(connection, ask.constData(), size_t(ask.size()), MSG_NOSIGNAL) != ask.size())
        return false;
    const QDeadlineTimer deadline(kProbeMs);
    QByteArray in;
    Answer answer;
    for (;;) {
        short revents = 0;
        if (waitFor(connection, POLLIN, nullptr, deadline, &revents) != Wait::Ready)
            return false;
        const bool open = receive(connection, &in);
        const Parse parse = takeAnswer(&in, &answer);
        if (parse == Parse::Complete)
            return answer.id == 0 && answer.status == recognizerprotocol::Ok;
        if (!open || parse == Parse::Bad)
            return false;
    }
}

// What tells whether a language folder changed: its inode and its
// modification time (a file added, removed or renamed in it).
QString folderStamp(const QString& folder)
{
    struct stat info;
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return QStringLiteral("-");
    return QStringLiteral("%1/%2.%3")
        .arg(quint64(info.st_ino))
        .arg(qint64(info.st_mtim.tv_sec))
        .arg(qint64(info.st_mtim.tv_nsec));
}

} // namespace

// One running helper, shared by every recogniser of the process that reads
// the same languages with the same count of workers.
struct WarmHelper
{
    QString path;
    QStringList languages;
    int workers = 0;
    qint64 pid = 0; // 0 once ended
    int control = -1;
    int jobs = 0;       // connections open
    QElapsedTimer idle; // since the last job ended
};

namespace {

// Languages a helper could not load, and the folder it looked in then.
struct Refusal
{
    QString path;
    QStringList languages;
    QByteArray prefix; // TESSDATA_PREFIX as the helper saw it
    QString folder;
    QString stamp;
    QString error;
};

// Every helper of the process, under one lock: starting, connecting and
// ending happen under it; reading the pieces of a job does not.
struct Pool
{
    QMutex mutex;
    int users = 0; // WarmRecognizer objects
    std::vector<std::shared_ptr<WarmHelper>> helpers;
    std::vector<Refusal> refusals;
};

Pool& pool()
{
    static Pool thePool;
    return thePool;
}

void endHelper(WarmHelper& helper)
{
    if (helper.control >= 0) {
        ::close(helper.control);
        helper.control = -1;
    }
    if (helper.pid > 0) {
        // The group first, while the leader is not yet reaped: its number
        // cannot have gone to another group.
        childgroups::endGroup(helper.pid);
        childgroups::reap(helper.pid);
        helper.pid = 0;
    }
}

// Ends and forgets the helpers that have ended by themselves or idled too
// long, and, when keep is given, every other idle one: one waiting helper
// at most holds memory. Under the pool's lock.
void sweep(Pool& p, const WarmHelper* keep)
{
    for (auto it = p.helpers.begin(); it != p.helpers.end();) {
        WarmHelper& h = **it;
        bool ended = h.pid == 0;
        if (!ended) {
            siginfo_t info;
            info.si_pid = 0;
            ended = ::waitid(P_PID, id_t(h.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
        }
        const bool idle = h.jobs == 0;
        if (ended || (idle && h.idle.hasExpired(WarmRecognizer::kIdleMs)) || (idle && keep && &h != keep)) {
            endHelper(h);
            it = p.helpers.erase(it);
        } else {
            ++it;
        }
    }
}

const QByteArray kPrefixVariable("TESSDATA_PREFIX");

} // namespace

WarmRecognizer::WarmRecognizer(const QString& helperPath)
    : helperPath(helperPath)
{
    QMutexLocker lock(&pool().mutex);
    ++pool().users;
}

WarmRecognizer::~WarmRecognizer()
{
    Pool& p = pool();
    QMutexLocker lock(&p.mutex);
    dropExpected();
    if (--p.users > 0)
        return;
    // The last recogniser of the process: nothing will use a helper again.
    for (const std::shared_ptr<WarmHelper>& h : p.helpers)
        endHelper(*h);
    p.helpers.clear();
}

qint64 WarmRecognizer::helperProcessId() const
{
    QMutexLocker lock(&pool().mutex);
    return helper ? helper->pid : 0;
}

namespace {

enum class Start { Ready, Unavailable, Failed, Cancelled };

// Starts a helper for the job and waits until it has loaded the languages.
// Under the pool's lock.
Start startHelper(WarmHelper* h, const RecognizerJob& job, const QDeadlineTimer& deadline, QString* error,
                  QString* folder)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        *error = QStringLiteral("cannot start %1: %2").arg(h->path, QString::fromLocal8Bit(std::strerror(errno)));
        return Start::Unavailable;
    }
    const QStringList arguments{QStringLiteral("--languages"), job.languages.join(QLatin1Char('+')),
                                QStringLiteral("--workers"), QString::number(h->workers),
                                QStringLiteral("--idle-ms"), QString::number(WarmRecognizer::kIdleMs + kHelperSlackMs)};
    // One OpenMP thread per worker, as for the program's runs.
    h->pid = childgroups::startWithSocket(h->path, arguments, {QStringLiteral("OMP_THREAD_LIMIT=1")}, pair[1],
                                          error);
    ::close(pair[1]);
    if (h->pid == 0) {
        ::close(pair[0]);
        return Start::Unavailable;
    }
    h->control = pair[0];

    // The helper says whether it loaded the languages.
    QByteArray in;
    Answer hello;
    for (;;) {
        short revents = 0;
        const Wait w = waitFor(h->control, POLLIN, job.cancelled, deadline, &revents);
        if (w == Wait::Cancelled || w == Wait::TimedOut) {
            endHelper(*h);
            return w == Wait::Cancelled ? Start::Cancelled : Start::Failed;
        }
        const bool open = w == Wait::Ready && receive(h->control, &in);
        const Parse parse = takeAnswer(&in, &hello);
        if (parse == Parse::Complete)
            break;
        if (!open || parse == Parse::Bad) {
            endHelper(*h);
            *error = QStringLiteral("%1 ended before it was ready").arg(h->path);
            return Start::Unavailable;
        }
    }
    if (hello.id != 0 || hello.status != recognizerprotocol::Ok) {
        const int nul = hello.payload.indexOf('\0');
        *error = QString::fromUtf8(hello.payload.left(nul < 0 ? hello.payload.size() : nul));
        if (nul >= 0)
            *folder = QString::fromLocal8Bit(hello.payload.mid(nul + 1));
        endHelper(*h);
        return Start::Unavailable;
    }
    return Start::Ready;
}

} // namespace

// Under the pool's lock.
void WarmRecognizer::dropExpected()
{
    if (expected.fd < 0)
        return;
    ::close(expected.fd);
    expected.fd = -1;
    --expected.helper->jobs;
    expected.helper->idle.start();
    expected.helper.reset();
}

void WarmRecognizer::expect(const RecognizerJob& job, int pieces)
{
    Pool& p = pool();
    QMutexLocker lock(&p.mutex);
    dropExpected();
    if (pieces <= 0)
        return;
    // Only a helper that runs already: one that starts loads its languages
    // meanwhile anyway, and a language it lacks shows in read().
    Connection c;
    connectLocked(job, QDeadlineTimer(0), false, &c);
    if (c.fd < 0)
        return;
    // Question frame with a count: the helper forks the workers for the
    // pieces while we make them (a fork took 1 to 7 ms each, one after
    // another, before the pieces of a full-HD page were read).
    expected = c;
    QByteArray ask;
    appendU32(&ask, 0);
    appendU32(&ask, quint32(pieces));
    if (::send(c.fd, ask.constData(), size_t(ask.size()), MSG_DONTWAIT | MSG_NOSIGNAL) != ask.size())
        dropExpected();
}

RecognizerResult WarmRecognizer::connectLocked(const RecognizerJob& job, const QDeadlineTimer& deadline,
                                               bool mayStart, Connection* out)
{
    const int workers = qMax(1, job.parallel);
    Pool& p = pool();
    const QByteArray prefix = qgetenv(kPrefixVariable.constData());
    for (auto it = p.refusals.begin(); it != p.refusals.end(); ++it) {
        if (it->path != helperPath || it->languages != job.languages || it->prefix != prefix)
            continue;
        if (folderStamp(it->folder) == it->stamp)
            return {RecognizerResult::Unavailable, {}, it->error};
        p.refusals.erase(it); // the folder changed: perhaps they are there now
        break;
    }
    std::shared_ptr<WarmHelper> used;
    int fd = -1;
    // A connection the helper does not take (it has just left) costs
    // one more start.
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        used.reset();
        sweep(p, nullptr);
        for (const std::shared_ptr<WarmHelper>& h : p.helpers) {
            if (h->path == helperPath && h->languages == job.languages && h->workers == workers)
                used = h;
        }
        if (!used && !mayStart)
            return {RecognizerResult::Unavailable, {}, QString()};
        if (!used) {
            auto h = std::make_shared<WarmHelper>();
            h->path = helperPath;
            h->languages = job.languages;
            h->workers = workers;
            QString error;
            QString folder;
            switch (startHelper(h.get(), job, deadline, &error, &folder)) {
            case Start::Ready:
                break;
            case Start::Unavailable:
                if (!folder.isEmpty())
                    p.refusals.push_back({helperPath, job.languages, prefix, folder, folderStamp(folder), error});
                return {RecognizerResult::Unavailable, {}, error};
            case Start::Cancelled:
                return {RecognizerResult::Cancelled, {}, QString()};
            case Start::Failed:
                return RecognizerResult::failed(tesseractrun::timeLimitPassed(job.timeLimitMs));
            }
            h->idle.start();
            p.helpers.push_back(h);
            used = h;
            // Another layer's helper for other languages that waits idle
            // goes now rather than after its idle time.
            sweep(p, h.get());
        }
        fd = openConnection(used->control);
        if (fd < 0) {
            endHelper(*used);
            sweep(p, nullptr);
        }
    }
    if (fd < 0)
        return {RecognizerResult::Unavailable, {}, QStringLiteral("%1 takes no pieces").arg(helperPath)};
    ++used->jobs;
    out->helper = used;
    out->fd = fd;
    return {RecognizerResult::Read, {}, QString()};
}

RecognizerResult WarmRecognizer::read(const RecognizerJob& job)
{
    const QDeadlineTimer deadline(qMax(0, job.timeLimitMs));
    const int workers = qMax(1, job.parallel);

    // A helper for the job's languages, and a connection to it: the one
    // expect() opened when it is for this job and its helper still runs.
    Pool& p = pool();
    std::shared_ptr<WarmHelper> used;
    int fd = -1;
    {
        QMutexLocker lock(&p.mutex);
        // A helper that ended since expect() is ended on our side too, and
        // its connection dropped: the job starts a new one.
        sweep(p, nullptr);
        if (expected.fd >= 0 && expected.helper->pid > 0 && expected.helper->languages == job.languages
            && expected.helper->workers == workers) {
            used = expected.helper;
            fd = expected.fd;
            expected.fd = -1;
            expected.helper.reset();
        } else {
            dropExpected();
            Connection c;
            const RecognizerResult connected = connectLocked(job, deadline, true, &c);
            if (c.fd < 0)
                return connected;
            used = c.helper;
            fd = c.fd;
        }
        helper = used;
    }
    // The pieces are encoded side by side, largest first, once a helper
    // takes them (one that cannot costs no encoding): one after another (1
    // to 1.7 ms each for the dozen pieces of a full-HD page of 12 px type)
    // the last one went 17 ms after the first, and its reading ended that
    // much later.
    const QList<int> order = largestFirst(job.pieces);
    // Each piece goes to the helper as a file in memory of its own, which it
    // hands on to a worker: no copy of its bytes through two sockets.
    std::vector<PieceFile> files(size_t(order.size()));
    struct Encoders
    {
        QThreadPool pool;
        // However the job ends, pieces not yet begun are not encoded.
        ~Encoders() { pool.clear(); }
    } encoders;
    encoders.pool.setMaxThreadCount(workers);
    std::vector<std::future<void>> encoded;
    encoded.reserve(size_t(order.size()));
    for (int k = 0; k < order.size(); ++k) {
        PieceFile* file = &files[size_t(k)];
        const QImage* piece = &job.pieces.at(order.at(k));
        auto encode = std::make_shared<std::packaged_task<void()>>([file, piece] { file->write(encodePiece(*piece)); });
        encoded.push_back(encode->get_future());
        encoders.pool.start([encode] { (*encode)(); });
    }

    // Our connection ends with the job, however it ends: the helper then
    // ends whatever of ours it still reads. How the helper fares after:
    enum class After {
        Serves, // it goes on serving
        Probe,  // the time limit passed: it goes unless it still answers
                // (a hung worker of ours is ended with our connection; a
                // hung helper is ended, and what it read for others with it)
        Ends,   // it died, or said what we cannot read
    };
    auto finish = [&](After after) {
        ::close(fd);
        bool endIt = after == After::Ends;
        if (after == After::Probe) {
            int probe = -1;
            {
                QMutexLocker lock(&p.mutex);
                if (used->pid > 0)
                    probe = openConnection(used->control);
            }
            endIt = probe < 0 || !stillServes(probe);
            if (probe >= 0)
                ::close(probe);
        }
        QMutexLocker lock(&p.mutex);
        --used->jobs;
        used->idle.start();
        if (endIt)
            endHelper(*used);
    };

    const int n = job.pieces.size();
    RecognizerResult result{RecognizerResult::Read, {}, QString()};
    for (int i = 0; i < n; ++i)
        result.tsv.append(QByteArray());
    auto fail = [&finish](RecognizerResult::Kind kind, const QString& why, After after) {
        finish(after);
        return RecognizerResult{kind, {}, why};
    };

    QByteArray in;
    int next = 0;
    bool nextQueued = false; // the frame of piece next waits for room in the socket
    int outstanding = 0;
    int answered = 0;
    while (answered < n) {
        // Each recogniser of the helper gets a piece as soon as it is free:
        // one waits in the helper for every one being read.
        bool open = true;
        while (outstanding < workers && next < n) {
            if (!nextQueued) {
                encoded[size_t(next)].get();
                if (files[size_t(next)].fd < 0)
                    return fail(RecognizerResult::Failed, QStringLiteral("cannot encode the piece"), After::Serves);
                nextQueued = true;
            }
            const Send sent = sendPiece(fd, quint32(order.at(next) + 1), files[size_t(next)]);
            if (sent == Send::Full)
                break;
            if (sent == Send::Closed) {
                open = false;
                break;
            }
            files[size_t(next)].close();
            nextQueued = false;
            ++next;
            ++outstanding;
        }
        short revents = 0;
        const Wait w = open ? waitFor(fd, short(POLLIN | (nextQueued ? POLLOUT : 0)), job.cancelled, deadline, &revents)
                            : Wait::Closed;
        if (w == Wait::Cancelled)
            return fail(RecognizerResult::Cancelled, QString(), After::Serves);
        if (w == Wait::TimedOut)
            return fail(RecognizerResult::Failed, tesseractrun::timeLimitPassed(job.timeLimitMs), After::Probe);
        open = w == Wait::Ready;
        if (open && (revents & (POLLIN | POLLHUP | POLLERR)))
            open = receive(fd, &in);
        Answer answer;
        Parse parse;
        while ((parse = takeAnswer(&in, &answer)) == Parse::Complete) {
            const int i = int(answer.id) - 1;
            if (i < 0 || i >= n)
                return fail(RecognizerResult::Failed, QStringLiteral("the recogniser answered a piece it was not given"),
                            After::Ends);
            if (answer.status == recognizerprotocol::Crashed)
                return fail(RecognizerResult::Failed,
                            QStringLiteral("Tesseract crashed: %1").arg(QString::fromUtf8(answer.payload)),
                            After::Serves);
            if (answer.status != recognizerprotocol::Ok)
                return fail(RecognizerResult::Failed, QString::fromUtf8(answer.payload), After::Serves);
            result.tsv[i] = answer.payload;
            --outstanding;
            ++answered;
        }
        if (parse == Parse::Bad)
            return fail(RecognizerResult::Failed, QStringLiteral("the recogniser's answer could not be read"), After::Ends);
        if (!open && answered < n)
            return fail(RecognizerResult::Failed, QStringLiteral("Tesseract crashed: the recogniser ended"), After::Ends);
    }
    finish(After::Serves);
    return result;
}

} // namespace lumaread
