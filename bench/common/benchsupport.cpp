/*
 * Prepares a benchmark process and gives it its tools: default environment variables, a temporary
 * directory of its own, option parsing, the loaded layer widget, pictures of text with known word
 * counts, child processes with their time and CPU use, readings from /proc, and simulated mouse
 * input. The environment has to be set before the QApplication is built, because Qt picks its
 * platform plugin then, and the layer can be loaded only afterwards, since it is a widget.
 * Pictures go from single drawing functions through speedPages to selectPages, which filters them
 * by name. Timings are differences between two readings of one process-wide clock.
 */
#include "benchsupport.h"

#include "common/screenshots.h"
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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

namespace {

// A variable set to an empty string counts as unset and is overwritten; one with content wins over
// the default.
void setDefault(const char* name, const QByteArray& value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}

// A page of exactly size with as many lines as fit, its words counted.
QImage page(int variant, const QSize& size, int pixelSize, double spacing, int margin,
            int* wordCount, const QColor& background = Qt::white, const QColor& ink = Qt::black)
{
    QList<testsupport::DrawnWord> words;
    const QImage image =
        testsupport::drawTextPage(variant, size, pixelSize, spacing, margin, &words, background, ink);
    if (wordCount)
        *wordCount = words.size();
    return image;
}

} // namespace

void initEnvironment()
{
    // With either display variable set, Qt chooses the platform itself; with neither, offscreen
    // lets widgets work without a display server.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        setDefault("QT_QPA_PLATFORM", "offscreen");
    // Pins the logical DPI, so that fonts given in points come out at the same pixel size whatever
    // the screen reports.
    setDefault("QT_FONT_DPI", "96");
    // These paths are fixed at build time, but a variable set by the caller can still point a run
    // at another build or program.
    setDefault("LUMAREAD_MODULE_DIR", LUMAREAD_BENCH_MODULE_DIR);
    setDefault("LUMAREAD_DEBUG_MODULE_DIR", LUMAREAD_BENCH_DEBUG_MODULE_DIR);
    setDefault("LUMAREAD_FAKE_TESSERACT", LUMAREAD_BENCH_FAKE_TESSERACT);
    setDefault("LUMAREAD_REAL_TESSERACT", LUMAREAD_BENCH_REAL_TESSERACT);
}

// The process id in the name keeps benchmarks that run at the same time apart. Setting TMPDIR
// redirects later QDir::tempPath() calls and child processes that inherit the environment, so call
// this before anything picks a temporary path.
QString usePrivateTempDir(const QString& name)
{
    const QString base = QDir::tempPath();
    const QString dir = base + QStringLiteral("/bench-%1-%2").arg(name).arg(getpid());
    QDir().mkpath(dir);
    qputenv("TMPDIR", QFile::encodeName(dir));
    // std::atexit takes a plain function, so the lambda cannot capture dir and reaches it through
    // this static. Being constructed before the handler is registered, it is also destroyed after
    // the handler has run.
    static QString kept;
    kept = dir;
    std::atexit([] { QDir(kept).removeRecursively(); });
    return dir;
}

// The command line wins over the environment variable, and that over the fallback. A name given
// last, without a value, counts as not given. Text that is no number yields 0, not the fallback.
int intOption(const QStringList& args, const QString& name, const char* env, int fallback)
{
    const int i = args.indexOf(name);
    if (i >= 0 && i + 1 < args.size())
        return args.at(i + 1).toInt();
    if (env && !qEnvironmentVariableIsEmpty(env))
        return qEnvironmentVariableIntValue(env);
    return fallback;
}

// Looks in the same order as intOption. The decimal separator is a point whatever the locale, as
// in "0.25".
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

