// lumaread-recognizer: reads pieces of pictures with Tesseract, keeping the
// languages loaded between pieces (see README.md beside this file).
//
//   lumaread-recognizer --languages eng+deu --workers N --idle-ms MS
//
// Tesseract is set up exactly as the module runs the tesseract program
// (page segmentation 3, preserve_interword_spaces=1, the "tsv" config), so
// that a piece gives the same TSV either way.
#include "engine/descriptorpassing.h"
#include "engine/recognizerprotocol.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace descriptorpassing = lumaread::descriptorpassing;
namespace recognizerprotocol = lumaread::recognizerprotocol;

namespace {

using recognizerprotocol::Status;

// How long workers wait for another piece before they leave: the pieces of
// one picture come within milliseconds of each other, and a worker is
// forked again in about a millisecond.
constexpr int kWorkerIdleMs = 2000;

bool readFull(int fd, void* data, size_t size)
{
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, p, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        size -= size_t(got);
    }
    return true;
}

bool writeFull(int fd, const void* data, size_t size)
{
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, p, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        size -= size_t(put);
    }
    return true;
}

bool writeAnswer(int fd, std::uint32_t id, Status status, const char* data, size_t size)
{
    const std::uint32_t head[3] = {id, status, std::uint32_t(size)};
    return writeFull(fd, head, sizeof head) && writeFull(fd, data, size);
}

bool writeAnswer(int fd, std::uint32_t id, Status status, const std::string& text)
{
    return writeAnswer(fd, id, status, text.data(), text.size());
}

// A piece frame: its id, and the file that holds its picture (-1 for a
// question frame), owned.
struct Piece
{
    std::uint32_t id = 0;
    std::uint32_t length = 0;
    int file = -1;

    Piece() = default;
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;
    Piece(Piece&& other) noexcept { *this = std::move(other); }
    Piece& operator=(Piece&& other) noexcept
    {
        if (this != &other) {
            closeFile();
            id = other.id;
            length = other.length;
            file = other.file;
            other.file = -1;
        }
        return *this;
    }
    ~Piece() { closeFile(); }
    void closeFile()
    {
        if (file >= 0)
            ::close(file);
        file = -1;
    }
};

// Reads one piece frame and the file it carries; false at the end of the
// input or on a bad frame: a piece without its file, or a file with a
// question.
bool readPiece(int fd, Piece* piece)
{
    std::uint32_t head[2];
    piece->closeFile();
    bool truncated = false;
    const ssize_t got = descriptorpassing::receiveWith(fd, head, sizeof head, &piece->file, &truncated);
    if (got <= 0)
        return false;
    // The rest of a head that came in parts.
    if (size_t(got) < sizeof head && !readFull(fd, reinterpret_cast<char*>(head) + got, sizeof head - size_t(got)))
        return false;
    piece->id = head[0];
    piece->length = head[1];
    if (truncated || piece->length > recognizerprotocol::kMaxFrameBytes)
        return false;
    return piece->id == 0 ? piece->file < 0 : piece->file >= 0;
}

// Sends a piece frame with its file; false when the other end is gone.
bool sendPiece(int fd, const Piece& piece)
{
    const std::uint32_t head[2] = {piece.id, piece.length};
    return descriptorpassing::sendWith(fd, head, sizeof head, piece.file, 0) == ssize_t(sizeof head);
}

// The picture file's bytes; empty when it holds fewer than the frame said.
std::vector<unsigned char> pieceBytes(const Piece& piece)
{
    std::vector<unsigned char> bytes(piece.length);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(piece.file, bytes.data() + done, bytes.size() - done, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        done += size_t(got);
    }
    return bytes;
}

