/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal by way of a pipe: the handler writes the
 * signal's number as one byte, and the notifier on the read end lets the event loop call
 * onReadable(), which emits received(). The pipe belongs to the whole process, so a second
 * instance made meanwhile gets no notifier and stays idle.
 */
#include "signalquitter.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Both ends; -1 while no quitter watches.
int pipeEnds[2] = {-1, -1};

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int signal)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (pipeEnds[1] >= 0) {
        ssize_t ignored = ::write(pipeEnds[1], &number, 1);
        (void)ignored;
    }
    errno = saved;
}

} // namespace

SignalQuitter::SignalQuitter(QObject* parent)
    : QObject(parent)
{
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: a second signal during the clean-up ends the program.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SignalQuitter::onReadable);
}

SignalQuitter::~SignalQuitter()
{
    if (!notifier)
        return;
    // The handlers go before the pipe is closed, so none writes to a closed descriptor.
    for (int signal : kSignals)
        ::signal(signal, SIG_DFL);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void SignalQuitter::onReadable()
{
    unsigned char number = 0;
    // The pipe does not block, so the loop ends once it is drained.
    while (::read(pipeEnds[0], &number, 1) == 1) {
        if (received_ == 0) {
            received_ = number;
            emit received(number);
        }
    }
}
