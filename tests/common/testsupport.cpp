/*
 * Gives tests pictures of known text, prepared Tesseract results, module folders and a view of
 * running processes. The drawing functions return a picture together with the place of each word
 * or character, and tsvForWords turns such words into the table a recognition would give.
 * ModuleDir and ScopedSettings change state of the whole process, the module folder and the
 * environment, and take it back in their destructors, so they must outlive the code that relies on
 * them. The process functions read /proc afresh on each call, and the waiting ones poll them until
 * a deadline.
 */
#include "common/testsupport.h"

#include "platform/moduledir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QThread>
#include <QtMath>

#include <sys/stat.h>
#include <unistd.h>

using namespace lumaread;

namespace testsupport {

namespace {

QString fromEnv(const char* name)
{
    // An unset and an empty variable look the same here. qFatal ends the process, so callers need
    // not check for an empty path.
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        qFatal("%s is not set: run the tests through ctest", name);
    return value;
}

} // namespace

QString moduleDir()
{
    return fromEnv("LUMAREAD_MODULE_DIR");
}

QString debugModuleDir()
{
    return fromEnv("LUMAREAD_DEBUG_MODULE_DIR");
}

QString fakeTesseract()
{
    return fromEnv("LUMAREAD_FAKE_TESSERACT");
}

QString realTesseract()
{
    return fromEnv("LUMAREAD_REAL_TESSERACT");
}

QString rccFile()
{
    return moduleDir() + QStringLiteral("/resource/lumaread_sdk.rcc");
}

QFont testFont(const QString& family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QImage drawTextPicture(const QStringList& lines, const QFont& font, QList<DrawnWord>* words,
                       const QColor& background, const QColor& ink, int margin, double lineSpacing,
                       QSize minSize)
{
    const QFontMetrics metrics(font);
    // The fraction is cut so that lines start on whole pixels: a font height of 23 at spacing 1.8
    // gives 41, not 41.4.
    const int lineHeight = int(metrics.height() * lineSpacing);
    int width = 0;
    for (const QString& line : lines)
        width = qMax(width, metrics.horizontalAdvance(line));
    QSize size(width + 2 * margin, lines.size() * lineHeight + 2 * margin);
    // expandedTo takes the larger value of each side. The default minSize is -1 x -1 and so
    // changes nothing.
    size = size.expandedTo(minSize);

    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(ink);
    for (int i = 0; i < lines.size(); ++i) {
        // drawText places text by its baseline, so the ascent is added to put the top of line i at
        // margin + i * lineHeight.
        const int baseline = margin + i * lineHeight + metrics.ascent();
        int x = margin;
        // Runs of spaces count as one. An empty line gives no words but keeps its height and its
        // number, so line numbers in words may have gaps.
        const QStringList parts = lines.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& word : parts) {
            painter.drawText(QPoint(x, baseline), word);
            if (words) {
                DrawnWord drawn;
                drawn.text = word;
                // boundingRect is relative to the start of the baseline, with a negative top for
                // ink above it; moving it by the drawing position gives picture pixels.
                drawn.box = metrics.boundingRect(word).translated(x, baseline);
                drawn.line = i;
                words->append(drawn);
            }
            // The step is measured with the space attached, so that word gaps follow the font.
            x += metrics.horizontalAdvance(word + QLatin1Char(' '));
        }
    }
    return image;
}

QImage drawLinesPicture(const QStringList& lines, const QFont& font, QList<DrawnLine>* drawn, int margin,
                        double lineSpacing)
{
    // Fractional metrics keep the line distance exact; each line's place is computed from its
    // index, so rounding does not add up down the page.
    const QFontMetricsF metrics(font);
    const qreal lineHeight = metrics.height() * lineSpacing;
    qreal width = 0;
    for (const QString& line : lines)
        width = qMax(width, metrics.horizontalAdvance(line));
    // Only one layout line is made for each entry, so text that wrapped would be missing from the
    // picture. Rounding up and adding 2 keeps the widest line from wrapping.
    const int contentWidth = qCeil(width) + 2;
    QImage image(contentWidth + 2 * margin, qCeil(lines.size() * lineHeight) + 2 * margin, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i) {
        const QString& text = lines.at(i);
        const bool rightToLeft = text.isRightToLeft();
        QTextLayout layout(text, font);
        QTextOption option;
        option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        // Without AlignAbsolute, Qt swaps left and right for right-to-left text, and such a line
        // would end up at the left margin.
        option.setAlignment(Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft));
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(contentWidth);
        layout.endLayout();
        const QPointF origin(margin, margin + i * lineHeight);
        layout.draw(&painter, origin);
        if (!drawn)
            continue;
        DrawnLine d;
        d.text = text;
        for (int k = 0; k < text.size(); ++k) {
            // Cursor positions count from the layout's origin, so the margin is added below. In
            // right-to-left text x falls as k rises, hence the minimum and maximum: with margin
            // 40, lead 30.5 and trail 22 the cell is 62 to 70.5.
            const qreal lead = line.cursorToX(k, QTextLine::Leading);
            const qreal trail = line.cursorToX(k + 1, QTextLine::Leading);
            d.cells.append({origin.x() + qMin(lead, trail), origin.x() + qMax(lead, trail)});
        }
        // The baseline less half the x-height: origin 40, ascent 18 and x-height 10 give 53.
        // Ascenders and descenders do not shift it.
        d.middle = origin.y() + line.ascent() - metrics.xHeight() / 2;
        drawn->append(d);
    }
    return image;
}

