/*
 * Turns SIGTERM, SIGHUP and SIGINT into a call from the Qt event loop: the signal handler writes
 * one byte into a socket pair, and a notifier on the other end reads it and runs the stored
 * callback. A session manager's commit request runs that callback directly. Once the pair exists,
 * registering again only swaps the callback.
 */
#include "platform/termination.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

int signalPipe[2] = {-1, -1};

std::function<void()>& currentHandler() {
    static std::function<void()> h;
    return h;
}

extern "C" void onSignal(int) {
    const char byte = 1;
    // Nothing else is safe inside a signal handler.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[0], &byte, 1);
}

} // namespace

void onTerminationRequest(std::function<void()> handler) {
    currentHandler() = std::move(handler);
    if (signalPipe[0] >= 0) return;
    // Comes before the sigaction calls, because onSignal writes to signalPipe[0].
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buffer[16];
        // Takes up to 16 waiting bytes, so signals that pile up before the loop runs give one
        // call.
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[1], buffer, sizeof buffer);
        if (currentHandler()) currentHandler()();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(sig, &sa, nullptr);
    // A session manager that asks the program to end goes the same way.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(gui, &QGuiApplication::commitDataRequest, gui, [](QSessionManager&) {
            if (currentHandler()) currentHandler()();
        });
    }
}

} // namespace platform
