#include "benchsupport.h"

#include "common/testsupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QLibrary>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace bench {

namespace {

void setDefault(const char* name, const QByteArray& value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}

const QStringList& vocabulary()
{
    // Plain English words: Tesseract's English model reads them reliably,
    // so every run recognises the same text.
    static const QStringList words = QStringLiteral(
        "the quick brown fox jumps over lazy dog while morning light falls across quiet "
        "river banks and small boats drift slowly past old stone houses where people "
        "gather each day to trade fresh bread cheese fruit and warm coffee under tall "
        "trees whose leaves turn golden every autumn season children play near water "
        "market report shows steady growth in local business with new orders arriving "
        "from distant cities travel plans include visits to museums gardens and famous "
        "bridges built long ago by skilled workers using simple tools careful notes "
        "record weather changes during spring summer winter months total amount due "
        "invoice number account balance payment received thank you for your order")
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words;
}

// Lines of words that fit width in font, as many as maxLines.
QStringList textLines(int variant, const QFont& font, int width, int maxLines)
{
    std::mt19937 random(unsigned(variant) * 7919u + 17u);
    const QStringList& words = vocabulary();
    std::uniform_int_distribution<int> pick(0, words.size() - 1);
    const QFontMetrics metrics(font);
    QStringList lines;
    for (int i = 0; i < maxLines; ++i) {
        QString line;
        for (;;) {
            const QString next = line.isEmpty() ? words.at(pick(random))
                                                : line + QLatin1Char(' ') + words.at(pick(random));
            if (metrics.horizontalAdvance(next) > width)
                break;
            line = next;
        }
        lines.append(line);
    }
    return lines;
}

// A page of exactly size: as many lines as fit with the given font.
QImage page(int variant, const QSize& size, int pixelSize, double spacing, int margin,
            int* wordCount)
{
    const QFont font = testsupport::testFont(QStringLiteral("Liberation Serif"), pixelSize);
    const QFontMetrics metrics(font);
    const int lineHeight = int(metrics.height() * spacing);
    const int maxLines = (size.height() - 2 * margin) / lineHeight;
    const QStringList lines = textLines(variant, font, size.width() - 2 * margin, maxLines);
    QList<testsupport::DrawnWord> words;
    QImage image = testsupport::drawTextPicture(lines, font, &words, Qt::white, Qt::black, margin,
                                                spacing, size);
    if (wordCount)
        *wordCount = words.size();
    return image.copy(QRect(QPoint(0, 0), size));
}

} // namespace

void initEnvironment()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("QT_FONT_DPI", "96");
    setDefault("LUMAREAD_MODULE_DIR", LUMAREAD_BENCH_MODULE_DIR);
    setDefault("LUMAREAD_DEBUG_MODULE_DIR", LUMAREAD_BENCH_DEBUG_MODULE_DIR);
    setDefault("LUMAREAD_FAKE_TESSERACT", LUMAREAD_BENCH_FAKE_TESSERACT);
    setDefault("LUMAREAD_REAL_TESSERACT", LUMAREAD_BENCH_REAL_TESSERACT);
}

QString usePrivateTempDir(const QString& name)
{
    const QString base = QDir::tempPath();
    const QString dir = base + QStringLiteral("/bench-%1-%2").arg(name).arg(getpid());
    QDir().mkpath(dir);
    qputenv("TMPDIR", QFile::encodeName(dir));
    static QString kept;
    kept = dir;
    std::atexit([] { QDir(kept).removeRecursively(); });
    return dir;
}

int intOption(const QStringList& args, const QString& name, const char* env, int fallback)
{
    const int i = args.indexOf(name);
    if (i >= 0 && i + 1 < args.size())
        return args.at(i + 1).toInt();
    if (env && !qEnvironmentVariableIsEmpty(env))
        return qEnvironmentVariableIntValue(env);
    return fallback;
}

double doubleOption(const QStringList& args, const QString& name, const char* env,
                    double fallback)
{
    const int i = args.indexOf(name);
    if (i >= 0 && i + 1 < args.size())
        return args.at(i + 1).toDouble();
    if (env && !qEnvironmentVariableIsEmpty(env))
        return qEnvironmentVariable(env).toDouble();
    return fallback;
}

QString moduleDir()
{
    return testsupport::moduleDir();
}

QString realTesseract()
{
    return testsupport::realTesseract();
}

QString fakeTesseract()
{
    return testsupport::fakeTesseract();
}

QString sourceDir()
{
    return QStringLiteral(LUMAREAD_BENCH_SOURCE_DIR);
}