// A worker: reads pieces from fd and answers each with its TSV, until fd
// closes. Runs in a process forked from the loaded model.
[[noreturn]] void serve(tesseract::TessBaseAPI& api, int fd)
{
    Piece piece;
    while (readPiece(fd, &piece)) {
        Pix* pix = nullptr;
        {
            // The file's bytes are not needed once Tesseract has its
            // picture: a worker holds one copy of the piece, not two.
            const std::vector<unsigned char> bytes = pieceBytes(piece);
            piece.closeFile();
            if (!bytes.empty())
                pix = pixReadMem(bytes.data(), bytes.size());
        }
        if (!pix) {
            if (!writeAnswer(fd, piece.id, recognizerprotocol::Failed, std::string("cannot read the picture")))
                break;
            continue;
        }
        // The page as the program reads a one-page file.
        const bool read = api.ProcessPage(pix, 0, "piece", nullptr, 0, nullptr);
        std::unique_ptr<char[]> tsv(read ? api.GetTSVText(0) : nullptr);
        pixDestroy(&pix);
        // The answer goes before the clean-up below: after it, the last
        // text of a full-HD page reached the module 6 to 11 ms after
        // Tesseract had it, now 2.
        bool sent;
        if (tsv) {
            static const char header[] =
                "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n";
            std::string text(header);
            text += tsv.get();
            tsv.reset();
            sent = writeAnswer(fd, piece.id, recognizerprotocol::Ok, text);
        } else {
            sent = writeAnswer(fd, piece.id, recognizerprotocol::Failed, std::string("Tesseract could not read the piece"));
        }
        // Nothing of this piece carries over to the next: each is read as a
        // program run that has just loaded the model reads it.
        api.Clear();
        api.ClearAdaptiveClassifier();
        // A piece's working memory (tens of MB for a large one) goes back
        // to the system instead of staying with a worker that waits.
        malloc_trim(0);
        if (!sent)
            break;
    }
    ::_exit(0);
}

struct Worker
{
    pid_t pid = -1;
    int fd = -1;
    int client = -1;            // the connection whose piece it reads; -1 when free
    std::uint32_t busyWith = 0; // that piece's id
};

// A piece that waits for a free worker, with the connection it came over.
struct Waiting
{
    int client = -1;
    Piece piece;
};

// Forks a worker from the loaded model; false when it cannot. The worker
// keeps none of our descriptors but its own socket.
bool forkWorker(tesseract::TessBaseAPI& api, std::vector<Worker>& workers, const std::vector<int>& clients,
                const std::deque<Waiting>& waiting)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return false;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(0);
        // The worker talks to its parent alone.
        ::close(pair[0]);
        ::close(0);
        ::close(1);
        for (const Worker& w : workers)
            ::close(w.fd);
        for (const int c : clients)
            ::close(c);
        for (const Waiting& next : waiting)
            ::close(next.piece.file);
        serve(api, pair[1]);
    }
    ::close(pair[1]);
    workers.push_back({pid, pair[0], -1, 0});
    return true;
}

void endWorker(Worker& w)
{
    ::kill(w.pid, SIGKILL);
    ::close(w.fd);
    ::waitpid(w.pid, nullptr, 0);
    w.fd = -1;
}

void endWorkers(std::vector<Worker>& workers)
{
    for (Worker& w : workers)
        endWorker(w);
    workers.clear();
}

// Takes the connection the module sent over the control socket (one byte
// that carries the descriptor). -1 when the message held none; *closed
// when the control socket has closed: the module is gone.
int receiveConnection(int control, bool* closed)
{
    char byte = 0;
    int fd = -1;
    bool truncated = false;
    if (descriptorpassing::receiveWith(control, &byte, 1, &fd, &truncated) <= 0) {
        *closed = true;
        return -1;
    }
    return fd;
}

std::string argument(int argc, char** argv, const char* name, const char* fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    }
    return fallback;
}

std::vector<std::string> splitLanguages(const std::string& languages)
{
    std::vector<std::string> codes;
    size_t start = 0;
    while (start <= languages.size()) {
        const size_t end = languages.find('+', start);
        const std::string code = languages.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!code.empty())
            codes.push_back(code);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return codes;
}

// The answer to a start whose languages could not be loaded: the reason,
// and the folder Tesseract looked in, so that the module can tell when
// that folder changes.
void refuse(int fd, tesseract::TessBaseAPI& api, const std::string& why)
{
    const char* folder = api.GetDatapath();
    std::string payload = why;
    payload += '\0';
    payload += folder ? folder : "";
    writeAnswer(fd, 0, recognizerprotocol::Failed, payload);
}

} // namespace

