#include "common/xvfbserver.h"

#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

XvfbServer::~XvfbServer()
{
    stop();
}

void XvfbServer::stop()
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

void XvfbServer::useForTheApplication() const
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", displayName);
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XAUTHORITY");
    // No OpenGL is drawn; probing for it loads Mesa, which leaves
    // allocations behind when it is unloaded at exit.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
}

bool XvfbServer::start(const QByteArray& screen, int dpi)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        problem = QStringLiteral("Xvfb is not installed (package xvfb)");
        return false;
    }
    // -displayfd: the server takes the first free display and writes its
    // number to this pipe once it accepts connections.
    int ready[2];
    if (::pipe(ready) != 0) {
        problem = QStringLiteral("no pipe: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    const QByteArray path = program.toLocal8Bit();
    const QByteArray fd = QByteArray::number(ready[1]);
    const QByteArray resolution = QByteArray::number(dpi);
    // -noreset: an X server resets when its last client leaves, and with it
    // goes what was set on the root window (a session's AT_SPI_BUS, set by
    // xprop, which leaves at once).
    pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (dpi > 0)
            ::execl(path.constData(), "Xvfb", "-displayfd", fd.constData(), "-screen", "0",
                    screen.constData(), "-dpi", resolution.constData(), "-nolisten", "tcp", "-noreset",
                    static_cast<char*>(nullptr));
        else
            ::execl(path.constData(), "Xvfb", "-displayfd", fd.constData(), "-screen", "0",
                    screen.constData(), "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    if (pid < 0) {
        ::close(ready[0]);
        problem = QStringLiteral("cannot start Xvfb");
        return false;
    }

    QByteArray number;
    pollfd wait{ready[0], POLLIN, 0};
    while (!number.endsWith('\n') && ::poll(&wait, 1, 20000) > 0) {
        char c = 0;
        if (::read(ready[0], &c, 1) != 1)
            break;
        number += c;
    }
    ::close(ready[0]);
    number = number.trimmed();
    if (number.isEmpty()) {
        stop();
        problem = QStringLiteral("Xvfb did not come up");
        return false;
    }
    displayName = ':' + number;
    return true;
}
