#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QVariantMap>

// One usage report of the text layer (its sendInfo signal): a category and a
// map of string keys. Reads the keys a host acts on and writes the report as
// one line of JSON.
class UsageReport
{
public:
    UsageReport() = default;
    UsageReport(const QString& category, const QVariantMap& map);

    QString category() const { return reportCategory; }
    QVariantMap map() const { return reportMap; }
    QString value(const QString& key) const;

    QString action() const { return value(QStringLiteral("action")); }
    // "result" reports: a picture turned away at attach, or a recognition
    // that reported back.
    bool isResult() const;
    // The two reasons attach turns a picture away for.
    bool isRejection() const;
    bool isTooLarge() const;
    // A recognition whose engine failed ("ocrfail"): Tesseract did not run,
    // failed, or left no result. errorText() is its last error line.
    bool isEngineFailure() const;
    QString errorText() const { return value(QStringLiteral("error")); }
    bool foundText() const;
    int costMs() const;

    // The picture the report describes, when it carries the image keys.
    bool hasPictureInfo() const;
    // True when the image keys, where present, describe a file with this
    // suffix, byte size and pixel size (not compared when pixels is invalid).
    bool describes(const QString& suffix, qint64 bytes, const QSize& pixels) const;
    // The picture's size the report gives; invalid without one.
    QSize pictureSize() const;

    QByteArray toJsonLine() const;

private:
    QString reportCategory;
    QVariantMap reportMap;
};
