#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a signal of the event loop, so that
// the viewer quits as on Ctrl+Q (the layer ends its Tesseract runs and
// removes its private folders) instead of dying with copies of the picture
// left on disk. The handler only writes the signal's number into a pipe (a
// handler may do little else); a QSocketNotifier on the other end emits
// received() on the thread of the event loop. After the first signal the
// default action is back, so a second one ends the program at once.
// One object per process.
class SignalQuitter : public QObject
{
    Q_OBJECT
public:
    explicit SignalQuitter(QObject* parent = nullptr);
    ~SignalQuitter() override;

    // Whether the handlers are in place (a pipe could be made).
    bool isWatching() const { return notifier != nullptr; }
    // The signal received, 0 before any.
    int receivedSignal() const { return received_; }
    // The exit status of a program that ends because of it: 128 + signal.
    int exitStatus() const { return 128 + received_; }

signals:
    void received(int signal);

private:
    void onReadable();

    QSocketNotifier* notifier = nullptr;
    int received_ = 0;
};
