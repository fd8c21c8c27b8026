/*
 * Brings up a separate accessibility stack for tests: an X display, a session bus, the AT-SPI
 * launcher with its bus, and the registry. The order in start() is fixed, since each step needs an
 * address or display from an earlier one, and environment() passes these on to the programs
 * started. A step that fails returns through fail(), which keeps the reason and ends the processes
 * started so far. stop() therefore has to cope with a session that is only partly up.
 */
#include "common/atspisession.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

namespace {

// Where Debian's at-spi2-core puts its two daemons.
const QString kLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString kRegistry = QStringLiteral("/usr/libexec/at-spi2-registryd");

bool executable(const QString& path)
{
    // Directories usually carry the execute bit too, so isFile() is needed to keep them out.
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Asks the process to end and kills it if it is still there after 3 seconds. A null pointer is
// accepted, and the reset leaves one behind, so calling this again does nothing.
void endProcess(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(3000);
    }
    process.reset();
}

} // namespace

AtSpiSession::~AtSpiSession()
{
    stop();
}

void AtSpiSession::stop()
{
    // The registry is a client of the accessibility bus, so it goes while that bus is still up.
    endProcess(registry);
    // The launcher ends the accessibility bus it started.
    endProcess(launcher);
    // The bus daemon forked away from the QProcess that started it, so only its process id can end
    // it. The test for a positive id matters: kill() with 0 or a negative number signals whole
    // groups of processes. Resetting to -1 keeps a second stop() from hitting an id the system has
    // given to another process.
    if (sessionBusPid > 0) {
        ::kill(pid_t(sessionBusPid), SIGTERM);
        sessionBusPid = -1;
    }
}

// Returns false so that start() can fail in one statement. isMissing tells a program that is not
// installed from one that did not work.
bool AtSpiSession::fail(const QString& why, bool isMissing)
{
    problem = why;
    programMissing = isMissing;
    stop();
    return false;
}

QString AtSpiSession::python()
{
    // pyenv and virtual environments put a python3 first on PATH that has
    // no system packages; pyatspi is Debian's (python3-pyatspi).
    return executable(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                          : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

QProcessEnvironment AtSpiSession::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(xvfb.display()));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(sessionBus));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    // These three would lead programs back to the user's own desktop: its Wayland compositor, its
    // X credentials and its accessibility bus.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    // Not QT_LINUX_ACCESSIBILITY_ALWAYS_ON: on Qt 5.15 it makes the bridge
    // register before its accessibility bus connection is up ("Error in
    // contacting registry: ... Not connected to D-Bus server") and the
    // application never appears. The root window's property turns Qt's
    // accessibility on by itself.
    env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    return env;
}

// Runs a program to its end inside this session and returns its standard output, waiting at most
// 10 seconds. A timeout, a crash and a nonzero exit code all set ok to false; output written
// before that is still returned.
QByteArray AtSpiSession::run(const QString& program, const QStringList& arguments, bool* ok) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    const bool ended = process.waitForFinished(10000);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    if (ok)
        *ok = ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

