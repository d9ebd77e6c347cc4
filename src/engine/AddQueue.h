#pragma once

#include "base/WorkerThread.h"
#include "model/MediaFile.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

// One file of an add operation.
struct AddCandidate {
    QString path;
    // A file found in a folder or dropped passes the extension gate; a file the
    // user chose or named goes without it, so that it is added or says why not.
    bool gated = true;
};

// What became of one candidate.
struct AddOutcome {
    enum class Status { Added, Skipped, Failed };
    QString path;
    Status status = Status::Failed;
    QString error;        // when failed
    QStringList warnings; // added, but something about it is lost
    MediaFile file;       // when added, with its stream chosen
};

// What decides about a candidate besides the file itself.
struct AddRules {
    QString ignoredTypes;      // ";" separated, blanks kept
    QString preferredLanguage; // the audio stream to choose, e.g. "ger"
};

// Examines the files of one add operation in order on a thread of its own: the
// checks that refuse a file, then the probe. The outcomes wait in a queue until
// the main thread comes for them, so the list grows while the next files are
// probed instead of each file waiting for the window and the window for each
// file. The worker never wakes the main thread for an outcome: a window that
// looks every few milliseconds takes them in batches and leaves the probe alone.
class AddQueue : public QObject {
    Q_OBJECT
public:
    explicit AddQueue(const QString& tempCoverArtFolder, QObject* parent = nullptr);
    // Stops, waits for the file in hand and deletes the pictures nobody took.
    ~AddQueue() override;

    // Starts on the candidates; waits first for the thread of an earlier, stopped run.
    void start(QList<AddCandidate> candidates, const AddRules& rules);
    // Ends the run after the file in hand and discards the outcomes not taken
    // (their pictures are deleted). Returns at once.
    void stop();
    bool running() const { return m_worker.running(); }
    bool hasOutcomes() const;
    // Takes up to maxCount outcomes, in the order of the candidates.
    QList<AddOutcome> take(int maxCount);

signals:
    // Emitted on the worker thread after running() has turned false.
    void finished();

private:
    void run(const QList<AddCandidate>& candidates, const AddRules& rules);
    void discardQueued();

    QString m_tempCoverArtFolder;
    std::atomic<bool> m_stopRequested{false};
    mutable QMutex m_mutex;
    QList<AddOutcome> m_outcomes; // guarded by m_mutex
    WorkerThread m_worker;        // last: its thread uses the members above
};
