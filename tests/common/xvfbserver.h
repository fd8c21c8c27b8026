#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// An X server of the test's own (Xvfb), on a display number the server
// picks itself among the free ones, stopped when this object goes.
class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts Xvfb with one screen of the given geometry (and resolution, when
    // dpi is above 0) and waits until it takes connections. False, with
    // error(), when it cannot be had.
    bool start(const QByteArray& screen = "1600x1200x24", int dpi = 0);
    // Points the Qt application this process makes next at the server: the
    // platform is fixed when the application is made.
    void useForTheApplication() const;
    // The DISPLAY value, e.g. ":1".
    QByteArray display() const { return displayName; }
    QString error() const { return problem; }

private:
    void stop();

    pid_t pid = -1;
    QByteArray displayName;
    QString problem;
};
