/*
 * Examines add candidates on a worker thread and passes the outcomes to the main thread through a
 * queue guarded by a mutex. start() runs run() on the worker. run() checks each candidate in order
 * (extension gate, ignored types, unfinished conversion output, existence), then probes it, and
 * take() pulls outcomes in batches. Stopping is cooperative: an atomic flag is checked before each
 * candidate, again under the lock after it, and is passed into the probe. Queued outcomes own
 * temporary cover-art files, so each path that drops them deletes those files.
 */
#include "engine/AddQueue.h"

#include "base/FileNames.h"
#include "base/Log.h"
#include "base/TemporaryOutput.h"
#include "engine/FileAdder.h"
#include "media/FileProbe.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <exception>

namespace {

// Only ";" separates; blanks belong to the entries.
QStringList splitTypes(const QString& text) {
    // An empty text gives an empty list, where split would give one empty entry.
    return text.isEmpty() ? QStringList() : text.split(u';');
}

AddOutcome failed(const QString& path, const QString& error) {
    AddOutcome outcome;
    outcome.path = path;
    outcome.error = error;
    return outcome;
}

AddOutcome noAudio(const QString& path) {
    return failed(path, QStringLiteral("Cannot find any audio stream in ") + path + u'.');
}

// Returns the first stream whose language matches without regard to case, else 0. For example,
// streams "eng", "GER" with preferred "ger" give 1, and with preferred "fre" give 0.
int preferredStream(const QList<AudioStream>& streams, const QString& language) {
    // QString::toUpper follows the locale-independent Unicode rules.
    const QString preferred = language.toUpper();
    for (int index = 0; index < streams.size(); ++index) {
        if (streams.at(index).lang.toUpper() == preferred)
            return index;
    }
    return 0;
}

AddOutcome examine(const AddCandidate& candidate, const AddRules& rules, const QStringList& ignoredTypes,
                   FileProbe& probe, const std::atomic<bool>& stopRequested) {
    const QString& path = candidate.path;
    AddOutcome outcome;
    outcome.path = path;
    // Files of other types are skipped silently: neither added nor failed.
    if (candidate.gated && !FileAdder::hasMediaExtension(path)) {
        outcome.status = AddOutcome::Status::Skipped;
        return outcome;
    }
    // The refusals run from cheapest to dearest, so the probe, the costly step, runs only for a
    // file that passed them all.
    if (!isNotInIgnoredList(path, ignoredTypes))
        return failed(path, QStringLiteral("This file type is ignored: ") + path);
    const QFileInfo info(path);
    if (isTemporaryOutputName(info.fileName()))
        return failed(path, path + QStringLiteral(" is the unfinished file of a conversion"));
    if (!info.exists() || info.isDir())
        return failed(path, QStringLiteral("Cannot find ") + path + QStringLiteral(" to add to the list."));

    // The stop flag goes into the probe, so a stop can also end the file in hand.
    ProbeResult result = probe.probe(path, stopRequested);
    if (!result.errorText.isEmpty()) {
        result.discard();
        return failed(path, result.errorText + u' ' + path);
    }
    if (result.audioStreams.isEmpty()) {
        result.discard();
        return noAudio(path);
    }
    outcome.status = AddOutcome::Status::Added;
    outcome.warnings = result.warnings;
    outcome.file.filePath = path;
    outcome.file.selectedStreamIndex = preferredStream(result.audioStreams, rules.preferredLanguage);
    outcome.file.audioStreams = std::move(result.audioStreams);
    outcome.file.coverArtStreams = std::move(result.coverArtStreams);
    return outcome;
}

} // namespace

AddQueue::AddQueue(const QString& tempCoverArtFolder, QObject* parent)
    : QObject(parent), m_tempCoverArtFolder(tempCoverArtFolder) {}

// stop() makes the worker end after its current file. wait() then makes sure nothing more is
// appended, so the last discard catches every outcome left.
AddQueue::~AddQueue() {
    stop();
    m_worker.wait();
    discardQueued();
}

// Waiting first makes sure an earlier worker has ended before the queue is emptied and the flag
// cleared. Cleared earlier, the flag would let that worker go on appending.
void AddQueue::start(QList<AddCandidate> candidates, const AddRules& rules) {
    m_worker.wait();
    discardQueued();
    m_stopRequested.store(false);
    m_worker.start(
        QStringLiteral("FileInfoThread"),
        [this, candidates = std::move(candidates), rules] { run(candidates, rules); },
        [this] { emit finished(); });
}

void AddQueue::stop() {
    m_stopRequested.store(true);
    discardQueued();
}

bool AddQueue::hasOutcomes() const {
    const QMutexLocker lock(&m_mutex);
    return !m_outcomes.isEmpty();
}

// Moves out the oldest maxCount outcomes, or the whole queue when it holds no more than that. For
// example, 7 queued with maxCount 5 returns the first 5 and leaves 2.
QList<AddOutcome> AddQueue::take(int maxCount) {
    const QMutexLocker lock(&m_mutex);
    if (m_outcomes.size() <= maxCount)
        return std::exchange(m_outcomes, {});
    QList<AddOutcome> taken(std::make_move_iterator(m_outcomes.begin()),
                            std::make_move_iterator(m_outcomes.begin() + maxCount));
    m_outcomes.remove(0, maxCount);
    return taken;
}

void AddQueue::discardQueued() {
    const QMutexLocker lock(&m_mutex);
    for (const AddOutcome& outcome : std::as_const(m_outcomes))
        outcome.file.deleteCoverArtTempFiles();
    m_outcomes.clear();
}

// One FileProbe serves the whole run on the worker thread.
void AddQueue::run(const QList<AddCandidate>& candidates, const AddRules& rules) {
    FileProbe probe(nullptr, m_tempCoverArtFolder);
    const QStringList ignoredTypes = splitTypes(rules.ignoredTypes);
    for (const AddCandidate& candidate : candidates) {
        if (m_stopRequested.load())
            return;
        // An exception from one file is logged and becomes a no-audio failure, so the remaining
        // candidates are still examined.
        AddOutcome outcome;
        try {
            outcome = examine(candidate, rules, ignoredTypes, probe, m_stopRequested);
        } catch (const std::exception& error) {
            logException(QStringLiteral("TFileInfoThread.Execute"), QString::fromLocal8Bit(error.what()));
            outcome = noAudio(candidate.path);
        } catch (...) {
            logException(QStringLiteral("TFileInfoThread.Execute"));
            outcome = noAudio(candidate.path);
        }
        const QMutexLocker lock(&m_mutex);
        // Checked under the lock, so that stop() cannot miss an outcome it should discard.
        if (m_stopRequested.load()) {
            // The outcome in hand is dropped as well, and its pictures are deleted.
            outcome.file.deleteCoverArtTempFiles();
            return;
        }
        m_outcomes.append(std::move(outcome));
    }
}