QVector<qreal> drawnCharacterX(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    // The line gets no width, so the text is not wrapped, however long it is. Positions are read
    // after endLayout, while the layout that owns the line still lives.
    const QTextLine line = layout.createLine();
    layout.endLayout();
    QVector<qreal> x;
    // The end position is included: "abc" gives four entries, an empty text one.
    for (int k = 0; k <= text.size(); ++k)
        x.append(line.cursorToX(k));
    return x;
}

QByteArray tsvHeader()
{
    return "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n";
}

QByteArray tsvRow(int level, int page, int block, int par, int line, int word, const QRect& rect,
                  double conf, const QString& text)
{
    QByteArray row;
    // The order must match the columns of tsvHeader, which has ten whole numbers before conf and
    // text.
    for (int v : {level, page, block, par, line, word, rect.left(), rect.top(), rect.width(),
                  rect.height()})
        row += QByteArray::number(v) + '\t';
    // A conf of 95.5 is written as 95.500000. The text goes in as it is, so it must hold no tab or
    // line break, which would start a new column or row.
    row += QByteArray::number(conf, 'f', 6) + '\t' + text.toUtf8() + '\n';
    return row;
}

QByteArray tsvForWords(const QList<DrawnWord>& words, const QSize& pageSize)
{
    QByteArray tsv = tsvHeader();
    tsv += tsvRow(1, 1, 0, 0, 0, 0, QRect(QPoint(0, 0), pageSize), -1, QString());
    QRect all;
    QMap<int, QRect> lineBoxes;
    // The boxes are gathered in a pass of their own because the rows of the block, paragraph and
    // lines come before those of their words. Uniting with a null rectangle gives the other one,
    // so the first word needs no special case.
    for (const DrawnWord& w : words) {
        all |= w.box;
        lineBoxes[w.line] |= w.box;
    }
    tsv += tsvRow(2, 1, 1, 0, 0, 0, all, -1, QString());
    tsv += tsvRow(3, 1, 1, 1, 0, 0, all, -1, QString());
    QMap<int, int> wordNumbers;
    int lastLine = -1;
    for (const DrawnWord& w : words) {
        if (w.line != lastLine) {
            tsv += tsvRow(4, 1, 1, 1, w.line + 1, 0, lineBoxes.value(w.line), -1, QString());
            lastLine = w.line;
        }
        const int number = ++wordNumbers[w.line];
        tsv += tsvRow(5, 1, 1, 1, w.line + 1, number, w.box, 95.5, w.text);
    }
    return tsv;
}

bool linkKeeper(const QString& folder)
{
    const QString keeper = moduleDir() + QStringLiteral("/lumaread-keeper");
    // Linking fails when the folder already has an entry of that name, and the result is then
    // false.
    return !QFileInfo::exists(keeper) || QFile::link(keeper, QDir(folder).filePath(QStringLiteral("lumaread-keeper")));
}

