#include "textprinter.h"

#include "modulelayer.h"
#include "recognition.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

namespace {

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
    recognition->stop();
    layer->release();
    delete host;
}

bool TextPrinter::waitForOutcome()
{
    if (!recognition->isRunning())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(recognition, &Recognition::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
    return !recognition->isRunning();
}

int TextPrinter::run(const QStringList& pictures)
{
    int status = AllText;
    for (int i = 0; i < pictures.size(); ++i) {
        const QString& path = pictures.at(i);
        recognition->start(host, QFileInfo(path).absoluteFilePath(), QPoint(0, 0));
        const bool answered = waitForOutcome();
        const Recognition::Outcome outcome = recognition->outcome();
        const QString text = outcome == Recognition::Outcome::Text ? recognition->text() : QString();

        QString problem;
        if (!answered) {
            problem = QStringLiteral("no result after %1 s").arg(timeoutMs / 1000);
            status = qMax<int>(status, SomeFailed);
        } else if (outcome == Recognition::Outcome::Text) {
        } else if (outcome == Recognition::Outcome::NoText) {
            problem = QStringLiteral("no text found");
            status = qMax<int>(status, SomeWithoutText);
        } else {
            problem = recognition->summary();
            problem[0] = problem.at(0).toLower();
            status = qMax<int>(status, outcome == Recognition::Outcome::Failed ? SomeFailed : SomeRejected);
        }
        if (!problem.isEmpty())
            err << "lumaread-viewer: " << path << ": " << problem << Qt::endl;

        if (json) {
            QJsonObject object;
            object.insert(QStringLiteral("path"), path);
            object.insert(QStringLiteral("status"), outcome == Recognition::Outcome::Text
                                                        ? QStringLiteral("success")
                                                        : QStringLiteral("fail"));
            object.insert(QStringLiteral("reason"), reasonOf(outcome));
            if (answered && outcome == Recognition::Outcome::Failed)
                object.insert(QStringLiteral("error"), recognition->error());
            object.insert(QStringLiteral("costtime"), recognition->costMs());
            object.insert(QStringLiteral("text"), text);
            // The layer hands out text only; where each line lies is not
            // part of what a host can ask it for.
            QJsonArray lines;
            if (!text.isEmpty()) {
                for (const QString& line : text.split(QLatin1Char('\n')))
                    lines.append(QJsonObject{{QStringLiteral("text"), line}});
            }
            object.insert(QStringLiteral("lines"), lines);
            out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << '\n';
        } else {
            if (i > 0)
                out << "\f\n";
            if (!text.isEmpty())
                out << text << '\n';
        }
        out.flush();
        recognition->stop();
    }
    return status;
}
