/*
 * Recognises pictures one after another without a window on screen, writing their text or JSON to
 * one stream and the problems to another. run() starts a picture, waitForOutcome() turns a local
 * event loop until it is finished, late or interrupted, and run() then prints the outcome and
 * stops the recognition before the next start. The layer and the streams belong to the caller;
 * only the host widget is deleted here. Once interrupted, the object stays stopped.
 */
#include "textprinter.h"

#include "modulelayer.h"
#include "recognition.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

namespace {

// The word for the JSON key "reason"; rejections and failures use the words UsageReport tests for.
// Running means the wait ended without an answer; Text has no reason and gives an empty string.
QString reasonOf(Recognition::Outcome outcome)
{
    switch (outcome) {
    case Recognition::Outcome::NoText:
        return QStringLiteral("nowords");
    case Recognition::Outcome::TooLarge:
        return QStringLiteral("toolarge");
    case Recognition::Outcome::Unsupported:
        return QStringLiteral("notsupport");
    case Recognition::Outcome::Failed:
        return QStringLiteral("ocrfail");
    case Recognition::Outcome::Running:
        return QStringLiteral("timeout");
    default:
        return QString();
    }
}

// Writes text as a JSON string, escaped as QJsonDocument does, straight to
// out in pieces: Qt has no JSON writer that streams, and a picture's text
// should not be held once more as one document.
void writeJsonString(QTextStream& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    QString piece;
    piece.reserve(4096 + 8);
    piece += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': piece += QLatin1String("\\\""); break;
        case '\\': piece += QLatin1String("\\\\"); break;
        case '\b': piece += QLatin1String("\\b"); break;
        case '\f': piece += QLatin1String("\\f"); break;
        case '\n': piece += QLatin1String("\\n"); break;
        case '\r': piece += QLatin1String("\\r"); break;
        case '\t': piece += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20) {
                piece += QLatin1String("\\u00");
                piece += QLatin1Char(hex[c.unicode() >> 4]);
                piece += QLatin1Char(hex[c.unicode() & 0xf]);
            } else {
                piece += c;
            }
        }
        // Checked after each character, which adds six at most, so a piece never grows past 4101.
        if (piece.size() >= 4096) {
            out << piece;
            piece.clear();
        }
    }
    piece += QLatin1Char('"');
    out << piece;
}

} // namespace

TextPrinter::TextPrinter(ModuleLayer* layer, QTextStream& out, QTextStream& err, QObject* parent)
    : QObject(parent)
    , layer(layer)
    , out(out)
    , err(err)
    , host(new QWidget)
    , recognition(layer->recognition())
{
    // Never shown: the layer needs a parent to lie on, not a screen.
    host->resize(1, 1);
}

TextPrinter::~TextPrinter()
{
    // The recognition was started on host, so it is stopped and the layer released before host
    // goes.
    recognition->stop();
    layer->release();
    delete host;
}

bool TextPrinter::waitForOutcome()
{
    // A picture may be settled before start() returns; its finished() would then be missed and the
    // loop would run until the timeout.
    if (!recognition->isRunning())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(recognition, &Recognition::finished, &loop, &QEventLoop::quit);
    connect(this, &TextPrinter::interrupted, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // An interrupt() that came before the connections above left only the flag; without this test
    // the loop would wait for a signal already gone.
    if (!stopped)
        loop.exec();
    // Asks the recognition itself, not what ended the loop: an outcome that arrives together with
    // the timeout still counts.
    return !recognition->isRunning();
}

void TextPrinter::interrupt()
{
    // Set before the signal, so that run() finds it when the loop returns.
    stopped = true;
    emit interrupted();
}

int TextPrinter::run(const QStringList& pictures)
{
    // Only ever raised by qMax: no text (1), then a failure (3), then a text still returns 3. An
    // empty list returns AllText.
    int status = AllText;
    for (int i = 0; i < pictures.size() && !stopped; ++i) {
        const QString& path = pictures.at(i);
        recognition->start(host, QFileInfo(path).absoluteFilePath(), QPoint(0, 0));
        const bool answered = waitForOutcome();
        if (stopped)
            break; // nothing is printed of a picture cut short
        const Recognition::Outcome outcome = recognition->outcome();
        const QString text = outcome == Recognition::Outcome::Text ? recognition->text() : QString();

        QString problem;
        // Tested before the outcome, so a timeout counts as a failure. The seconds are whole ones:
        // 300000 ms reads 300 s, 1500 ms reads 1 s.
        if (!answered) {
            problem = QStringLiteral("no result after %1 s").arg(timeoutMs / 1000);
            status = qMax<int>(status, SomeFailed);
        } else if (outcome == Recognition::Outcome::Text) {
        } else if (outcome == Recognition::Outcome::NoText) {
            problem = QStringLiteral("no text found");
            status = qMax<int>(status, SomeWithoutText);
        } else {
            problem = recognition->summary();
            // The summary goes on after the path and a colon, hence the small first letter; it
            // must not be empty here.
            problem[0] = problem.at(0).toLower();
            status = qMax<int>(status, outcome == Recognition::Outcome::Failed ? SomeFailed : SomeRejected);
        }
        if (!problem.isEmpty())
            err << "lumaread-viewer: " << path << ": " << problem << Qt::endl;

        if (json) {
            // One object per line, keys in the order QJsonDocument gave
            // them, written as it goes.
            out << "{\"costtime\":" << recognition->costMs();
            if (answered && outcome == Recognition::Outcome::Failed) {
                out << ",\"error\":";
                writeJsonString(out, recognition->error());
            }
            // The layer hands out text only; where each line lies is not
            // part of what a host can ask it for.
            out << ",\"lines\":[";
            if (!text.isEmpty()) {
                int start = 0;
                // With <= a final newline yields a last, empty line: "a\n" gives "a" and "", while
                // "a\nb" gives "a" and "b", where start ends at 4, past the size of 3.
                for (int line = 0; start <= text.size(); ++line) {
                    int end = text.indexOf(QLatin1Char('\n'), start);
                    if (end < 0)
                        end = text.size();
                    out << (line > 0 ? ",{\"text\":" : "{\"text\":");
                    writeJsonString(out, text.mid(start, end - start));
                    out << '}';
                    start = end + 1;
                }
            }
            out << "],\"path\":";
            writeJsonString(out, path);
            out << ",\"reason\":";
            writeJsonString(out, reasonOf(outcome));
            out << ",\"status\":" << (outcome == Recognition::Outcome::Text ? "\"success\"" : "\"fail\"");
            out << ",\"text\":";
            writeJsonString(out, text);
            out << "}\n";
        } else {
            // The form feed goes before every picture but the first, even one without text, so the
            // n-th section belongs to the n-th picture.
            if (i > 0)
                out << "\f\n";
            if (!text.isEmpty())
                out << text << '\n';
        }
        // Hands over this picture's result before the next one, which may take minutes.
        out.flush();
        recognition->stop();
    }
    return status;
}
