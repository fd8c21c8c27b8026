#include "recognition.h"

#include "formatplugins.h"
#include "modulelayer.h"
#include "shownpicture.h"
#include "usagereport.h"

#include <QFileInfo>
#include <QImageReader>
#include <QTimer>

namespace {

// The layer's admission limit, as the viewer sets it: the layer says no
// more than "too large", so the viewer tells the user the number itself.
constexpr qint64 kLayerPixelLimit = shownpicture::kMaxPixels;

} // namespace

Recognition::Recognition(ModuleLayer* layer, QObject* parent)
    : QObject(parent)
    , layer(layer)
{
    connect(layer, &ModuleLayer::reported, this, &Recognition::onReport);
}

Recognition::PictureFile Recognition::pictureFile(const QString& path) const
{
    const QFileInfo info(path);
    PictureFile file;
    // The layer recognises a picture anew when it is to be read in other
    // languages; so is it remembered.
    file.key = info.absoluteFilePath() + QLatin1Char('|')
        + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|')
        + QString::number(info.size()) + QLatin1Char('|') + layer->languages().join(QLatin1Char('+'));
    file.suffix = info.suffix();
    file.bytes = info.size();
    // Only a regular file is asked: opening a FIFO waits for a writer.
    if (info.isFile())
        file.pixels = shownpicture::size(path);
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

    // A failed recognition is tried again by the layer: nothing to reuse.
    if (shown.key == held.key && known.contains(held.key)
        && known.value(held.key).outcome != Outcome::Failed) {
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
        remember(resultOf(report));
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
        // The layer's reading of the header (Qt's reader tells no size for
        // some pictures, a top-down BMP among them).
        if (report.pictureSize().isValid())
            shown.pixels = report.pictureSize();
        finish(result);
        return;
    }
    if (report.foundText()) {
        // The text is asked for once the report has been delivered, outside
        // the layer's call that sent it.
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
    finish(resultOf(report));
}

Recognition::Result Recognition::resultOf(const UsageReport& report)
{
    // The text is the layer's to give: it is asked for when it is shown.
    Result result;
    result.costMs = report.costMs();
    if (report.foundText()) {
        result.outcome = Outcome::Text;
    } else if (report.isEngineFailure()) {
        result.outcome = Outcome::Failed;
        result.error = report.errorText();
    } else {
        result.outcome = Outcome::NoText;
    }
    return result;
}

void Recognition::finish(const Result& result)
{
    current = result;
    if (shown.key == held.key)
        remember(result);
    emit finished();
}

void Recognition::remember(const Result& result)
{
    Result kept = result;
    kept.text.clear();
    known.insert(held.key, kept);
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
        if (shown.pixels.width() > 32767 || shown.pixels.height() > 32767)
            return tr("Picture not supported: too large (%1 × %2 pixels; Tesseract reads no side longer than 32767)")
                .arg(shown.pixels.width())
                .arg(shown.pixels.height());
        return tr("Picture not supported: too large (%1 × %2 = %3 pixels; the limit is %4)")
            .arg(shown.pixels.width())
            .arg(shown.pixels.height())
            .arg(qint64(shown.pixels.width()) * shown.pixels.height())
            .arg(kLayerPixelLimit);
    case Outcome::Unsupported: {
        if (!QFileInfo::exists(picturePath))
            return tr("Picture not supported: no such file");
        if (!QFileInfo(picturePath).isFile())
            return tr("Picture not supported: not a regular file");
        const QString hint = FormatPlugins::missingPluginHint(picturePath);
        return hint.isEmpty() ? tr("Picture not supported: unsupported format")
                              : tr("Picture not supported: %1").arg(hint);
    }
    case Outcome::Failed:
        return current.error.isEmpty() ? tr("Text recognition failed")
                                       : tr("Text recognition failed: %1").arg(current.error);
    case Outcome::Unavailable:
        return tr("Text recognition unavailable: %1").arg(layer->errorString());
    }
    return QString();
}

bool Recognition::isProblem() const
{
    switch (current.outcome) {
    case Outcome::TooLarge:
    case Outcome::Unsupported:
    case Outcome::Failed:
    case Outcome::Unavailable:
        return true;
    default:
        return false;
    }
}
