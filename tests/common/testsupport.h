#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

class QSignalSpy;

namespace testsupport {

// Paths the build hands to the tests through their environment.
QString moduleDir();         // build/module
QString debugModuleDir();    // build/module-debug
QString fakeTesseract();     // tests/common/fake-tesseract
QString realTesseract();     // the tesseract program found at configure time
QString rccFile();           // build/module/resource/lumaread_sdk.rcc

// Fonts that our set-up installs; pictures drawn with them are read well.
QFont testFont(const QString& family, int pixelSize);

// One drawn word and where it was drawn (in picture pixels).
struct DrawnWord
{
    QString text;
    QRect box;
    int line = 0;
};

// Draws lines of text (words separated by single spaces) from (margin,
// margin) down, one line per entry, on a background of the given colour.
// Returns the picture; the words and their ink boxes go to words.
QImage drawTextPicture(const QStringList& lines, const QFont& font, QList<DrawnWord>* words = nullptr,
                       const QColor& background = Qt::white, const QColor& ink = Qt::black,
                       int margin = 40, double lineSpacing = 1.8, QSize minSize = QSize());

// One line drawn as a whole in its own direction, and where each of its
// characters (UTF-16 code units) went, in picture pixels.
struct DrawnLine
{
    QString text;
    // cells[k]: from the left to the right edge of character k's advance
    // (of its cluster's share); a right-to-left character's lies right of
    // the next one's.
    QVector<QPair<qreal, qreal>> cells;
    qreal middle = 0; // the vertical middle of the line's ink

    // The x of the point at share f (0 to 1) of character k's advance in
    // reading order: 0.5 is its middle.
    qreal at(int k, qreal f) const
    {
        const QPair<qreal, qreal>& c = cells.at(k);
        return text.isRightToLeft() ? c.second - f * (c.second - c.first) : c.first + f * (c.second - c.first);
    }
};

// Draws whole lines with the toolkit's text layout, so that scripts are
// shaped and each line reads in its own direction (a right-to-left line is
// set from the right margin), one line per entry from margin down. For
// pictures of scripts that drawTextPicture, word by word from the left, does
// not draw as their readers write them.
QImage drawLinesPicture(const QStringList& lines, const QFont& font, QList<DrawnLine>* drawn = nullptr,
                        int margin = 40, double lineSpacing = 1.8);

// Where each character of text begins when drawn in font from x = 0, kerned
// as drawTextPicture draws it; the last entry is where the text ends.
QVector<qreal> drawnCharacterX(const QString& text, const QFont& font);

// A Tesseract TSV header and data row, for prepared results.
QByteArray tsvHeader();
QByteArray tsvRow(int level, int page, int block, int par, int line, int word, const QRect& rect,
                  double conf, const QString& text);
// A complete result for the given lines of words: one page, one block, one
// paragraph, each line's and word's box as given.
QByteArray tsvForWords(const QList<DrawnWord>& words, const QSize& pageSize);

// Links the built keeper program (see childgroups::keptStart) into the
// module folder folder, as the build and the installer lay it out; true
// also where the build has none.
bool linkKeeper(const QString& folder);

// A module folder of its own for a test: Tesseract-OCR/tesseract links to
// program (the fake by default), resource/ holds the built button pictures,
// and the keeper program is there as in the built one.
// While it lives, the module code in this process uses it as its folder.
class ModuleDir
{
public:
    explicit ModuleDir(const QString& program = fakeTesseract());
    ~ModuleDir();
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

// Sets the environment variables of settings, "NAME=value" pairs separated
// by ';' (how tables of tests tell the fake Tesseract how to behave), for as
// long as it lives, and then unsets them.
class ScopedSettings
{
public:
    explicit ScopedSettings(const QString& settings);
    ~ScopedSettings();
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;

private:
    QList<QByteArray> names;
};

// The argument lists of the fake Tesseract's runs, in the order they
// started, read from its FAKE_TESSERACT_LOG file (empty when it never ran).
QList<QStringList> fakeTesseractRuns(const QString& logPath);
// The absolute path of the picture each run was given (its first argument,
// named in the run's working folder), in the same order.
QStringList fakeTesseractPictures(const QString& logPath);

// Files and folders named lumaread* in the temporary folder, or in folder
// (the private folders of recognitions): tests compare the list before and
// after.
QStringList lumareadTempFiles(const QString& folder = QString());

// Where a recognition goes when TMPDIR cannot take it: the runtime folder
// (the suite gives every test one of its own), /tmp without one.
QString fallbackTemporaryFolder();

// A marker no other run has: "lumaread-WHAT-PID-RANDOM", for the processes
// a test starts to be told apart from those of every other test process,
// suite and user on the machine (a fixed name, or one ending in the pid,
// also names a run of another suite, or is the start of a longer pid's).
QString runMarker(const QString& what);

// Processes of this user whose command line or working folder holds marker
// (the fake Tesseract gives its background child one, see
// FAKE_TESSERACT_SPAWN; Tesseract works in its recognition's folder). A
// process that left the test's session or group (setsid) is still found:
// give it a marker of runMarker, or a path in a folder of the test's own.
QList<qint64> processesWithMarker(const QString& marker);
// Waits until no such process is left (a killed process takes a moment to
// be reaped). False when one is still there after timeoutMs.
bool waitUntilNoProcessWithMarker(const QString& marker, int timeoutMs = 3000);

// A running process as /proc tells it (zombies left out).
struct RunningProcess
{
    qint64 pid = 0;
    qint64 parent = 0;
    qint64 group = 0;
    QString name; // the command name, at most 15 characters
};
QList<RunningProcess> runningProcesses();
// The warm recognisers this process started (each its group's leader), and
// the workers of one of them (the rest of its process group).
QList<qint64> warmRecognizers();
QList<qint64> warmRecognizerWorkers(qint64 recognizer);
// Waits until no process of group is left; false after timeoutMs.
bool waitUntilGroupIsGone(qint64 group, int timeoutMs = 3000);
// The warm recogniser of the build (build/module/lumaread-recognizer);
// empty when it was not built.
QString warmRecognizerProgram();

// Writes a shell script (body after the "#!/bin/sh" line) at path, runnable
// by its owner only: a stand-in program for one test.
bool writeScript(const QString& path, const QByteArray& body);

// The largest difference of two colours in one channel (0 to 255): how far
// apart a painted thing and its background are.
int channelDistance(QRgb a, QRgb b);

// Waits (processing events) until spy has at least count signals.
bool waitForSignals(QSignalSpy& spy, int count, int timeoutMs = 60000);

// The demo viewer of the build (build/host/lumaread-viewer).
QString viewerProgram();

// One run of a program: its exit code (-1 when it crashed, or when it did
// not end within the time allowed: then finished is false and it was
// killed), and what it wrote on standard output and error.
struct ProgramRun
{
    int exitCode = -1;
    bool finished = false;
    QString out;
    QString err;
};
ProgramRun runProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                      int timeoutMs = 180000, const QString& workingDir = QString());

} // namespace testsupport
