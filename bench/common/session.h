#pragma once

#include <QApplication>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;
class ReportRecorder;

namespace bench {

// What every benchmark's main() sets up first, in this order: the
// environment (initEnvironment), the application, its arguments and a
// temporary folder of its own named after the benchmark; on request the
// module's layer loaded as a host loads it, a recorder of its reports and a
// host widget to lay it over. Destroyed in the reverse order: the host (and
// with it an attached layer) before the application.
class Session
{
public:
    Session(int& argc, char** argv, const QString& name);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const QStringList& args() const { return arguments; }
    // The benchmark's private temporary folder (also TMPDIR).
    const QString& tmp() const { return tmpDir; }

    // "--name N" (or the environment variable env), else fallback.
    int intOption(const QString& name, const char* env, int fallback) const;
    double doubleOption(const QString& name, const char* env, double fallback) const;
    // The word after "--name"; "" without one.
    QString stringOption(const QString& name) const;
    // "--reps N" or BENCH_REPS: how many times each figure is measured.
    int reps(int fallback) const { return intOption(QStringLiteral("--reps"), "BENCH_REPS", fallback); }

    // The layer of the module in dir (the build's module folder when dir is
    // empty), loaded the way a host loads it, with a recorder of its reports.
    // Ends the program with status 2 when it does not load.
    QWidget* layer(const QString& dir = QString());
    ReportRecorder& recorder();
    // A host widget of size, shown unless shown is false.
    QWidget& host(const QSize& size, bool shown = true);

private:
    std::unique_ptr<QApplication> application;
    QStringList arguments;
    QString tmpDir;
    QWidget* loadedLayer = nullptr;
    std::unique_ptr<ReportRecorder> reports;
    std::unique_ptr<QWidget> hostWidget;
};

} // namespace bench
