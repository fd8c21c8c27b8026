// lumaread-viewer: a picture viewer whose pictures' text can be selected and
// copied, and, with --print-text, a command that prints that text.
#include "modulelayer.h"
#include "signalquitter.h"
#include "tesseractlanguages.h"
#include "textprinter.h"
#include "usagereport.h"
#include "viewerwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool wantsAny(int argc, char** argv, std::initializer_list<const char*> options)
{
    for (int i = 1; i < argc; ++i) {
        for (const char* option : options) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

// Keeps standard output for the printed text alone: whatever else writes to
// it from now on (a library, or a child process that inherits it, such as
// Tesseract) writes to standard error instead. Returns the descriptor the
// text is to be written to.
int setAsideStandardOutput()
{
#ifdef Q_OS_UNIX
    std::fflush(stdout);
    const int text = ::dup(STDOUT_FILENO);
    if (text < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return STDOUT_FILENO;
    // Ours alone: no child inherits it.
    ::fcntl(text, F_SETFD, FD_CLOEXEC);
    return text;
#else
    return fileno(stdout);
#endif
}

// Without a session (root in a container, a job started by cron)
// XDG_RUNTIME_DIR is not set, and Qt says so on standard error as it makes
// its own fallback folder, for --help too. The viewer names that same
// folder, <temporary folder>/runtime-<user>, made as Qt makes it (mode
// 0700), so that Qt finds a runtime folder and has nothing to say. A folder
// of that name that is not ours alone is left to Qt, which tells what is
// wrong with it.
void provideRuntimeFolder()
{
#ifdef Q_OS_UNIX
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const uid_t uid = ::geteuid();
    const passwd* account = ::getpwuid(uid);
    const QByteArray user = account && account->pw_name ? QByteArray(account->pw_name) : QByteArray::number(uid);
    const QByteArray path = QFile::encodeName(QDir::tempPath()) + "/runtime-" + user;
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return;
    struct stat info;
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid
        || (info.st_mode & 07777) != 0700)
        return;
    qputenv("XDG_RUNTIME_DIR", path);
#endif
}

QStringList languageCodes(const QString& option)
{
    return option.split(QLatin1Char('+'), Qt::SkipEmptyParts);
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when the application is made, so this looks at
    // the arguments before Qt does: printing text, help or the version needs
    // no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !hasDisplay()) {
        if (wantsAny(argc, argv, {"--print-text", "-h", "-?", "--help", "--help-all", "-v", "--version"})) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        } else {
            std::fprintf(stderr, "lumaread-viewer: no display (DISPLAY and WAYLAND_DISPLAY are not "
                                 "set); use --print-text PICTURE... to print the text of pictures\n");
            return 2;
        }
    }

    provideRuntimeFolder();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lumaread-viewer"));
    QApplication::setOrganizationName(QStringLiteral("lumaread"));
    QApplication::setApplicationVersion(QStringLiteral(LUMAREAD_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows pictures with their text selectable, or prints their text."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption moduleOption(
        QStringLiteral("module"),
        QStringLiteral("Load lumaread_sdk from <dir> (default: %1).").arg(ModuleLayer::defaultModuleDir()),
        QStringLiteral("dir"));
    const QCommandLineOption printOption(
        QStringLiteral("print-text"),
        QStringLiteral("Print the text of the pictures instead of showing them; no display needed. "
                       "Exit status 0 when every picture gave text, 1 when some gave none, 2 when "
                       "some were rejected or the module could not be loaded, 3 when the "
                       "recognition of some failed (Tesseract's reason goes to stderr)."));
    const QCommandLineOption jsonOption(
        QStringLiteral("json"), QStringLiteral("With --print-text: one JSON object per picture."));
    const QCommandLineOption verboseOption(
        QStringLiteral("verbose"), QStringLiteral("Write every usage report to stderr, one JSON line each."));
    const QCommandLineOption languageOption(
        QStringLiteral("lang"),
        QStringLiteral("Read the text in these Tesseract languages, codes joined by + (e.g. deu+eng). "
                       "Default: eng, or in the viewer the choice of its Language menu. "
                       "apt-get install tesseract-ocr-LANG adds one."),
        QStringLiteral("codes"));
    parser.addOptions({moduleOption, printOption, jsonOption, languageOption, verboseOption});
    parser.addPositionalArgument(QStringLiteral("picture"), QStringLiteral("Pictures to show or print."),
                                 QStringLiteral("[picture...]"));
    // An option the viewer does not know (also a picture named "-x.png":
    // pass it as ./-x.png or after --) is a usage error, status 2 as every
    // other one, never the "no text" of status 1 that QCommandLineParser's
    // own handling exits with.
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "lumaread-viewer: %s (a picture whose name starts with '-' goes after --, "
                             "or as ./NAME)\n",
                     qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(helpOption))
        parser.showHelp(0);
    if (parser.isSet(versionOption))
        parser.showVersion();

    // SIGTERM, SIGINT and SIGHUP end the viewer as closing it does: the
    // layer goes with its Tesseract runs and private folders.
    SignalQuitter quitter;

    const QStringList pictures = parser.positionalArguments();
    const bool printText = parser.isSet(printOption);
    QFile textOut;
    textOut.open(printText ? setAsideStandardOutput() : fileno(stdout), QIODevice::WriteOnly,
                 printText ? QFileDevice::AutoCloseHandle : QFileDevice::DontCloseHandle);
    QTextStream out(&textOut);
    QTextStream err(stderr);
    if (printText && pictures.isEmpty()) {
        err << "lumaread-viewer: --print-text needs at least one picture" << Qt::endl;
        return 2;
    }
    const QStringList languages = languageCodes(parser.value(languageOption));
    if (parser.isSet(languageOption) && languages.isEmpty()) {
        err << "lumaread-viewer: --lang needs language codes, e.g. --lang eng or --lang deu+eng" << Qt::endl;
        return 2;
    }

    // Destroyed before the application, and with it the layer and what it
    // keeps of the pictures, however this function returns.
    ModuleLayer layer;
    const QString moduleDir =
        parser.isSet(moduleOption) ? parser.value(moduleOption) : ModuleLayer::defaultModuleDir();
    if (!layer.load(moduleDir))
        err << "lumaread-viewer: " << layer.errorString() << Qt::endl;
    if (parser.isSet(verboseOption)) {
        QObject::connect(&layer, &ModuleLayer::reported, &layer, [&err](const UsageReport& report) {
            err << QString::fromUtf8(report.toJsonLine());
            err.flush();
        });
    }

    if (printText) {
        if (!layer.isLoaded())
            return TextPrinter::SomeRejected;
        if (!languages.isEmpty() && !layer.setLanguages(languages))
            err << "lumaread-viewer: this module reads English only; --lang is ignored" << Qt::endl;
        if (!layer.missingLanguages().isEmpty())
            err << "lumaread-viewer: " << TesseractLanguages::missingNote(layer.missingLanguages()) << Qt::endl;
        TextPrinter printer(&layer, out, err);
        printer.setJson(parser.isSet(jsonOption));
        QObject::connect(&quitter, &SignalQuitter::received, &printer, &TextPrinter::interrupt);
        const int status = printer.run(pictures);
        return quitter.receivedSignal() ? quitter.exitStatus() : status;
    }

    ViewerWindow window(&layer);
    if (!languages.isEmpty())
        window.useLanguages(languages);
    if (!pictures.isEmpty())
        window.sizeForPicture(pictures.first());
    window.show();
    // A file manager opens several files with one viewer (Exec=... %F).
    window.openPictures(pictures);
    QObject::connect(&quitter, &SignalQuitter::received, &app, &QCoreApplication::quit);
    const int status = app.exec();
    return quitter.receivedSignal() ? quitter.exitStatus() : status;
}