// Returns null on failure and only then writes to error, which must not be null.
QWidget* loadLayer(const QString& dir, QString* error)
{
    // Never unloaded: the layer lives until the process ends.
    auto* library = new QLibrary(dir + QStringLiteral("/lumaread_sdk.so"));
    if (!library->load()) {
        *error = library->errorString();
        return nullptr;
    }
    using Entry = QWidget* (*)();
    // The symbol is looked up by its bare name and comes back untyped, so nothing checks that the
    // library's function really has the signature of Entry.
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

QImage labelPicture(int variant, int* wordCount)
{
    const QFont font = testsupport::testFont(QStringLiteral("Liberation Sans"), 22);
    // 200 - 16 leaves the 8 pixel margin, passed to the drawing below, free on both sides.
    const QStringList lines = testsupport::fittingLines(variant, font, 200 - 16, 1);
    QList<testsupport::DrawnWord> words;
    const QImage image = testsupport::drawTextPicture(lines, font, &words, Qt::white, Qt::black, 8,
                                                      1.0, QSize(200, 40));
    if (wordCount)
        *wordCount = words.size();
    // The copy makes the result exactly 200x40, whatever size the drawing came back in.
    return image.copy(0, 0, 200, 40);
}

QImage dialogPicture(int variant, int* wordCount)
{
    // A message box: a bold title line over a few lines of body text in the
    // user-interface sizes of a desktop, on the light grey of a dialog.
    const QSize size(640, 200);
    const QColor background(240, 240, 240);
    const int margin = 20;
    QFont title = testsupport::testFont(QStringLiteral("Liberation Sans"), 18);
    title.setBold(true);
    const QFont body = testsupport::testFont(QStringLiteral("Liberation Sans"), 15);
    // 640 less two margins of 20 leaves 600 pixels for both the title and the body.
    const int width = size.width() - 2 * margin;
    QList<testsupport::DrawnWord> words;
    const QImage head = testsupport::drawTextPicture(testsupport::fittingLines(variant, title, width, 1), title,
                                                     &words, background, Qt::black, 0, 1.0);
    const QImage text = testsupport::drawTextPicture(testsupport::fittingLines(variant + 1, body, width, 5), body,
                                                     &words, background, Qt::black, 0, 1.5);
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.drawImage(margin, margin, head);
    // The body starts 14 pixels below the bottom of the title's picture, so it moves down with the
    // title's height.
    painter.drawImage(margin, margin + head.height() + 14, text);
    if (wordCount)
        *wordCount = words.size();
    return image;
}

QImage hdPage(int variant, int* wordCount)
{
    return page(variant, QSize(1280, 720), 18, 1.45, 30, wordCount);
}

QImage fullHdPage(int variant, int* wordCount)
{
    return page(variant, QSize(1920, 1080), 20, 1.45, 30, wordCount);
}

QImage twoColumnFullHdPage(int variant, int* wordCount)
{
    // Two columns of the dense page's type, split by a gutter of 80 pixels
    // (four times the font's size), as a newspaper or a two-column paper
    // lays them out. Lines end ragged, so only the gutter is blank in every
    // line.
    const QSize size(1920, 1080);
    const int margin = 30;
    const int gutter = 80;
    const double spacing = 1.45;
    const QFont font = testsupport::testFont(QStringLiteral("Liberation Serif"), 20);
    const int lineHeight = int(QFontMetrics(font).height() * spacing);
    const int maxLines = (size.height() - 2 * margin) / lineHeight;
    // (1920 - 60 - 80) / 2 = 890 pixels a column. The first then starts at x = 30 and the second
    // at 30 + 970 = 1000, ending at 1890, which leaves the right margin of 30.
    const int columnWidth = (size.width() - 2 * margin - gutter) / 2;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    int words = 0;
    for (int column = 0; column < 2; ++column) {
        // A fresh list for each column, its size added to words below. The text variant is variant
        // * 2 + column, so variant 3 uses 6 and 7, and no column shares its number with a column
        // of another variant.
        QList<testsupport::DrawnWord> drawn;
        const QImage part = testsupport::drawTextPicture(
            testsupport::fittingLines(variant * 2 + column, font, columnWidth, maxLines), font, &drawn, Qt::white,
            Qt::black, 0, spacing);
        painter.drawImage(margin + column * (columnWidth + gutter), margin, part);
        words += drawn.size();
    }
    if (wordCount)
        *wordCount = words;
    return image;
}

QImage darkFullHdPage(int variant, int* wordCount)
{
    // The dense page in a dark theme's colours: light grey on near black.
    return page(variant, QSize(1920, 1080), 20, 1.45, 30, wordCount, QColor(30, 30, 30),
                QColor(212, 212, 212));
}

// Each drawing function overwrites words, so a page has to be appended before the next one is
// drawn. The start of each name is what --only matches in selectPages.
QList<SpeedPage> speedPages(int variant)
{
    QList<SpeedPage> pages;
    int words = 0;
    QImage picture = labelPicture(variant, &words);
    pages.append({QStringLiteral("label_200x40"), picture, words});
    picture = dialogPicture(variant, &words);
    pages.append({QStringLiteral("dialog_640x200"), picture, words});
    picture = hdPage(variant, &words);
    pages.append({QStringLiteral("page_1280x720"), picture, words});
    picture = fullHdPage(variant, &words);
    pages.append({QStringLiteral("fullhd_1920x1080"), picture, words});
    picture = twoColumnFullHdPage(variant, &words);
    pages.append({QStringLiteral("twocolumn_1920x1080"), picture, words});
    picture = darkFullHdPage(variant, &words);
    pages.append({QStringLiteral("dark_1920x1080"), picture, words});
    return pages;
}

// The limit is 256000 pixels: the label (8000) and the dialog (128000) fall below it, the 1280x720
// page (921600) does not.
bool isSmallPage(const SpeedPage& page)
{
    return page.picture.width() * page.picture.height() < 640 * 200 * 2;
}

// Keeps the pages whose name starts with one of the comma-separated words after --only:
// "label,dialog" keeps two of those from speedPages. Without the option or its value all pages
// stay; words that match nothing leave an empty list.
QList<SpeedPage> selectPages(QList<SpeedPage> pages, const QStringList& args)
{
    const int at = args.indexOf(QStringLiteral("--only"));
    if (at < 0 || at + 1 >= args.size())
        return pages;
    // Empty parts must go, because every name starts with an empty string and a trailing comma
    // would select all pages.
    const QStringList names = args.at(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    pages.erase(std::remove_if(pages.begin(), pages.end(),
                               [&](const SpeedPage& p) {
                                   return std::none_of(names.begin(), names.end(),
                                                       [&](const QString& n) {
                                                           return p.name.startsWith(n);
                                                       });
                               }),
                pages.end());
    return pages;
}

QImage smallTextPicture(int variant, int w, int h)
{
    const QFont font = testsupport::testFont(QStringLiteral("DejaVu Sans"), 26);
    const QFontMetrics metrics(font);
    // A height of 40 leaves 24 pixels, less than one line of 26 pixel type at this spacing, so the
    // division gives 0 and qMax raises it to 1.
    const int maxLines = qMax(1, (h - 16) / int(metrics.height() * 1.4));
    QStringList lines = testsupport::fittingLines(variant, font, w - 24, maxLines);
    // The number in front makes pictures of different variants differ even where their text is the
    // same. It is added after the line was fitted, so it takes up extra width.
    lines.first().prepend(QString::number(variant) + QLatin1Char(' '));
    return testsupport::drawTextPicture(lines, font, nullptr, Qt::white, Qt::black, 8, 1.4,
                                        QSize(w, h))
        .copy(0, 0, w, h);
}

bool savePng(const QImage& image, const QString& path)
{
    return image.save(path, "PNG");
}

// Tesseract adds the .tsv extension to outputBase itself, so pass it without one. The config name
// "tsv" has to follow the options.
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

// Runs the program and blocks until it ends, with no time limit. The program must be a path, since
// posix_spawn does not search PATH. If starting or waiting fails, the result keeps the values a
// new ChildRun has.
ChildRun runChild(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& env, bool quiet)
{
    // argv only borrows the buffers held here, so the store is filled completely first and must
    // stay unchanged until the spawn. envStore and envp below work the same way.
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
    // These actions take effect in the child only; the benchmark's own output stays where it was.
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
    // posix_spawn returns the error number itself instead of -1.
    if (spawned != 0)
        return run;
    int status = 0;
    struct rusage usage = {};
    // wait4 reaps the child and gives the usage of this one alone, where getrusage would give the
    // sum over all children waited for so far.
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wallMs = timer.nsecsElapsed() / 1e6;
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
                     + usage.ru_stime.tv_usec / 1e6;
    // A child ended by a signal has no exit status and is reported as -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Without the limit the variable is removed, not just left alone, so that a value inherited from
// the shell cannot restrict the threads.
QProcessEnvironment tesseractEnvironment(bool threadLimit)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (threadLimit)
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    else
        env.remove(QStringLiteral("OMP_THREAD_LIMIT"));
    return env;
}

// A running total over children that have ended and been waited for; one still running adds
// nothing. Subtract two readings to measure a stretch of work.
double childrenCpuSeconds()
{
    struct rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
           + usage.ru_stime.tv_usec / 1e6;
}

namespace {

// Reads one line such as "VmRSS:    5120 kB" and returns 5120, or -1 if the file cannot be opened
// or has no such key.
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

// The System flag matters for /proc/self/fd: sockets and pipes appear there as links to targets
// that do not exist, which QDir would otherwise leave out.
int entryCount(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

} // namespace

// The highest resident size since the process started or since the last successful resetVmHwm.
qint64 vmHwmKb()
{
    return statusKb("VmHWM");
}

qint64 vmRssKb()
{
    return statusKb("VmRSS");
}

bool resetVmHwm()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs sets the peak back to the current resident size. QFile buffers the
    // write, so only the flush shows whether the kernel accepted it.
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1 && file.flush();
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

// Moves the real cursor too, so that code asking QCursor::pos() finds it where the event says.
// Returning p lets the call stand as an event's position argument.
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
        // Multiplying before dividing makes the last step land exactly on to: from (0,0) to
        // (90,30) the moves go to (30,10), (60,20) and (90,30).
        const QPoint p = cursorTo(w, from + (to - from) * i / 3);
        // A move has no button of its own, but the left one is listed as held, which is how a
        // widget tells a drag from hovering.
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

// Runs the event loop until done holds or the time is up. done is called repeatedly, before any
// event is handled and once more at the end, so it must bear repetition; a condition met just at
// the deadline still counts.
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

// The clock starts at the first call, so a single value means little; use the difference of two.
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
