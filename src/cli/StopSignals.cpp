/*
 * Turns stop signals into Qt signals through a self-pipe. The handler sets a flag and writes one
 * byte, and a socket notifier on the read end calls readPipe() from the event loop. The flag lets
 * received() answer even before the loop has run.
 */
#include "cli/StopSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t signalSeen = 0;

// SIGHUP too: the ffmpeg children have process groups of their own, so a closed
// terminal reaches only us, and we must stop them as Ctrl+C does.
constexpr int StopSignalNumbers[] = {SIGINT, SIGTERM, SIGHUP};

// errno is saved and restored because write() may change it under the interrupted code. signalSeen
// is set even when the pipe is missing or full.
void onSignal(int signalNumber) {
    const int savedErrno = errno;
    signalSeen = 1;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    // If the pipe cannot be made, no handler is installed and the default actions stay.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::readPipe);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : StopSignalNumbers)
        ::sigaction(signalNumber, &action, nullptr);
}

StopSignals::~StopSignals() {
    for (const int signalNumber : StopSignalNumbers)
        ::signal(signalNumber, SIG_DFL);
    delete m_notifier;
    for (int& fd : signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

bool StopSignals::received() const {
    return m_received || signalSeen != 0;
}

// Drains all pending bytes, and each byte emits its own stopRequested. The pipe is non-blocking,
// so read() fails once it is empty and the loop ends.
void StopSignals::readPipe() {
    unsigned char byte = 0;
    while (::read(signalPipe[0], &byte, 1) == 1) {
        m_received = true;
        emit stopRequested(byte);
    }
}