bool AtSpiSession::start()
{
    struct Needed
    {
        QString path;
        QString package;
    };
    const QString dbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString dbusSend = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    // A program that was not found has an empty path here, so one test covers them all before
    // anything is started.
    const QList<Needed> needed{{dbusDaemon, QStringLiteral("dbus (dbus-daemon)")},
                               {dbusSend, QStringLiteral("dbus-bin (dbus-send)")},
                               {xprop, QStringLiteral("x11-utils (xprop)")},
                               {executable(kLauncher) ? kLauncher : QString(), QStringLiteral("at-spi2-core")},
                               {executable(kRegistry) ? kRegistry : QString(), QStringLiteral("at-spi2-core")},
                               {python(), QStringLiteral("python3")}};
    for (const Needed& n : needed) {
        if (n.path.isEmpty())
            return fail(QStringLiteral("not installed: package %1").arg(n.package), true);
    }
    bool ok = false;
    // Only a real import shows whether the chosen interpreter can see the module.
    run(python(), {QStringLiteral("-c"), QStringLiteral("import pyatspi")}, &ok);
    if (!ok)
        return fail(QStringLiteral("%1 has no pyatspi (package python3-pyatspi)").arg(python()), true);

    if (!xvfb.start())
        return fail(xvfb.error(), xvfb.error().contains(QLatin1String("not installed")));

    // A session bus of our own: the daemon forks, prints its address and
    // its process id, and lives until it is ended.
    const QList<QByteArray> bus =
        run(dbusDaemon, {QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
                         QStringLiteral("--print-pid=1")},
            &ok)
            .split('\n');
    // The output is the address, a line break, the process id and a line break, which splits into
    // three parts, the last one empty. Fewer than two parts means the id is missing.
    if (!ok || bus.size() < 2 || bus.at(0).isEmpty())
        return fail(QStringLiteral("no session bus could be started"));
    sessionBus = bus.at(0).trimmed();
    // Text that is not a number becomes 0, which stop() leaves alone.
    sessionBusPid = bus.at(1).trimmed().toLongLong();

    launcher = std::make_unique<QProcess>();
    launcher->setProcessEnvironment(environment());
    launcher->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    launcher->start(kLauncher, {QStringLiteral("--launch-immediately")});
    // This only tells that the process runs; the bus may come up later, so its address is polled
    // for below.
    if (!launcher->waitForStarted())
        return fail(QStringLiteral("at-spi-bus-launcher did not start"));

    // The launcher owns org.a11y.Bus on the session bus once the
    // accessibility bus is up; its address is the answer to GetAddress.
    QElapsedTimer clock;
    clock.start();
    while (a11yBus.isEmpty() && clock.elapsed() < 10000) {
        const QByteArray reply = run(dbusSend, {QStringLiteral("--session"), QStringLiteral("--dest=org.a11y.Bus"),
                                                QStringLiteral("--print-reply"), QStringLiteral("/org/a11y/bus"),
                                                QStringLiteral("org.a11y.Bus.GetAddress")});
        // The address stands between the first and the last quote of the reply. In string "abc"
        // the quotes are at 7 and 11, so mid(8, 3) gives abc. Without an answer both are -1 and
        // the loop tries again after 50 ms.
        const int open = reply.indexOf('"');
        const int close = reply.lastIndexOf('"');
        if (open >= 0 && close > open)
            a11yBus = reply.mid(open + 1, close - open - 1);
        else
            QThread::msleep(50);
    }
    if (a11yBus.isEmpty())
        return fail(QStringLiteral("the accessibility bus did not come up"));

    // Applications on this display find the accessibility bus through this property, as
    // environment() removes the variable that would name it.
    run(xprop, {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("AT_SPI_BUS"), QStringLiteral("8s"),
                QStringLiteral("-set"), QStringLiteral("AT_SPI_BUS"), QString::fromLatin1(a11yBus)},
        &ok);
    if (!ok)
        return fail(QStringLiteral("xprop could not set AT_SPI_BUS on the root window"));

    registry = std::make_unique<QProcess>();
    registry->setProcessEnvironment(environment());
    registry->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    registry->start(kRegistry, {QStringLiteral("--use-gnome-session=false")});
    if (!registry->waitForStarted())
        return fail(QStringLiteral("at-spi2-registryd did not start"));
    // The clock still runs from before the wait for the bus: if that took 4 seconds, 16 are left
    // here.
    while (clock.elapsed() < 20000) {
        // The question goes to the bus daemon itself, which can answer before the registry has
        // taken its name.
        const QByteArray reply =
            run(dbusSend, {QStringLiteral("--bus=") + QString::fromLatin1(a11yBus),
                           QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("--print-reply"),
                           QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                           QStringLiteral("string:org.a11y.atspi.Registry")});
        if (reply.contains("boolean true"))
            return true;
        QThread::msleep(50);
    }
    return fail(QStringLiteral("the accessibility registry did not come up"));
}
