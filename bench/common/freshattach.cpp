/*
 * Times one attach through the layer's meta-object, so it needs no knowledge of the layer's class.
 * The copy stays on disk until the report has arrived and the text has been read, and is removed
 * on both ways out.
 */
#include "freshattach.h"

#include "benchsupport.h"
#include "reportrecorder.h"
#include "wordscore.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPoint>
#include <QWidget>

#include <cstdio>

namespace bench {

AttachedReading attachFreshCopy(QWidget* layer, QWidget* host, ReportRecorder* recorder,
                                const QString& source, const QString& tmp, int* fileNumber)
{
    AttachedReading reading;
    const QString path = tmp + QStringLiteral("/pic-%1.%2").arg(++*fileNumber).arg(QFileInfo(source).suffix());
    QFile::copy(source, path);
    // Taken before the attach, so that this is also the index of the first report to arrive after
    // it.
    const int before = recorder->count();
    const qint64 t0 = nowNs();
    QMetaObject::invokeMethod(layer, "attach", Qt::DirectConnection, Q_ARG(QWidget*, host), Q_ARG(QString, path),
                              Q_ARG(QPoint, QPoint(0, 0)));
    if (!recorder->waitForCount(before + 1)) {
        std::fprintf(stderr, "no result report for %s\n", qPrintable(path));
        QFile::remove(path);
        return reading;
    }
    const ReportRecorder::Report& report = recorder->reports().at(before);
    // Uses the arrival time stored by the recorder, so the wait loop's own delay in returning is
    // not measured.
    reading.ms = (report.ns - t0) / 1e6;
    reading.report = report.map;
    QString text;
    QMetaObject::invokeMethod(layer, "getFullText", Qt::DirectConnection, Q_RETURN_ARG(QString, text));
    reading.words = wordsOf(text);
    QFile::remove(path);
    return reading;
}

} // namespace bench
