/*
 * Turns the termination signals into a callback on the event loop's thread. A handler writes one
 * byte per signal into a socket pair, and a notifier on the other end wakes SignalArrived, which
 * counts the bytes. The count decides between the callback and ending the program. The descriptors
 * are file-level because a signal handler receives no object.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ProgramRunner.h"

namespace quelvano {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
int signalPipe[2] = {-1, -1};

// All a handler may do: hand the signal to the event loop.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

TTerminationSignals::TTerminationSignals(std::function<void()> onFirstSignal)
    : onFirstSignal_(std::move(onFirstSignal)) {
    // Both ends are non-blocking: the handler cannot hang on a full buffer, and the reading loop
    // stops once the bytes are drained.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        return;  // the signals keep their default effect
    }
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TTerminationSignals::SignalArrived);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

TTerminationSignals::~TTerminationSignals() {
    if (notifier_ == nullptr) {
        return;
    }
    // The default effect returns before the descriptors close, so no handler writes to a closed
    // one.
    for (const int signal : kSignals) {
        ::signal(signal, SIG_DFL);
    }
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void TTerminationSignals::SignalArrived() {
    char bytes[16];
    ssize_t count = 0;
    while ((count = ::read(signalPipe[0], bytes, sizeof bytes)) > 0) {
        // Two signals that arrive before the loop turns give two bytes in one read, so the count
        // goes from 0 to 2 and the first-signal step is skipped.
        signalsSeen_ += static_cast<int>(count);
    }
    if (signalsSeen_ >= 2) {
        EndOnSecondInterrupt();
    }
    if (onFirstSignal_) {
        onFirstSignal_();
    }
}

}  // namespace quelvano
