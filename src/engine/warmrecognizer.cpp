#include "engine/warmrecognizer.h"

#include "engine/childgroups.h"
#include "engine/pictureprep.h"
#include "engine/recognizerprotocol.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/socket.h>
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

} // namespace

WarmRecognizer::WarmRecognizer(const QString& helperPath)
    : helperPath(helperPath)
{
}

WarmRecognizer::~WarmRecognizer()
{
    endHelper();
}

void WarmRecognizer::endHelper()
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (pid > 0) {
        // The group first, while the leader is not yet reaped: its number
        // cannot have gone to another group.
        childgroups::endGroup(pid);
        childgroups::reap(pid);
        pid = 0;
    }
}

WarmRecognizer::Start WarmRecognizer::ensureHelper(const RecognizerJob& job, qint64 deadlineMs, QString* error)
{
    if (pid > 0) {
        siginfo_t info;
        info.si_pid = 0;
        const bool ended = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
        if (ended || helperLanguages != job.languages || helperWorkers != job.parallel
            || idle.hasExpired(kIdleMs))
            endHelper();
    }
    if (pid > 0)
        return Start::Ready;

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        *error = QStringLiteral("cannot start %1: %2").arg(helperPath, QString::fromLocal8Bit(std::strerror(errno)));
        return Start::Unavailable;
    }
    const QStringList arguments{QStringLiteral("--languages"), job.languages.join(QLatin1Char('+')),
                                QStringLiteral("--workers"), QString::number(job.parallel),
                                QStringLiteral("--idle-ms"), QString::number(kIdleMs + kHelperSlackMs)};
    // One OpenMP thread per worker, as for the program's runs.
    pid = childgroups::startWithSocket(helperPath, arguments, {QStringLiteral("OMP_THREAD_LIMIT=1")}, pair[1],
                                       error);
    ::close(pair[1]);
    if (pid == 0) {
        ::close(pair[0]);
        return Start::Unavailable;
    }
    fd = pair[0];
    helperLanguages = job.languages;
    helperWorkers = job.parallel;

    // The helper says whether it loaded the languages.
    const QDeadlineTimer deadline(deadlineMs);
    QByteArray in;
    Answer hello;
    for (;;) {
        short revents = 0;
        const Wait w = waitFor(fd, POLLIN, job.cancelled, deadline, &revents);
        if (w == Wait::Cancelled || w == Wait::TimedOut) {
            endHelper();
            return w == Wait::Cancelled ? Start::Cancelled : Start::Failed;
        }
        const bool open = w == Wait::Ready && receive(fd, &in);
        const Parse parse = takeAnswer(&in, &hello);
        if (parse == Parse::Complete)
            break;
        if (!open || parse == Parse::Bad) {
            endHelper();
            *error = QStringLiteral("%1 ended before it was ready").arg(helperPath);
            return Start::Unavailable;
        }
    }
    if (hello.id != 0 || hello.status != recognizerprotocol::Ok) {
        *error = QString::fromUtf8(hello.payload);
        endHelper();
        return Start::Unavailable;
    }
    idle.start();
    return Start::Ready;
}

RecognizerResult WarmRecognizer::read(const RecognizerJob& job)
{
    const QDeadlineTimer deadline(qMax(0, job.timeLimitMs));
    const QString timedOut = QStringLiteral("Tesseract did not finish within %1 s").arg(job.timeLimitMs / 1000.0);
    QString error;
    switch (ensureHelper(job, deadline.remainingTime(), &error)) {
    case Start::Ready:
        break;
    case Start::Unavailable:
        return {RecognizerResult::Unavailable, {}, error};
    case Start::Cancelled:
        return {RecognizerResult::Cancelled, {}, QString()};
    case Start::Failed:
        return RecognizerResult::failed(timedOut);
    }

    const int n = job.pieces.size();
    RecognizerResult result{RecognizerResult::Read, {}, QString()};
    for (int i = 0; i < n; ++i)
        result.tsv.append(QByteArray());
    const QList<int> order = largestFirst(job.pieces);
    auto fail = [this](RecognizerResult::Kind kind, const QString& why) {
        endHelper();
        return RecognizerResult{kind, {}, why};
    };

    QByteArray out; // frames not yet sent, from outSent on
    int outSent = 0;
    QByteArray in;
    int next = 0;
    int outstanding = 0;
    int answered = 0;
    while (answered < n) {
        // Each recogniser of the helper gets a piece as soon as it is free:
        // one waits in the helper for every one being read.
        while (outstanding < qMax(1, job.parallel) && next < n) {
            const int i = order.at(next++);
            const QByteArray picture = encodePiece(job.pieces.at(i));
            if (picture.isEmpty())
                return fail(RecognizerResult::Failed, QStringLiteral("cannot encode the piece"));
            out.remove(0, outSent);
            outSent = 0;
            appendU32(&out, quint32(i + 1));
            appendU32(&out, quint32(picture.size()));
            out.append(picture);
            ++outstanding;
        }
        short revents = 0;
        const bool sending = outSent < out.size();
        const Wait w = waitFor(fd, short(POLLIN | (sending ? POLLOUT : 0)), job.cancelled, deadline, &revents);
        if (w == Wait::Cancelled)
            return fail(RecognizerResult::Cancelled, QString());
        if (w == Wait::TimedOut)
            return fail(RecognizerResult::Failed, timedOut);
        bool open = w == Wait::Ready;
        if (open && (revents & POLLOUT) && sending) {
            const ssize_t put = ::send(fd, out.constData() + outSent, size_t(out.size() - outSent),
                                       MSG_DONTWAIT | MSG_NOSIGNAL);
            if (put > 0)
                outSent += int(put);
            else if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                open = false;
        }
        if (open && (revents & (POLLIN | POLLHUP | POLLERR)))
            open = receive(fd, &in);
        Answer answer;
        Parse parse;
        while ((parse = takeAnswer(&in, &answer)) == Parse::Complete) {
            const int i = int(answer.id) - 1;
            if (i < 0 || i >= n)
                return fail(RecognizerResult::Failed, QStringLiteral("the recogniser answered a piece it was not given"));
            if (answer.status == recognizerprotocol::Crashed)
                return fail(RecognizerResult::Failed,
                            QStringLiteral("Tesseract crashed: %1").arg(QString::fromUtf8(answer.payload)));
            if (answer.status != recognizerprotocol::Ok)
                return fail(RecognizerResult::Failed, QString::fromUtf8(answer.payload));
            result.tsv[i] = answer.payload;
            --outstanding;
            ++answered;
        }
        if (parse == Parse::Bad)
            return fail(RecognizerResult::Failed, QStringLiteral("the recogniser's answer could not be read"));
        if (!open && answered < n)
            return fail(RecognizerResult::Failed, QStringLiteral("Tesseract crashed: the recogniser ended"));
    }
    idle.start();
    return result;
}

} // namespace lumaread
