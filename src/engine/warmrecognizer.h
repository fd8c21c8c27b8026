#pragma once

#include "engine/recognizer.h"

#include <QElapsedTimer>

namespace lumaread {

// Reads pieces with lumaread-recognizer, a helper program of ours linked
// against libtesseract that loads the languages once and then reads piece
// after piece, several side by side in worker processes forked from the
// loaded model (src/recognizer/). The helper is started on first need, kept
// for kIdleMs after its last piece, and ended (with its whole process group)
// on a failure, the time limit, a cancel, other languages or another
// parallel count, and when this object goes. A helper that dies is started
// again for the next job. When it cannot be started or cannot load the
// languages, read() says Unavailable and the caller reads with the program.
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

    RecognizerResult read(const RecognizerJob& job) override;

    // The helper's process id (also its process group); 0 when none runs.
    qint64 helperProcessId() const { return pid; }

private:
    enum class Start { Ready, Unavailable, Failed, Cancelled };
    Start ensureHelper(const RecognizerJob& job, qint64 deadlineMs, QString* error);
    void endHelper();

    QString helperPath;
    qint64 pid = 0;
    int fd = -1;
    QStringList helperLanguages;
    int helperWorkers = 0;
    QElapsedTimer idle; // since the helper's last answer
};

} // namespace lumaread
