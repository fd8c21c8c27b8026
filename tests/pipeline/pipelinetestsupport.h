#pragma once

// Small helpers shared by the pipeline tests: environment scopes for the fake
// Tesseract, its run log, and "recognise this and wait for the report".

#include "common/testsupport.h"
#include "pipeline/ocrlogic.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTest>

using namespace lumaread;

namespace pipelinetest {

// Sets (or with a null value unsets) an environment variable for the life of
// the scope and then restores what was there. The fake Tesseract and
// QDir::tempPath read the environment when they run, so change it only while
// no recognition is running.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name(name)
        , hadValue(qEnvironmentVariableIsSet(name))
        , oldValue(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ScopedEnv(const char* name, const QString& value)
        : ScopedEnv(name, value.isNull() ? QByteArray() : QFile::encodeName(value))
    {
    }
    ~ScopedEnv()
    {
        if (hadValue)
            qputenv(name, oldValue);
        else
            qunsetenv(name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name;
    bool hadValue;
    QByteArray oldValue;
};

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The requests of the logged runs: the key of a request is the folder its
// picture copy (the first argument) lies in.
inline QStringList loggedRequests(const QString& logPath)
{
    QStringList keys;
    const QStringList pictures = testsupport::fakeTesseractPictures(logPath);
    for (const QString& picture : pictures)
        keys.append(QFileInfo(picture).path());
    return keys;
}

// Waits until the fake has started on the request of key.
inline bool waitForRunOf(const QString& logPath, const QString& key, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!loggedRequests(logPath).contains(key)) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

// The request keys of the reports a spy on executeFinished or executeFailed
// has seen.
inline QStringList reportedKeys(const QSignalSpy& spy)
{
    QStringList keys;
    for (const QList<QVariant>& args : spy)
        keys.append(args.at(0).toString());
    return keys;
}

// A small picture of distinct pixels (a new one for every seed), all of
// them light and without text: the engine reads it in one piece, as it is,
// so that the fake Tesseract's prepared result is the whole result.
inline QPixmap patternPicture(int seed = 0, const QSize& size = QSize(64, 40))
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(224 + ((x * 4 + seed) & 31), 224 + ((y * 6 + seed * 3) & 31),
                                      224 + ((x ^ y) & 31)));
    }
    return QPixmap::fromImage(image);
}

// Makes the fake Tesseract answer with tsv for as long as the scope lives.
class FakeResult
{
public:
    FakeResult(const QString& path, const QByteArray& tsv)
        : written(writeFile(path, tsv))
        , env("FAKE_TESSERACT_TSV", path)
    {
    }
    bool ok() const { return written; }

private:
    bool written;
    ScopedEnv env;
};

// Requests picture and waits for the report of that request. Returns the
// key, or "" when the request was not written or no report came.
inline QString recognise(OcrLogic& logic, const QPixmap& picture, int timeoutMs = 60000)
{
    QSignalSpy spy(&logic, &OcrLogic::executeFinished);
    const QString key = logic.execute(picture, picture.width(), picture.height(),
                                      {QStringLiteral("eng")});
    if (key.isEmpty())
        return QString();
    QDeadlineTimer deadline(timeoutMs);
    while (!reportedKeys(spy).contains(key)) {
        if (deadline.hasExpired())
            return QString();
        QTest::qWait(5);
    }
    return key;
}

} // namespace pipelinetest