int main(int argc, char** argv)
{
    // The module closing its end must not kill us mid-write; we see it as an
    // error instead.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string languages = argument(argc, argv, "--languages", "eng");
    const int maxWorkers = std::max(1, std::atoi(argument(argc, argv, "--workers", "1").c_str()));
    const int idleMs = std::max(1, std::atoi(argument(argc, argv, "--idle-ms", "60000").c_str()));
    constexpr int in = 0;
    constexpr int out = 1;

    tesseract::TessBaseAPI api;
    // As the program's "-c preserve_interword_spaces=1" and its "tsv" config.
    std::vector<std::string> names{"preserve_interword_spaces"};
    std::vector<std::string> values{"1"};
    char tsvConfig[] = "tsv";
    char* configs[] = {tsvConfig};
    if (api.Init(nullptr, languages.c_str(), tesseract::OEM_DEFAULT, configs, 1, &names, &values, false) != 0) {
        refuse(out, api, "Failed loading language '" + languages + "'");
        return 1;
    }
    // Tesseract goes on without a language it cannot load; the module does
    // not, so a missing one is a failure here too.
    std::vector<std::string> loaded;
    api.GetLoadedLanguagesAsVector(&loaded);
    for (const std::string& code : splitLanguages(languages)) {
        bool found = false;
        for (const std::string& l : loaded)
            found = found || l == code;
        if (!found) {
            refuse(out, api, "Failed loading language '" + code + "'");
            return 1;
        }
    }
    api.SetPageSegMode(tesseract::PSM_AUTO);
    if (!writeAnswer(out, 0, recognizerprotocol::Ok, std::string()))
        return 1;

    std::vector<Worker> workers;
    std::vector<int> clients;
    std::deque<Waiting> waiting;
    // Workers to fork before any piece needs them: a connection said how
    // many pieces are coming, while the module still makes them. One is
    // forked per turn of the loop, so that a piece that comes meanwhile is
    // handed out at once.
    int spares = 0;
    // A connection that closed (its recognition ended, was cancelled or
    // failed): its waiting pieces are dropped and the workers reading its
    // pieces are ended, so that it costs nothing more; the other
    // connections go on.
    auto endClient = [&](int fd) {
        for (auto it = waiting.begin(); it != waiting.end();)
            it = it->client == fd ? waiting.erase(it) : it + 1;
        for (Worker& w : workers) {
            if (w.fd >= 0 && w.client == fd)
                endWorker(w);
        }
        ::close(fd);
        clients.erase(std::remove(clients.begin(), clients.end(), fd), clients.end());
        if (clients.empty())
            spares = 0; // nobody is left to send the pieces
    };
    // Of count pieces to come, those no free worker waits for, up to the limit.
    auto freeForks = [&workers, maxWorkers](int count) {
        int free = 0;
        for (const Worker& w : workers)
            free += w.client < 0 ? 1 : 0;
        return std::max(0, std::min(count - free, maxWorkers - int(workers.size())));
    };
    auto dropEnded = [&workers] {
        workers.erase(std::remove_if(workers.begin(), workers.end(), [](const Worker& w) { return w.fd < 0; }),
                      workers.end());
    };
    for (;;) {
        // Hand waiting pieces to free workers, forking more up to the limit.
        while (!waiting.empty()) {
            Worker* free = nullptr;
            for (Worker& w : workers) {
                if (w.client < 0) {
                    free = &w;
                    break;
                }
            }
            if (!free && int(workers.size()) < maxWorkers && forkWorker(api, workers, clients, waiting)) {
                free = &workers.back();
                spares = std::max(0, spares - 1);
            }
            if (!free)
                break;
            const Waiting next = std::move(waiting.front());
            waiting.pop_front();
            free->client = next.client;
            free->busyWith = next.piece.id;
            // The worker gets the piece's file, not its bytes: a frame of a
            // few bytes that it takes at once, however busy the cores are
            // (copying a piece through two sockets took 2 to 8 ms each
            // while the workers before it read theirs).
            if (!sendPiece(free->fd, next.piece))
                break; // the worker died: its end of the socket tells below, and answers the piece
        }

        if (waiting.empty() && spares > 0) {
            if (int(workers.size()) < maxWorkers && forkWorker(api, workers, clients, waiting))
                --spares;
            else
                spares = 0;
        }

        bool busy = !waiting.empty();
        std::vector<pollfd> fds{{in, POLLIN, 0}};
        for (const int c : clients)
            fds.push_back({c, POLLIN, 0});
        for (const Worker& w : workers) {
            fds.push_back({w.fd, POLLIN, 0});
            busy = busy || w.client >= 0;
        }
        // Workers cost memory while they wait and a fork to make again:
        // they go soon after the last piece, the loaded model only after
        // the idle time with no connection open.
        const int ready = ::poll(fds.data(), fds.size(),
                                 spares > 0 ? 0 : busy ? -1 : workers.empty() ? idleMs : kWorkerIdleMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0 && spares > 0)
            continue; // nothing came: the next spare
        if (ready == 0) {
            if (!workers.empty())
                endWorkers(workers);
            else if (clients.empty())
                break; // idle for long enough
            continue;
        }
        if (fds[0].revents) {
            bool closed = false;
            const int fd = receiveConnection(in, &closed);
            if (closed)
                break; // the module is gone
            if (fd >= 0)
                clients.push_back(fd);
        }
        std::vector<int> closedClients;
        const size_t clientCount = fds.size() - 1 - workers.size();
        for (size_t i = 0; i < workers.size(); ++i) {
            if (!fds[1 + clientCount + i].revents)
                continue;
            Worker& w = workers[i];
            std::uint32_t head[3];
            std::vector<char> payload;
            bool ok = readFull(w.fd, head, sizeof head) && head[2] <= recognizerprotocol::kMaxFrameBytes;
            if (ok) {
                payload.resize(head[2]);
                ok = readFull(w.fd, payload.data(), payload.size());
            }
            if (ok) {
                const int client = w.client;
                w.client = -1;
                w.busyWith = 0;
                if (client >= 0 && !writeAnswer(client, head[0], Status(head[1]), payload.data(), payload.size()))
                    closedClients.push_back(client);
                continue;
            }
            // The worker died: its piece is answered, and a new worker
            // takes the next one.
            int status = 0;
            ::close(w.fd);
            ::waitpid(w.pid, &status, 0);
            w.fd = -1;
            if (w.client >= 0) {
                const std::string how = WIFSIGNALED(status)
                                            ? std::string("killed by signal ") + std::to_string(WTERMSIG(status))
                                            : std::string("exited with code ") + std::to_string(WEXITSTATUS(status));
                if (!writeAnswer(w.client, w.busyWith, recognizerprotocol::Crashed, how))
                    closedClients.push_back(w.client);
            }
        }
        dropEnded();
        for (size_t i = 0; i < clientCount; ++i) {
            const pollfd& p = fds[1 + i];
            if (!p.revents)
                continue;
            Piece piece;
            if (!(p.revents & POLLIN) || !readPiece(p.fd, &piece))
                closedClients.push_back(p.fd); // its end, or a frame we cannot read
            else if (piece.id == 0 && piece.length > 0)
                spares = std::max(spares, freeForks(int(piece.length))); // pieces to come: fork their workers now
            else if (piece.id == 0 && !writeAnswer(p.fd, 0, recognizerprotocol::Ok, std::string()))
                closedClients.push_back(p.fd); // asked whether we still serve; we do
            else if (piece.id != 0)
                waiting.push_back({p.fd, std::move(piece)});
        }
        std::sort(closedClients.begin(), closedClients.end());
        closedClients.erase(std::unique(closedClients.begin(), closedClients.end()), closedClients.end());
        for (const int fd : closedClients)
            endClient(fd);
        dropEnded();
    }
    endWorkers(workers);
    for (const int c : clients)
        ::close(c);
    return 0;
}
