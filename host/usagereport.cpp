/*
 * Answers questions about one usage report by looking keys up in its map on each call; nothing is
 * checked or kept when it is built. The tests for an outcome first ask isResult(), so the same
 * reason or status in another kind of report does not count.
 */
#include "usagereport.h"

#include <QJsonDocument>
#include <QJsonObject>

UsageReport::UsageReport(const QString& category, const QVariantMap& map)
    : reportCategory(category)
    , reportMap(map)
{
}

QString UsageReport::value(const QString& key) const
{
    // A missing key gives an empty string, so comparisons with it simply fail.
    return reportMap.value(key).toString();
}

bool UsageReport::isResult() const
{
    return action() == QLatin1String("result");
}

bool UsageReport::isRejection() const
{
    const QString reason = value(QStringLiteral("reason"));
    return isResult()
        && (reason == QLatin1String("notsupport") || reason == QLatin1String("toolarge"));
}

bool UsageReport::isTooLarge() const
{
    return isResult() && value(QStringLiteral("reason")) == QLatin1String("toolarge");
}

bool UsageReport::isEngineFailure() const
{
    return isResult() && value(QStringLiteral("reason")) == QLatin1String("ocrfail");
}

bool UsageReport::foundText() const
{
    return isResult() && value(QStringLiteral("status")) == QLatin1String("success");
}

int UsageReport::costMs() const
{
    // Missing or not a whole number gives 0.
    return value(QStringLiteral("costtime")).toInt();
}

bool UsageReport::hasPictureInfo() const
{
    return reportMap.contains(QStringLiteral("type"));
}

QSize UsageReport::pictureSize() const
{
    if (!reportMap.contains(QStringLiteral("width")) || !reportMap.contains(QStringLiteral("height")))
        return QSize();
    // Both keys are present here, but a value that is no number becomes 0, which QSize still calls
    // valid.
    return QSize(reportMap.value(QStringLiteral("width")).toInt(), reportMap.value(QStringLiteral("height")).toInt());
}

bool UsageReport::describes(const QString& suffix, qint64 bytes, const QSize& pixels) const
{
    // Without image keys nothing contradicts the file, so the answer is yes.
    if (!hasPictureInfo())
        return true;
    // Only the suffix is lowered: "PNG" matches a reported "png".
    if (value(QStringLiteral("type")) != suffix.toLower())
        return false;
    if (reportMap.value(QStringLiteral("size")).toLongLong() != bytes)
        return false;
    if (pixels.isValid() && reportMap.contains(QStringLiteral("width"))) {
        const QSize reported(reportMap.value(QStringLiteral("width")).toInt(),
                             reportMap.value(QStringLiteral("height")).toInt());
        if (reported != pixels)
            return false;
    }
    return true;
}

QByteArray UsageReport::toJsonLine() const
{
    QJsonObject object;
    object.insert(QStringLiteral("category"), reportCategory);
    object.insert(QStringLiteral("report"), QJsonObject::fromVariantMap(reportMap));
    // Compact JSON escapes line breaks inside strings, so the newline added here is the only one.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}