ModuleDir::ModuleDir(const QString& program)
{
    QDir root(dir.path());
    // The subfolders must exist before links can be made in them.
    root.mkpath(QStringLiteral("Tesseract-OCR"));
    root.mkpath(QStringLiteral("resource"));
    QFile::link(program, root.filePath(QStringLiteral("Tesseract-OCR/tesseract")));
    QFile::link(rccFile(), root.filePath(QStringLiteral("resource/lumaread_sdk.rcc")));
    linkKeeper(dir.path());
    lumaread::overrideModuleDir(dir.path());
}

ModuleDir::~ModuleDir()
{
    // This runs before the member dir is destroyed, so the module code stops using the folder
    // before it is deleted.
    lumaread::overrideModuleDir(QString());
}

ScopedSettings::ScopedSettings(const QString& settings)
{
    const QStringList pairs = settings.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& pair : pairs) {
        // Only the first '=' separates: "A=x=y" sets A to "x=y". A value cannot hold ';', which
        // ends the pair.
        const QByteArray name = pair.section(QLatin1Char('='), 0, 0).toLocal8Bit();
        qputenv(name.constData(), pair.section(QLatin1Char('='), 1).toLocal8Bit());
        names.append(name);
    }
}

ScopedSettings::~ScopedSettings()
{
    // The variables are removed, not set back to an earlier value, so settings suit names that
    // nothing else in the process has set.
    for (const QByteArray& name : qAsConst(names))
        qunsetenv(name.constData());
}

namespace {

// The runs of the fake's log: each its arguments and its working folder.
QList<QPair<QStringList, QString>> fakeTesseractLog(const QString& logPath)
{
    QList<QPair<QStringList, QString>> runs;
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return runs;
    QStringList current;
    QString folder;
    const QList<QByteArray> lines = log.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // A run counts once its "--" line is there; lines after the last one are dropped. The
        // lines "a.png", "out", "@cwd /tmp/x", "--" give the arguments a.png and out with the
        // folder /tmp/x.
        if (line == "--") {
            runs.append({current, folder});
            current.clear();
            folder.clear();
        } else if (line.startsWith("@cwd ")) {
            folder = QString::fromUtf8(line.mid(5));
        } else if (!line.isEmpty()) {
            current.append(QString::fromUtf8(line));
        }
    }
    return runs;
}

} // namespace

QList<QStringList> fakeTesseractRuns(const QString& logPath)
{
    QList<QStringList> runs;
    for (const auto& run : fakeTesseractLog(logPath))
        runs.append(run.first);
    return runs;
}

QStringList fakeTesseractPictures(const QString& logPath)
{
    QStringList pictures;
    for (const auto& run : fakeTesseractLog(logPath)) {
        // value(0) gives an empty string for a run without arguments, where at(0) would be out of
        // range.
        const QString picture = run.first.value(0);
        pictures.append(QFileInfo(picture).isAbsolute() ? picture : run.second + QLatin1Char('/') + picture);
    }
    return pictures;
}

QStringList lumareadTempFiles(const QString& folder)
{
    // Names are returned, not paths. Hidden and System also bring in dot files, sockets, pipes and
    // broken links, so that leftovers of these kinds show up too.
    return QDir(folder.isEmpty() ? QDir::tempPath() : folder)
        .entryList({QStringLiteral("lumaread*")},
                   QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

QString fallbackTemporaryFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // cleanPath drops a trailing slash, so that the result can be compared with other paths as
    // text.
    return runtime.isEmpty() ? QStringLiteral("/tmp") : QDir::cleanPath(runtime);
}

// The random part is padded to 16 hexadecimal digits, so 255 becomes 00000000000000ff. With this
// fixed length no marker is the start of another one for the same what and process.
QString runMarker(const QString& what)
{
    return QStringLiteral("lumaread-%1-%2-%3")
        .arg(what)
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

QList<qint64> processesWithMarker(const QString& marker)
{
    QList<qint64> found;
    // /proc gives raw bytes, so the marker is compared in the local encoding. It must not be
    // empty: an empty one is found in everything.
    const QByteArray wanted = marker.toLocal8Bit();
    const uint self = ::getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        // Another user's processes are never this test's.
        struct stat info;
        // stat also fails for a process that ended after the folder was listed; it is passed over.
        if (::stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &info) != 0 || info.st_uid != self)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // Tesseract runs in the recognition's folder and names its picture
        // relative to it: its working folder counts as much as its
        // command line.
        const QString cwd = QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(entry));
        // The slash added to the working folder lets a marker that ends in one match the folder
        // itself: "/tmp/a/" is found for a process working in /tmp/a.
        if ((cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(wanted))
            || (cwd + QLatin1Char('/')).toLocal8Bit().contains(wanted))
            found.append(pid);
    }
    return found;
}

