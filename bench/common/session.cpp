/*
 * Sets up a benchmark's process and creates the costlier parts only when asked. layer() loads the
 * module once and makes the recorder with it, so recorder() calls layer() first and its reference
 * is valid from then on. The option readers work on the argument list kept at construction.
 */
#include "session.h"

#include "benchsupport.h"
#include "reportrecorder.h"

#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

// The environment comes before the application, which reads it.
QApplication* startApplication(int& argc, char** argv)
{
    initEnvironment();
    return new QApplication(argc, argv);
}

} // namespace

Session::Session(int& argc, char** argv, const QString& name)
    : application(startApplication(argc, argv))
    , arguments(QApplication::arguments())
    , tmpDir(usePrivateTempDir(name))
{
}

Session::~Session()
{
    // The host goes while the recorder still exists, and both go before the application.
    hostWidget.reset();
    reports.reset();
}

int Session::intOption(const QString& name, const char* env, int fallback) const
{
    // The qualifier is needed: unqualified, the name would find this member instead of the free
    // function.
    return bench::intOption(arguments, name, env, fallback);
}

double Session::doubleOption(const QString& name, const char* env, double fallback) const
{
    return bench::doubleOption(arguments, name, env, fallback);
}

QString Session::stringOption(const QString& name) const
{
    const int at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

QWidget* Session::layer(const QString& dir)
{
    // The first call decides the module; a later call gets the same layer whatever dir it passes.
    if (loadedLayer)
        return loadedLayer;
    QString error;
    loadedLayer = loadLayer(dir.isEmpty() ? moduleDir() : dir, &error);
    if (!loadedLayer) {
        std::fprintf(stderr, "cannot load the module: %s\n", qPrintable(error));
        std::exit(2);
    }
    reports = std::make_unique<ReportRecorder>(loadedLayer);
    return loadedLayer;
}

ReportRecorder& Session::recorder()
{
    layer();
    return *reports;
}

QWidget& Session::host(const QSize& size, bool shown)
{
    if (!hostWidget)
        hostWidget = std::make_unique<QWidget>();
    hostWidget->resize(size);
    if (shown)
        hostWidget->show();
    return *hostWidget;
}

} // namespace bench
