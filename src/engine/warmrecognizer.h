#pragma once

#include "engine/recognizer.h"

#include <QDeadlineTimer>

#include <memory>

namespace lumaread {

struct WarmHelper;

// Reads pieces with lumaread-recognizer, a helper program of ours linked
// against libtesseract that loads the languages once and then reads piece
// after piece, several side by side in worker processes forked from the
// loaded model (src/recognizer/). One helper serves the whole process: the
// recognisers of every layer (each engine has one) share it, each
// recognition over a connection of its own, so that two layers load the
// model once. The helper is started on first need, kept for kIdleMs after
// the last piece of any layer, and ended (with its whole process group)
// when it hangs (it does not answer when a recognition's time limit has
// passed) or gives an answer that cannot be read, when a recognition needs
// other languages and it waits idle, and when the last recogniser goes. A
// cancel, the time limit, or a piece that failed, crashed or hung its
// worker, ends only the pieces of its own recognition. A helper that dies is started again
// for the next job. When it cannot be started or cannot load the
// languages, read() says Unavailable and the caller reads with the
// program; languages it could not load are remembered until the language
// folder changes, so that the next recognition does not start it again.
class WarmRecognizer : public Recognizer
{
public:
    // Measured (bench_warm): a cold start costs 0.1-0.2 s (start and model
    // load) on top of a warm reading; a user stepping through pictures looks
    // at each for seconds, and a waiting helper holds about 40 MB (RSS; its
    // workers leave two seconds after their last piece). A minute keeps
    // browsing warm and gives the memory back soon after.
    static constexpr int kIdleMs = 60000;

    explicit WarmRecognizer(const QString& helperPath);
    ~WarmRecognizer() override;
    WarmRecognizer(const WarmRecognizer&) = delete;
    WarmRecognizer& operator=(const WarmRecognizer&) = delete;

    // Opens the job's connection to a helper that runs already, and has it
    // fork the workers for the pieces meanwhile; read() then takes it.
    void expect(const RecognizerJob& job, int pieces) override;
    RecognizerResult read(const RecognizerJob& job) override;

    // The process id (also the process group) of the helper this
    // recogniser's last job used, while it runs; 0 when none runs.
    qint64 helperProcessId() const;

private:
    struct Connection
    {
        std::shared_ptr<WarmHelper> helper;
        int fd = -1;
    };
    // A helper for the job's languages (started when mayStart and none
    // runs) and a connection to it in *out; otherwise why not. Under the
    // pool's lock.
    RecognizerResult connectLocked(const RecognizerJob& job, const QDeadlineTimer& deadline, bool mayStart,
                                   Connection* out);
    void dropExpected();

    QString helperPath;
    std::shared_ptr<WarmHelper> helper; // the last job's
    // The connection expect() opened, to a helper for its job's languages
    // and workers; under the pool's lock.
    Connection expected;
};

} // namespace lumaread
