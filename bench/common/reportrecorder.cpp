/*
 * Keeps the layer's reports in order of arrival, which lets callers remember a count and later
 * find what came after it.
 */
#include "reportrecorder.h"

#include "benchsupport.h"

// A string-based connect is checked at run time: without a matching signal, connected stays false.
ReportRecorder::ReportRecorder(QObject* layer, QObject* parent)
    : QObject(parent)
{
    // By name, as a host that only has the module's meta-object connects.
    connected = connect(layer, SIGNAL(sendInfo(QString, QVariantMap)), this,
                        SLOT(onReport(QString, QVariantMap)));
}

int ReportRecorder::resultCount() const
{
    int n = 0;
    for (const Report& r : received) {
        if (r.map.value(QStringLiteral("action")).toString() == QLatin1String("result"))
            ++n;
    }
    return n;
}

bool ReportRecorder::waitForCount(int n, int timeoutMs)
{
    return bench::waitUntil([&] { return count() >= n; }, timeoutMs);
}

void ReportRecorder::onReport(const QString& category, const QVariantMap& map)
{
    // Stored before reported() is emitted, so a slot on that signal already finds the report in
    // the list.
    received.append(Report{bench::nowNs(), category, map});
    emit reported();
}
