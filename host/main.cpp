// lumaread-viewer: a picture viewer whose pictures' text can be selected and
// copied, and, with --print-text, a command that prints that text.
#include "modulelayer.h"
#include "textprinter.h"
#include "usagereport.h"
#include "viewerwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool wantsPrintText(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--print-text") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when the application is made, so this looks at
    // the arguments before Qt does: printing text needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !hasDisplay()) {
        if (wantsPrintText(argc, argv)) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        } else {
            std::fprintf(stderr, "lumaread-viewer: no display (DISPLAY and WAYLAND_DISPLAY are not "
                                 "set); use --print-text PICTURE... to print the text of pictures\n");
            return 2;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lumaread-viewer"));
    QApplication::setApplicationVersion(QStringLiteral(LUMAREAD_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows pictures with their text selectable, or prints their text."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption moduleOption(
        QStringLiteral("module"),
        QStringLiteral("Load lumaread_sdk from <dir> (default: %1).").arg(ModuleLayer::defaultModuleDir()),
        QStringLiteral("dir"));
    const QCommandLineOption printOption(
        QStringLiteral("print-text"),
        QStringLiteral("Print the text of the pictures instead of showing them; no display needed. "
                       "Exit status 0 when every picture gave text, 1 when some gave none, 2 when "
                       "some were rejected or the module could not be loaded."));
    const QCommandLineOption jsonOption(
        QStringLiteral("json"), QStringLiteral("With --print-text: one JSON object per picture."));
    const QCommandLineOption verboseOption(
        QStringLiteral("verbose"), QStringLiteral("Write every usage report to stderr, one JSON line each."));
    parser.addOptions({moduleOption, printOption, jsonOption, verboseOption});
    parser.addPositionalArgument(QStringLiteral("picture"), QStringLiteral("Pictures to show or print."),
                                 QStringLiteral("[picture...]"));
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList pictures = parser.positionalArguments();
    const bool printText = parser.isSet(printOption);
    if (printText && pictures.isEmpty()) {
        err << "lumaread-viewer: --print-text needs at least one picture" << Qt::endl;
        return 2;
    }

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
        TextPrinter printer(&layer, out, err);
        printer.setJson(parser.isSet(jsonOption));
        return printer.run(pictures);
    }

    ViewerWindow window(&layer);
    window.show();
    if (!pictures.isEmpty())
        window.openPicture(pictures.first());
    return app.exec();
}
