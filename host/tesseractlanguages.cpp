/*
 * Asks a Tesseract program for its languages in a child process and words the texts that name
 * languages and their packages. lookUp() returns at once; a failed start, an exit and the timeout
 * all end in done(), which settles the result, drops the process and emits finished(). The process
 * pointer is also the state: while it is set a lookup is under way, and the list and the error
 * hold an answer only after finished().
 */
#include "tesseractlanguages.h"

#include "platform/languagecodes.h"

#include <QHash>
#include <QProcess>
#include <QTimer>

namespace {

// Long enough for a cold start of Tesseract on a slow disk (a warm one
// answers in about 0.05 s here); the menu must not wait for ever.
constexpr int kListTimeoutMs = 15000;

// Names for the codes of the languages most screenshots are in; the others
// are shown by their code.
const QHash<QString, QString>& languageNames()
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("ara"), QStringLiteral("Arabic")},
        {QStringLiteral("ces"), QStringLiteral("Czech")},
        {QStringLiteral("chi_sim"), QStringLiteral("Chinese, simplified")},
        {QStringLiteral("chi_tra"), QStringLiteral("Chinese, traditional")},
        {QStringLiteral("dan"), QStringLiteral("Danish")},
        {QStringLiteral("deu"), QStringLiteral("German")},
        {QStringLiteral("ell"), QStringLiteral("Greek")},
        {QStringLiteral("eng"), QStringLiteral("English")},
        {QStringLiteral("fin"), QStringLiteral("Finnish")},
        {QStringLiteral("fra"), QStringLiteral("French")},
        {QStringLiteral("heb"), QStringLiteral("Hebrew")},
        {QStringLiteral("hin"), QStringLiteral("Hindi")},
        {QStringLiteral("hun"), QStringLiteral("Hungarian")},
        {QStringLiteral("ita"), QStringLiteral("Italian")},
        {QStringLiteral("jpn"), QStringLiteral("Japanese")},
        {QStringLiteral("kor"), QStringLiteral("Korean")},
        {QStringLiteral("nld"), QStringLiteral("Dutch")},
        {QStringLiteral("nor"), QStringLiteral("Norwegian")},
        {QStringLiteral("pol"), QStringLiteral("Polish")},
        {QStringLiteral("por"), QStringLiteral("Portuguese")},
        {QStringLiteral("rus"), QStringLiteral("Russian")},
        {QStringLiteral("spa"), QStringLiteral("Spanish")},
        {QStringLiteral("swe"), QStringLiteral("Swedish")},
        {QStringLiteral("tur"), QStringLiteral("Turkish")},
        {QStringLiteral("ukr"), QStringLiteral("Ukrainian")},
    };
    return names;
}

} // namespace

TesseractLanguages::TesseractLanguages(QObject* parent)
    : QObject(parent)
{
}

TesseractLanguages::~TesseractLanguages()
{
    if (process) {
        // No answer any more: whoever listens may be going away with us.
        process->disconnect(this);
        process->kill();
        // The QProcess is our child and is destroyed right after this; the wait, a second at most,
        // lets the killed program end first.
        process->waitForFinished(1000);
    }
}

void TesseractLanguages::lookUp(const QString& program)
{
    // A second call during a lookup is ignored, even for another program; its caller gets the
    // finished() of the first.
    if (process)
        return;
    found.clear();
    problem.clear();
    process = new QProcess(this);
    // Connected before start(), which may itself report the failure. Only FailedToStart is
    // handled, because no finished() follows it; a crash is reported by both signals and is left
    // to the handler below.
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            done(tr("cannot run %1: %2").arg(process->program(), process->errorString()));
    });
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this](int code, QProcess::ExitStatus status) {
                // The exit code means nothing after a crash, so the exit status is tested as well.
                if (status != QProcess::NormalExit || code != 0) {
                    const QString said = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
                    done(tr("%1 --list-langs failed%2")
                             .arg(process->program(), said.isEmpty() ? QString() : QStringLiteral(": ") + said));
                    return;
                }
                // Tesseract 4 and 5 write the list to standard output, 3 to
                // standard error.
                found = parse(process->readAllStandardOutput() + process->readAllStandardError());
                done(found.isEmpty() ? tr("%1 lists no languages").arg(process->program()) : QString());
            });
    QProcess* asked = process;
    // done() deletes the process only later, so this timer can still fire after a new lookup has
    // begun; comparing the pointers keeps it from ending that one.
    QTimer::singleShot(kListTimeoutMs, asked, [this, asked] {
        if (asked != process)
            return;
        // kill() does not wait: done() has disconnected the process before its end could count as
        // a second answer.
        asked->kill();
        done(tr("%1 --list-langs gave no answer").arg(asked->program()));
    });
    process->start(program, {QStringLiteral("--list-langs")}, QIODevice::ReadOnly);
}

void TesseractLanguages::done(const QString& error)
{
    if (!process)
        return;
    problem = error;
    // An error and a list exclude each other: codes() is empty whenever error() is not.
    if (!error.isEmpty())
        found.clear();
    process->disconnect(this);
    // Deleted later, since done() usually runs inside a signal of this very process.
    process->deleteLater();
    process = nullptr;
    // Emitted last, with process already null, so that a listener may start the next lookup from
    // its slot.
    emit finished();
}

QStringList TesseractLanguages::parse(const QByteArray& listing)
{
    return lumaread::parseLanguageListing(listing);
}

QString TesseractLanguages::displayName(const QString& code)
{
    const QString name = languageNames().value(code);
    return name.isEmpty() ? code : QStringLiteral("%1 (%2)").arg(name, code);
}

QString TesseractLanguages::packageName(const QString& code)
{
    return lumaread::languagePackage(code);
}

QString TesseractLanguages::missingNote(const QStringList& codes)
{
    QStringList names;
    QStringList packages;
    for (const QString& code : codes) {
        names << displayName(code);
        packages << packageName(code);
    }
    // For deu and fra this names "German (deu), French (fra)" and puts both packages, parted by a
    // space, into one apt command.
    return tr("Reading English: Tesseract has no language data for %1, the language of your desktop; "
              "apt install %2 adds it")
        .arg(names.join(QStringLiteral(", ")), packages.join(QLatin1Char(' ')));
}
