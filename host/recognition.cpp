#include "recognition.h"

#include "modulelayer.h"
#include "usagereport.h"

#include <QFileInfo>
#include <QImageReader>
#include <QTimer>

Recognition::Recognition(ModuleLayer* layer, QObject* parent)
    : QObject(parent)
    , layer(layer)
{
    connect(layer, &ModuleLayer::reported, this, &Recognition::onReport);
}

Recognition::PictureFile Recognition::pictureFile(const QString& path)
{
    const QFileInfo info(path);
    PictureFile file;
    file.key = info.absoluteFilePath() + QLatin1Char('|')
        + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|')
        + QString::number(info.size());
    file.suffix = info.suffix();
    file.bytes = info.size();
    file.pixels = QImageReader(path).size();
    return file;
}

bool Recognition::PictureFile::isDescribedBy(const UsageReport& report) const
{
    return report.hasPictureInfo() && report.describes(suffix, bytes, pixels);
}

void Recognition::start(QWidget* host, const QString& path, const QPoint& topLeft)
{
    ++attachments;
    picturePath = path;
    shown = pictureFile(path);
    current = Result();
    waitingForOwnRequest = false;

    if (!layer->isLoaded()) {
        attached = false;
        current.outcome = Outcome::Unavailable;
        emit finished();
        return;
    }

    attached = true;
    current.outcome = Outcome::Running;
    // A rejection is reported from within attach.
    layer->attach(host, path, topLeft);
    if (current.outcome != Outcome::Running)
        return;

    if (shown.key == held.key && known.contains(held.key)) {
        Result reused = known.value(held.key);
        if (reused.outcome == Outcome::Text) {
            // The layer is active again at once, unless the picture dropped
            // out of the pixmap cache and it recognises it anew.
            reused.text = layer->fullText();
            if (reused.text.isEmpty())
                return;
        }
        finish(reused);
        return;
    }
    held = shown;
}

void Recognition::stop()
{
    ++attachments;
    if (attached)
        layer->detach();
    attached = false;
    current = Result();
    picturePath.clear();
}

void Recognition::onReport(const UsageReport& report)
{
    if (report.isResult() && !report.isRejection() && held.isDescribedBy(report)) {
        // Remembered also when the picture is no longer shown: the layer
        // holds it, and gives it back with no report when it comes again.
        remember(report.foundText() ? Outcome::Text : Outcome::NoText, report.costMs());
    }

    if (!attached || !report.isResult())
        return;
    // Once the outcome is known only a report that names this picture can
    // change it (the layer recognising the picture anew after all).
    if (current.outcome != Outcome::Running && !report.hasPictureInfo())
        return;
    if (report.hasPictureInfo()) {
        if (!shown.isDescribedBy(report))
            return; // a late report for a picture shown before
    } else if (!report.foundText() && !waitingForOwnRequest) {
        // Reports lose their image keys when an earlier report for the same
        // file came first; one that found words is checked against the
        // layer below, one that found none cannot be told from a late
        // report for another picture unless that earlier one was ours.
        return;
    }
    Result result;
    result.costMs = report.costMs();
    if (report.isRejection()) {
        result.outcome = report.isTooLarge() ? Outcome::TooLarge : Outcome::Unsupported;
        finish(result);
        return;
    }
    if (report.foundText()) {
        // The layer reports before it turns active: its text can be asked
        // for once the report has been delivered.
        const int attachment = attachments;
        const bool described = report.hasPictureInfo();
        QTimer::singleShot(0, this, [this, attachment, described, result]() mutable {
            if (attachment != attachments)
                return;
            result.text = layer->fullText();
            // Words found, yet the layer has none: the report was for an
            // earlier request of the same file, and the layer waits for its
            // own.
            if (result.text.isEmpty()) {
                waitingForOwnRequest = waitingForOwnRequest || described;
                return;
            }
            result.outcome = Outcome::Text;
            finish(result);
        });
        return;
    }
    result.outcome = Outcome::NoText;
    finish(result);
}

void Recognition::finish(const Result& result)
{
    current = result;
    if (shown.key == held.key)
        remember(result.outcome, result.costMs);
    emit finished();
}

void Recognition::remember(Outcome outcome, int costMs)
{
    // The text is the layer's to give: it is asked for again at reuse.
    Result result;
    result.outcome = outcome;
    result.costMs = costMs;
    known.insert(held.key, result);
}

int Recognition::lineCount() const
{
    return current.text.isEmpty() ? 0 : current.text.count(QLatin1Char('\n')) + 1;
}

QString Recognition::summary() const
{
    switch (current.outcome) {
    case Outcome::None:
        return QString();
    case Outcome::Running:
        return tr("Recognising…");
    case Outcome::Text: {
        const int lines = lineCount();
        return tr("%1 %2, %3 s")
            .arg(lines)
            .arg(lines == 1 ? tr("line") : tr("lines"))
            .arg(QString::number(current.costMs / 1000.0, 'f', 1));
    }
    case Outcome::NoText:
        return tr("No text found");
    case Outcome::TooLarge:
        return tr("Picture not supported: too large");
    case Outcome::Unsupported:
        return QFileInfo::exists(picturePath) ? tr("Picture not supported: unsupported format")
                                              : tr("Picture not supported: no such file");
    case Outcome::Unavailable:
        return tr("Text recognition unavailable: %1").arg(layer->errorString());
    }
    return QString();
}
