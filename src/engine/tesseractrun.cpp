#include "engine/tesseractrun.h"

#include "engine/childgroups.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace lumaread {

namespace tesseractrun {

namespace {

// How often running children are checked for cancellation and the time
// limit: closing the host never waits noticeably for it, and it costs
// nothing.
constexpr int kPollMs = 20;
// Of a child's error output only the end is kept: enough for its messages,
// bounded whatever it writes.
constexpr int kErrorTailBytes = 16384;
// How long a keeper told to end its run may take before it is killed
// itself; it needs a few milliseconds.
constexpr int kKeeperGraceMs = 3000;

class ChildProcess : public QProcess
{
public:
    explicit ChildProcess(int folderFd)
        : workFolderFd(folderFd)
        , parentPid(childgroups::currentProcess())
    {
#if defined(Q_OS_UNIX) && QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        // Qt 6 replaced the virtual set-up hook by a modifier function, and
        // runs it with vfork semantics (the parent waits until the child
        // execs, sharing its memory): no keeper can stay behind there, so
        // the child is only put in its folder and a group of its own, and
        // the keeper is a program of its own (see childgroups::keptStart).
        setChildProcessModifier([this] { childgroups::prepareChildIn(workFolderFd, leader, parentPid); });
#endif
    }

    // Starts program with arguments as childgroups says, led by a keeper
    // where there is one.
    void setRun(const QString& program, const QStringList& arguments)
    {
        const childgroups::Start how = childgroups::keptStart(program, arguments);
        leader = how.leader;
        setProgram(how.program);
        setArguments(how.arguments);
    }

    // Starts the child and notes its keeper as running, in one step against
    // the end of the process: a child either is started before the keepers
    // are told to end at exit, and ended with them, or not at all. False
    // when the process is ending.
    bool startAndNoteKeeper()
    {
        return childgroups::startNoted(
            [this] {
                start(QIODevice::ReadOnly);
                keeper = processId();
                return keeper;
            },
            leader);
    }

    // Ends the child and everything it started.
    void endRun()
    {
        childgroups::endGroup(keeper, state() == QProcess::NotRunning);
        if (state() != QProcess::NotRunning && !waitForFinished(kKeeperGraceMs)) {
            kill();
            waitForFinished(-1);
        }
    }

    void keepErrorOutput()
    {
        errorTail += readAllStandardError();
        if (errorTail.size() > kErrorTailBytes)
            errorTail = errorTail.right(kErrorTailBytes);
    }

    // The standard output read since the last call.
    QByteArray takeOutput() { return readAllStandardOutput(); }

