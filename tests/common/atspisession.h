#pragma once

#include "common/xvfbserver.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

// A desktop session of the test's own in which screen readers see
// applications: an X server (Xvfb), a private session bus, the
// accessibility bus with its registry, and the accessibility bus's address
// on the root window. Everything is stopped when this object goes.
//
// The order matters, and is why a test cannot just start the programs:
// Qt 5.15 joins the accessibility bus once, as it starts, by the root
// window's AT_SPI_BUS property (or the session bus's org.a11y.Bus), and
// registers with the registry right then. An application started before
// the registry, or before the property is set, never shows up to a client.
class AtSpiSession
{
public:
    AtSpiSession() = default;
    ~AtSpiSession();
    AtSpiSession(const AtSpiSession&) = delete;
    AtSpiSession& operator=(const AtSpiSession&) = delete;

    // Starts it all and waits until the registry answers. False, with
    // error(); missing() then tells whether a program (and which package)
    // is missing rather than something failing.
    bool start();
    QString error() const { return problem; }
    bool missing() const { return programMissing; }

    // What an application or a client (pyatspi) in the session runs with:
    // the display, the session bus, Qt on X11 with accessibility on.
    QProcessEnvironment environment() const;
    // The Python with pyatspi (Debian's, whatever python3 PATH offers).
    static QString python();
    QByteArray accessibilityBus() const { return a11yBus; }

private:
    bool fail(const QString& why, bool isMissing = false);
    // Runs program to its end in the session; its standard output.
    QByteArray run(const QString& program, const QStringList& arguments, bool* ok = nullptr) const;
    void stop();

    XvfbServer xvfb;
    QByteArray sessionBus;
    qint64 sessionBusPid = -1;
    QByteArray a11yBus;
    std::unique_ptr<QProcess> launcher;
    std::unique_ptr<QProcess> registry;
    QString problem;
    bool programMissing = false;
};
