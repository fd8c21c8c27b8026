#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cmath>

class QWidget;
class ReportRecorder;

namespace bench {

// What the layer made of one picture attached as a host attaches it.
struct AttachedReading
{
    QStringList words;    // getFullText, split into words
    double ms = NAN;      // attach to the result report; NaN without a report
    QVariantMap report;   // the result report; empty without one
};

// Attaches to host a fresh copy of source (pic-N with source's suffix in
// tmp, N counted on in *fileNumber, so that the layer sees a picture new to
// it), waits for its result report, reads the full text, and removes the
// copy again.
AttachedReading attachFreshCopy(QWidget* layer, QWidget* host, ReportRecorder* recorder,
                                const QString& source, const QString& tmp, int* fileNumber);

} // namespace bench