    const int workFolderFd;
    const qint64 parentPid;
    childgroups::Leader leader = childgroups::Plain;
    qint64 keeper = 0;
    QByteArray errorTail;
    QByteArray output;
    bool ended = false;

protected:
#if defined(Q_OS_UNIX) && QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    void setupChildProcess() override { childgroups::prepareKeptChild(workFolderFd, parentPid); }
#endif
};

bool isRoutineNote(const QString& line)
{
    static const QRegularExpression routine(QStringLiteral(
        "^(Estimating resolution as|Warning[.:]? Invalid resolution|Detected \\d+ diacritics|"
        "Please make sure the TESSDATA_PREFIX|Empty page|WARNING: Found no blocks)"));
    return routine.match(line).hasMatch();
}

QStringList meaningfulLines(const QByteArray& errorOutput)
{
    QStringList lines;
    const QList<QByteArray> raw = errorOutput.split('\n');
    for (const QByteArray& r : raw) {
        const QString line = QString::fromLocal8Bit(r).trimmed();
        if (!line.isEmpty() && !isRoutineNote(line))
            lines.append(line);
    }
    return lines;
}

} // namespace

QString timeLimitPassed(int timeLimitMs)
{
    return QStringLiteral("Tesseract did not finish within %1 s").arg(timeLimitMs / 1000.0);
}

QStringList arguments(const QString& imageName, const QStringList& languages)
{
    return {imageName,
            QStringLiteral("stdout"),
            QStringLiteral("-l"),
            languages.join(QLatin1Char('+')),
            QStringLiteral("--psm"),
            QStringLiteral("3"),
            QStringLiteral("-c"),
            QStringLiteral("preserve_interword_spaces=1"),
            QStringLiteral("tsv")};
}

bool reportsMissingLanguage(const QByteArray& errorOutput)
{
    return errorOutput.contains("Failed loading language");
}

QString tellingErrorLine(const QByteArray& errorOutput)
{
    const QStringList lines = meaningfulLines(errorOutput);
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("Failed loading language")))
            return line;
    }
    static const QRegularExpression error(QStringLiteral("^(error|could not|cannot|failed)"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (const QString& line : lines) {
        if (error.match(line).hasMatch())
            return line;
    }
    return lines.isEmpty() ? QString() : lines.last();
}

QList<Outcome> runAll(const QString& program, const QList<QStringList>& argumentLists,
                      int workFolderFd, int maxParallel, const Limits& limits,
                      const QAtomicInt* cancelled)
{
    const int n = argumentLists.size();
    QList<Outcome> outcomes;
    outcomes.reserve(n);
    for (int i = 0; i < n; ++i)
        outcomes.append(Outcome());
    if (n == 0)
        return outcomes;
    maxParallel = qMax(1, maxParallel);

    // One OpenMP thread per child: Tesseract's threads buy no time on one
    // picture and take every core from the host; the output is the same.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));

    std::vector<std::unique_ptr<ChildProcess>> children(n);
    const QDeadlineTimer deadline(qMax(0, limits.timeLimitMs));
    QEventLoop loop;
    int next = 0;
    int running = 0;
    bool stopping = false;
    qint64 outputBytes = 0;

    auto stopAll = [&](Outcome::Status why) {
        stopping = true;
        for (int i = 0; i < n; ++i) {
            ChildProcess* child = children[size_t(i)].get();
            if (child && !child->ended) {
                child->ended = true;
                child->endRun();
                child->keepErrorOutput();
                outcomes[i].status = why;
                --running;
            }
        }
        loop.quit();
    };

    // What a child wrote, counted against the budget of all children.
    auto keepOutput = [&](int i) {
        ChildProcess* child = children[size_t(i)].get();
        const QByteArray chunk = child->takeOutput();
        if (chunk.isEmpty() || stopping)
            return;
        outputBytes += chunk.size();
        if (limits.maxOutputBytes > 0 && outputBytes > limits.maxOutputBytes) {
            stopAll(Outcome::OutputTooLarge);
            return;
        }
        child->output += chunk;
    };

    auto finish = [&](int i) {
        ChildProcess* child = children[size_t(i)].get();
        if (child->ended)
            return;
        keepOutput(i);
        if (child->ended)
            return; // over the budget
        child->ended = true;
        --running;
        child->keepErrorOutput();
        child->endRun();
        Outcome& o = outcomes[i];
        if (child->exitStatus() == QProcess::CrashExit) {
            o.status = Outcome::Crashed;
        } else {
            o.status = Outcome::Finished;
            o.exitCode = child->exitCode();
        }
        if (!o.succeeded() && !stopping)
            stopAll(Outcome::NotRun);
    };

    std::function<void()> startMore;
    startMore = [&]() {
        while (!stopping && running < maxParallel && next < n) {
            const int i = next++;
            auto child = std::make_unique<ChildProcess>(workFolderFd);
            child->setRun(program, argumentLists.at(i));
            child->setProcessEnvironment(environment);
            child->setStandardInputFile(QProcess::nullDevice());
            ChildProcess* raw = child.get();
            QObject::connect(raw, &QProcess::readyReadStandardError, raw,
                             [raw] { raw->keepErrorOutput(); });
            QObject::connect(raw, &QProcess::readyReadStandardOutput, &loop, [&keepOutput, i] { keepOutput(i); });
            QObject::connect(raw, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                             [&finish, &startMore, &running, &next, &loop, n, i] {
                                 finish(i);
                                 startMore();
                                 if (running == 0 && next >= n)
                                     loop.quit();
                             });
            children[size_t(i)] = std::move(child);
            if (!raw->startAndNoteKeeper()) {
                raw->ended = true;
                outcomes[i].status = Outcome::Cancelled;
                stopAll(Outcome::Cancelled);
                return;
            }
            if (!raw->waitForStarted(-1)) {
                raw->ended = true;
                raw->endRun();
                outcomes[i].status = Outcome::FailedToStart;
                outcomes[i].errorLine = QStringLiteral("cannot start %1: %2").arg(program, raw->errorString());
                stopAll(Outcome::NotRun);
                return;
            }
            ++running;
        }
    };

    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cancelled && cancelled->loadAcquire())
            stopAll(Outcome::Cancelled);
        else if (deadline.hasExpired())
            stopAll(Outcome::TimedOut);
    });

    startMore();
    if (!stopping && running > 0) {
        poll.start();
        loop.exec();
    }
    poll.stop();
    // Whatever is still running when the loop ends (it never should be) goes too.
    for (auto& child : children) {
        if (child && !child->ended) {
            child->ended = true;
            child->endRun();
        }
    }

    for (int i = 0; i < n; ++i) {
        Outcome& o = outcomes[i];
        ChildProcess* child = children[size_t(i)].get();
        const QByteArray errors = child ? child->errorTail : QByteArray();
        if (child && o.status == Outcome::Finished)
            o.output = std::move(child->output);
        if (o.errorLine.isEmpty())
            o.errorLine = tellingErrorLine(errors);
        switch (o.status) {
        case Outcome::Finished:
            if (o.exitCode != 0 && o.errorLine.isEmpty())
                o.errorLine = QStringLiteral("Tesseract exited with code %1").arg(o.exitCode);
            // Tesseract goes on without a language it cannot load: the run
            // did not read the picture as asked.
            if (o.exitCode == 0 && reportsMissingLanguage(errors)) {
                o.exitCode = 1;
                o.errorLine = tellingErrorLine(errors);
            }
            break;
        case Outcome::Crashed:
            o.errorLine = o.errorLine.isEmpty() ? QStringLiteral("Tesseract crashed")
                                                : QStringLiteral("Tesseract crashed: %1").arg(o.errorLine);
            break;
        case Outcome::TimedOut:
            o.errorLine = timeLimitPassed(limits.timeLimitMs);
            break;
        case Outcome::OutputTooLarge:
            o.errorLine = QStringLiteral("Tesseract's results are larger than %1 MB together; not read")
                              .arg(limits.maxOutputBytes / (1024.0 * 1024.0));
            break;
        default:
            break;
        }
    }
    return outcomes;
}

} // namespace tesseractrun

} // namespace lumaread
