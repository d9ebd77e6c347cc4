#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

// Waits on the main thread while the event loop keeps running, so the window
// paints and its abort button works, until `done` holds or the abort flag is
// set. The sender's signal (emitted on any thread) ends each round of the loop
// at once, so `done` is asked again without waiting for the poll; both are also
// looked at every pollMs. Returns false when the wait ended because of the
// abort flag.
template <typename Sender, typename Signal, typename Done>
bool waitOnEventLoop(const Sender& sender, Signal signal, Done done, const bool& aborted, int pollMs) {
    if (done())
        return !aborted;
    QEventLoop loop;
    QObject::connect(&sender, signal, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer poll;
    poll.setInterval(pollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || aborted)
            loop.quit();
    });
    poll.start();
    while (!done() && !aborted)
        loop.exec();
    return !aborted;
}

// Waits for a worker (folder lister, command-line generator) to finish.
template <typename Worker> bool waitForWorker(Worker& worker, const bool& aborted, int pollMs) {
    if (!worker.running())
        return true;
    return waitOnEventLoop(
        worker, &Worker::finished, [&worker] { return !worker.running(); }, aborted, pollMs);
}
