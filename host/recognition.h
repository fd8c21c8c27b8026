#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

class ModuleLayer;
class QWidget;
class UsageReport;

// Follows the picture the layer lies over from attach to the outcome of its
// recognition. The module layer owns one; hosts show one picture at a time.
//
// The layer reports outcomes without naming the request, so a report is
// matched to the picture by its image keys (suffix, byte size, pixel size):
// a late report for a picture shown before is not taken for this one's. And
// the layer starts no recognition for the picture it already holds, so no
// report comes then; the outcome it had is remembered and given again.
class Recognition : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { None, Running, Text, NoText, TooLarge, Unsupported, Failed, Unavailable };
    Q_ENUM(Outcome)

    explicit Recognition(ModuleLayer* layer, QObject* parent = nullptr);

    // Attaches the layer to host at topLeft for the picture at path.
    void start(QWidget* host, const QString& path, const QPoint& topLeft);
    // Detaches the layer.
    void stop();

    Outcome outcome() const { return current.outcome; }
    bool isRunning() const { return current.outcome == Outcome::Running; }
    QString path() const { return picturePath; }
    int costMs() const { return current.costMs; }
    // The layer's full text, once the outcome is Text.
    QString text() const { return current.text; }
    // Why the recognition failed, in the engine's words, once the outcome is
    // Failed (may be empty).
    QString error() const { return current.error; }
    int lineCount() const;
    // One line for a status bar: "12 lines, 1.4 s", "No text found", ...
    QString summary() const;
    // True when the outcome is one the user should be told about at once:
    // the picture was turned away or its recognition failed.
    bool isProblem() const;

signals:
    // The outcome is known (it may be given again when a later report for
    // the same picture arrives).
    void finished();

private:
    struct Result
    {
        Outcome outcome = Outcome::None;
        int costMs = 0;
        QString text;
        QString error;
    };
    // A picture file as the reports describe it, and as it is remembered.
    struct PictureFile
    {
        QString key; // absolute path, modification time, size and the languages
        QString suffix;
        qint64 bytes = 0;
        QSize pixels;
        bool isDescribedBy(const UsageReport& report) const;
    };

    PictureFile pictureFile(const QString& path) const;
    void onReport(const UsageReport& report);
    void finish(const Result& result);
    // Records the outcome of the picture the layer holds.
    void remember(const Result& result);
    static Result resultOf(const UsageReport& report);

    ModuleLayer* layer = nullptr;
    QString picturePath;
    PictureFile shown;
    bool attached = false;
    // Counts start() and stop(), so that a deferred look at the layer knows
    // whether it still concerns the same attachment.
    int attachments = 0;
    // A report for this file found words the layer did not show: it was for
    // an earlier request of the file, and the layer's own is still to come.
    bool waitingForOwnRequest = false;
    Result current;
    // The picture the layer holds (its last admitted new picture), and the
    // outcomes of the pictures it recognised, by file key.
    PictureFile held;
    QHash<QString, Result> known;
};
