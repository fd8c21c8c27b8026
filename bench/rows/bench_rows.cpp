// Rows of real terminal screenshots: an xterm under an Xvfb server of the
// benchmark's own shows a command's output (`ls -la`, `df -h`, a table made
// with `column -t`, pages of the README), `import` takes the screenshot,
// the module reads it as a host does, and the rows of the command's own
// output are looked for in getFullText: a row counts as one line when a line
// of the text holds at least half of its words, in order (word edit
// distance). Words are scored as in bench_screenshots. Needs Xvfb, xterm
// and ImageMagick (bench/install-bench-deps.sh); without them it says so
// and prints nothing else. --module DIR reads with the module folder DIR
// instead of the build's.

#include "benchsupport.h"
#include "reportrecorder.h"
#include "samples.h"
#include "session.h"
#include "wordscore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <cstdio>

namespace {

struct Case
{
    QString name;
    QString command; // run by bash in a folder that does not change
    bool dark;       // reversed video
};

QString run(const QString& command)
{
    QProcess p;
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// An Xvfb of its own; stopped when this goes.
class XServer
{
public:
    bool start()
    {
        for (int n = 90; n < 110; ++n) {
            server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"),
                                                  QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                                  QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!server.waitForStarted(3000))
                return false;
            QThread::msleep(700);
            if (server.state() == QProcess::Running) {
                name = QStringLiteral(":%1").arg(n);
                return true;
            }
        }
        return false;
    }
    ~XServer()
    {
        if (server.state() == QProcess::Running) {
            server.terminate();
            server.waitForFinished(3000);
        }
    }
    QString name;

private:
    QProcess server;
};

// The screenshot of an xterm of 100 x 44 characters (DejaVu Sans Mono,
// 10 pt) showing command's output, cut to the terminal's area.
bool screenshot(const XServer& display, const Case& c, const QString& path)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display.name);
    QProcess term;
    term.setProcessEnvironment(env);
    QStringList args = {QStringLiteral("-geometry"), QStringLiteral("100x44+0+0"), QStringLiteral("-fa"),
                        QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"), QStringLiteral("10")};
    if (c.dark)
        args << QStringLiteral("-rv");
    args << QStringLiteral("-e") << QStringLiteral("bash") << QStringLiteral("-c")
         << c.command + QStringLiteral("; sleep 30");
    term.start(QStringLiteral("xterm"), args);
    if (!term.waitForStarted(5000))
        return false;
    QThread::msleep(2500);
    QProcess grab;
    grab.setProcessEnvironment(env);
    grab.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                                          QStringLiteral("720x680+0+0"), path});
    const bool ok = grab.waitForFinished(20000) && grab.exitCode() == 0 && QFile::exists(path);
    term.kill();
    term.waitForFinished(3000);
    return ok;
}

// Rows of truth (of two words or more) that a line of read holds: at least
// half of the row's words right, in order.
int rowsAsLines(const QStringList& truth, const QStringList& read, int* rows)
{
    QList<QStringList> lines;
    for (const QString& l : read)
        lines << wordsOf(l);
    int kept = 0;
    *rows = 0;
    for (const QString& row : truth) {
        const QStringList words = wordsOf(row);
        if (words.size() < 2)
            continue;
        ++*rows;
        for (const QStringList& line : qAsConst(lines)) {
            if (editDistance(words, line) * 2 <= words.size()) {
                ++kept;
                break;
            }
        }
    }
    return kept;
}

} // namespace

int main(int argc, char** argv)
{
    bench::Session session(argc, argv, QStringLiteral("rows"));
    for (const char* tool : {"Xvfb", "xterm", "import"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            printNote(QStringLiteral("bench_rows: %1 is missing (bench/install-bench-deps.sh)").arg(QLatin1String(tool)));
            return 0;
        }
    }
    const QString& tmp = session.tmp();
    XServer display;
    if (!display.start()) {
        printNote(QStringLiteral("bench_rows: no Xvfb display could be started"));
        return 0;
    }
    const QString readme = bench::sourceDir() + QStringLiteral("/README.md");
    const QList<Case> cases = {
        {QStringLiteral("ls_la"), QStringLiteral("cd /usr && ls -la | head -40"), false},
        {QStringLiteral("ls_la_dark"), QStringLiteral("ls -la /usr/bin | head -40"), true},
        {QStringLiteral("df_h"), QStringLiteral("df -h -x tmpfs -x devtmpfs 2>/dev/null | head -12; ls -la /etc | head -24"), true},
        {QStringLiteral("column_table"),
         QStringLiteral("head -24 /etc/passwd | awk -F: '{print $1, $3, $4, $6, $7}' | column -t"), false},
        {QStringLiteral("readme_page"), QStringLiteral("sed -n 1,40p '%1'").arg(readme), false},
        {QStringLiteral("readme_page_dark"), QStringLiteral("sed -n 41,80p '%1'").arg(readme), true},
    };

    // --module DIR: another module folder, to compare with an earlier build.
    QWidget* layer = session.layer(session.stringOption(QStringLiteral("--module")));
    ReportRecorder& recorder = session.recorder();
    QWidget& host = session.host(QSize(800, 800));
    printNote(QStringLiteral("rows read as one line: a line of getFullText holds half of a row's words or more, "
                             "in order; words scored as in bench_screenshots"));
    printNote(QStringLiteral("case                 rows  as-lines  lines-read  word-accuracy"));
    int allRows = 0;
    int allKept = 0;
    for (const Case& c : cases) {
        const QString path = tmp + QStringLiteral("/%1.png").arg(c.name);
        if (!screenshot(display, c, path)) {
            printNote(QStringLiteral("%1: no screenshot").arg(c.name));
            continue;
        }
        const QStringList truth = run(c.command).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const int before = recorder.count();
        QMetaObject::invokeMethod(layer, "attach", Qt::DirectConnection, Q_ARG(QWidget*, &host),
                                  Q_ARG(QString, path), Q_ARG(QPoint, QPoint(0, 0)));
        if (!recorder.waitForCount(before + 1)) {
            printNote(QStringLiteral("%1: no result report").arg(c.name));
            continue;
        }
        QString text;
        QMetaObject::invokeMethod(layer, "getFullText", Qt::DirectConnection, Q_RETURN_ARG(QString, text));
        const QStringList read = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        int rows = 0;
        const int kept = rowsAsLines(truth, read, &rows);
        const WordScore score = scoreWords(wordsOf(truth.join(QLatin1Char('\n'))), wordsOf(text));
        printNote(QStringLiteral("%1 %2 %3 %4 %5")
                      .arg(c.name, -20)
                      .arg(rows, 4)
                      .arg(kept, 9)
                      .arg(read.size(), 11)
                      .arg(score.accuracy(), 14, 'f', 3));
        printValue(QStringLiteral("rows_%1_as_lines").arg(c.name), rows ? double(kept) / rows : 0, QStringLiteral("share"));
        allRows += rows;
        allKept += kept;
    }
    printValue(QStringLiteral("rows_all_as_lines"), allRows ? double(allKept) / allRows : 0, QStringLiteral("share"));
    return 0;
}