bool waitUntilNoProcessWithMarker(const QString& marker, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The processes are looked at before the clock, so even a timeout of 0 gets one look. The
    // sleep blocks this thread and runs no events.
    while (!processesWithMarker(marker).isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

QList<RunningProcess> runningProcesses()
{
    QList<RunningProcess> all;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('(');
        // The name stands in parentheses and may itself hold spaces and parentheses, so it ends at
        // the last one. "42 (a) b) S 1 42" gives the name "a) b", state S, parent 1 and group 42.
        const int close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // After the name: state, parent, group.
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        // A killed process that its parent has not yet collected is in state Z. Leaving it out
        // lets waitUntilGroupIsGone count it as gone.
        if (rest.size() < 3 || rest.at(0) == "Z")
            continue;
        all.append({pid, rest.at(1).toLongLong(), rest.at(2).toLongLong(),
                    QString::fromLocal8Bit(line.mid(open + 1, close - open - 1))});
    }
    return all;
}

QList<qint64> warmRecognizers()
{
    QList<qint64> found;
    const qint64 self = QCoreApplication::applicationPid();
    for (const RunningProcess& p : runningProcesses()) {
        // The kernel cuts command names to 15 characters, so lumaread-recognizer shows up as
        // lumaread-recogn and only a shorter prefix can match.
        if (p.parent == self && p.pid == p.group && p.name.startsWith(QLatin1String("lumaread-recog")))
            found.append(p.pid);
    }
    return found;
}

QList<qint64> warmRecognizerWorkers(qint64 recognizer)
{
    QList<qint64> workers;
    for (const RunningProcess& p : runningProcesses()) {
        // The recogniser leads its group, so its pid is also the group's number. Workers are still
        // found by it after the recogniser itself has ended.
        if (p.group == recognizer && p.pid != recognizer)
            workers.append(p.pid);
    }
    return workers;
}

bool waitUntilGroupIsGone(qint64 group, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        bool alive = false;
        for (const RunningProcess& p : runningProcesses())
            alive = alive || p.group == group;
        if (!alive)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
}

QString warmRecognizerProgram()
{
    const QFileInfo helper(moduleDir() + QStringLiteral("/lumaread-recognizer"));
    // isExecutable is false for a missing file too, so one test covers both cases.
    return helper.isExecutable() ? helper.absoluteFilePath() : QString();
}

bool writeScript(const QString& path, const QByteArray& body)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\n" + body) < 0)
        return false;
    // Closing writes out the buffered body, and the system may refuse to run a file that is still
    // open for writing.
    script.close();
    return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

int channelDistance(QRgb a, QRgb b)
{
    // Colours (200, 10, 30) and (190, 60, 30) differ by 10, 50 and 0, which gives 50. Alpha is not
    // compared.
    return qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
}

bool waitForSignals(QSignalSpy& spy, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (spy.count() < count && !deadline.hasExpired())
        QTest::qWait(10);
    // Counted again after the loop, so signals that came during the last wait still count.
    return spy.count() >= count;
}

QString viewerProgram()
{
    // dir() of the module folder's path is its parent, so build/module leads to build/host. This
    // needs a path without a trailing slash, for which dir() would be the module folder itself.
    return QFileInfo(moduleDir()).dir().filePath(QStringLiteral("host/lumaread-viewer"));
}

ProgramRun runProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment, int timeoutMs, const QString& workingDir)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    ProgramRun run;
    // Also false when the program could not be started; kill then has nothing to do and exitCode
    // stays -1.
    run.finished = process.waitForFinished(timeoutMs);
    if (!run.finished) {
        process.kill();
        // Waits for the killed program to end, so that it is not left running and what it wrote
        // until then can be read below.
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace testsupport
