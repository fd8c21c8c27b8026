#pragma once

#include <QImage>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

class QPoint;
class QWidget;

namespace bench {

// Call first in main(), before the application object exists: no display
// means the offscreen platform, fixed font DPI, and the build's paths for
// the test helpers when the environment does not name them.
void initEnvironment();

// Gives this process a temporary folder of its own (TMPDIR), so that the
// lumaread* files it finds there are its own and not another program's.
// Returns its path; the folder and what is left in it go at exit.
QString usePrivateTempDir(const QString& name);

// Command-line value of "--name N" (or the environment variable env), else
// fallback.
int intOption(const QStringList& args, const QString& name, const char* env, int fallback);
double doubleOption(const QStringList& args, const QString& name, const char* env,
                    double fallback);

QString moduleDir();     // the module folder of the build (build-bench/module)
QString realTesseract(); // the tesseract program found at configure time
QString fakeTesseract(); // tests/common/fake-tesseract
QString sourceDir();     // the project's source tree

// The layer of the module in dir, loaded with QLibrary and entryObject the
// way a host does. Null (with error set) when it does not load.
QWidget* loadLayer(const QString& dir, QString* error);

// Pictures of printed text: a label of 200 x 40, a dialog of 640 x 200, a
// page of 1280 x 720 and a dense page of 1920 x 1080 (1,100+ words), one of
// two columns and one in light text on dark. variant changes the words (same
// layout density), so that pictures of one kind still differ. wordCount
// receives the number of words drawn.
QImage labelPicture(int variant, int* wordCount = nullptr);
QImage dialogPicture(int variant, int* wordCount = nullptr);
QImage hdPage(int variant, int* wordCount = nullptr);
QImage fullHdPage(int variant, int* wordCount = nullptr);
QImage twoColumnFullHdPage(int variant, int* wordCount = nullptr);
QImage darkFullHdPage(int variant, int* wordCount = nullptr);

// The pages every speed figure is measured on, in this order: label, dialog,
// 1280 x 720 page, dense, two-column and dark full-HD pages. name is the
// figure's middle part ("fullhd_1920x1080").
struct SpeedPage
{
    QString name;
    QImage picture;
    int drawnWords = 0;
};
QList<SpeedPage> speedPages(int variant);
// The label and the dialog: quick enough to be repeated twice as often.
bool isSmallPage(const SpeedPage& page);
// The pages whose names start with one of the comma-separated names after
// "--only" on the command line; all of them without it.
QList<SpeedPage> selectPages(QList<SpeedPage> pages, const QStringList& args);

// A small picture of a few words whose size is w x h.
QImage smallTextPicture(int variant, int w, int h);

// Saves image as PNG at path; false on failure.
bool savePng(const QImage& image, const QString& path);

// The bare Tesseract run of the module's command line: picture, output base,
// -l eng --psm 3 -c preserve_interword_spaces=1 tsv.
QStringList tesseractArguments(const QString& picture, const QString& outputBase);

// One finished child process: wall time and the CPU time of the child itself
// (user + system, from wait4), and its exit code (-1 when it did not exit).
struct ChildRun
{
    double wallMs = 0;
    double cpuSeconds = 0;
    int exitCode = -1;
};
// Runs program with arguments in environment env, waits for it and returns
// its times. stdout/stderr are inherited unless quiet.
ChildRun runChild(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& env, bool quiet = true);
// The environment of this process, with or without OMP_THREAD_LIMIT=1.
QProcessEnvironment tesseractEnvironment(bool threadLimit);

// CPU seconds (user + system) of all children of this process that have
// ended and been waited for.
double childrenCpuSeconds();

// From /proc/self: peak and current resident memory in kB, number of
// threads and of open file descriptors.
qint64 vmHwmKb();
qint64 vmRssKb();
// Sets VmHWM back to the resident memory of now (Linux 4.0 and later), so
// that the peak of one step can be read alone. False when it cannot.
bool resetVmHwm();
int threadCount();
int openFdCount();

// Pointer input on a shown layer. The layer reads positions from the cursor,
// so the cursor is put at each position before its event.
void drag(QWidget* w, const QPoint& from, const QPoint& to);
void doubleClick(QWidget* w, const QPoint& at);
void click(QWidget* w, const QPoint& at);

// Runs the event loop until done() holds or timeoutMs has passed; returns
// done().
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

// Nanoseconds on a monotonic clock shared by every benchmark part.
qint64 nowNs();

} // namespace bench