QWidget* loadLayer(const QString& dir, QString* error)
{
    // Never unloaded: the layer lives until the process ends.
    auto* library = new QLibrary(dir + QStringLiteral("/lumaread_sdk.so"));
    if (!library->load()) {
        *error = library->errorString();
        return nullptr;
    }
    using Entry = QWidget* (*)();
    const auto entry = reinterpret_cast<Entry>(library->resolve("entryObject"));
    if (!entry) {
        *error = library->errorString();
        return nullptr;
    }
    QWidget* layer = entry();
    if (!layer)
        *error = QStringLiteral("entryObject returned null");
    return layer;
}

QWidget* requireLayer()
{
    QString error;
    QWidget* layer = loadLayer(moduleDir(), &error);
    if (!layer) {
        std::fprintf(stderr, "cannot load the module: %s\n", qPrintable(error));
        std::exit(2);
    }
    return layer;
}

QImage labelPicture(int variant)
{
    const QFont font = testsupport::testFont(QStringLiteral("Liberation Sans"), 22);
    const QStringList lines = textLines(variant, font, 200 - 16, 1);
    return testsupport::drawTextPicture(lines, font, nullptr, Qt::white, Qt::black, 8, 1.0,
                                        QSize(200, 40))
        .copy(0, 0, 200, 40);
}

QImage halfPagePicture(int variant)
{
    return page(variant, QSize(960, 540), 24, 1.6, 30, nullptr);
}

QImage fullHdPage(int variant, int* wordCount)
{
    return page(variant, QSize(1920, 1080), 20, 1.45, 30, wordCount);
}

QImage smallTextPicture(int variant, int w, int h)
{
    const QFont font = testsupport::testFont(QStringLiteral("DejaVu Sans"), 26);
    const QFontMetrics metrics(font);
    const int maxLines = qMax(1, (h - 16) / int(metrics.height() * 1.4));
    QStringList lines = textLines(variant, font, w - 24, maxLines);
    lines.first().prepend(QString::number(variant) + QLatin1Char(' '));
    return testsupport::drawTextPicture(lines, font, nullptr, Qt::white, Qt::black, 8, 1.4,
                                        QSize(w, h))
        .copy(0, 0, w, h);
}

bool savePng(const QImage& image, const QString& path)
{
    return image.save(path, "PNG");
}

QStringList tesseractArguments(const QString& picture, const QString& outputBase)
{
    return {picture,
            outputBase,
            QStringLiteral("-l"),
            QStringLiteral("eng"),
            QStringLiteral("--psm"),
            QStringLiteral("3"),
            QStringLiteral("-c"),
            QStringLiteral("preserve_interword_spaces=1"),
            QStringLiteral("tsv")};
}

ChildRun runChild(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& env, bool quiet)
{
    std::vector<QByteArray> argStore;
    argStore.push_back(QFile::encodeName(program));
    for (const QString& a : arguments)
        argStore.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStore;
    for (const QString& e : env.toStringList())
        envStore.push_back(e.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    ChildRun run;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    struct rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wallMs = timer.nsecsElapsed() / 1e6;
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
                     + usage.ru_stime.tv_usec / 1e6;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

QProcessEnvironment tesseractEnvironment(bool threadLimit)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (threadLimit)
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    else
        env.remove(QStringLiteral("OMP_THREAD_LIMIT"));
    return env;
}

double childrenCpuSeconds()
{
    struct rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
           + usage.ru_stime.tv_usec / 1e6;
}

namespace {

qint64 statusKb(const char* key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

int entryCount(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

} // namespace

qint64 vmHwmKb()
{
    return statusKb("VmHWM");
}

qint64 vmRssKb()
{
    return statusKb("VmRSS");
}

int threadCount()
{
    return entryCount(QStringLiteral("/proc/self/task"));
}

int openFdCount()
{
    // The listing itself holds one descriptor open while it reads.
    return entryCount(QStringLiteral("/proc/self/fd")) - 1;
}

namespace {

QPoint cursorTo(QWidget* w, const QPoint& p)
{
    QCursor::setPos(w->mapToGlobal(p));
    return p;
}

} // namespace

void drag(QWidget* w, const QPoint& from, const QPoint& to)
{
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, cursorTo(w, from));
    for (int i = 1; i <= 3; ++i) {
        const QPoint p = cursorTo(w, from + (to - from) * i / 3);
        QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, cursorTo(w, to));
}

void doubleClick(QWidget* w, const QPoint& at)
{
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, cursorTo(w, at));
}

void click(QWidget* w, const QPoint& at)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, cursorTo(w, at));
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // A ticking timer so that WaitForMoreEvents never sleeps past the deadline.
    QTimer tick;
    tick.start(5);
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

qint64 nowNs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed();
}

} // namespace bench
