#include "media/ProbeWorker.h"

#include "base/Log.h"

#include <exception>

ProbeWorker::ProbeWorker(FFmpegDecoder* decoder, const QString& tempCoverArtFolderPath, QObject* parent)
    : QObject(parent), m_probe(decoder, tempCoverArtFolderPath) {}

ProbeWorker::~ProbeWorker() {
    // Results of a run that is cut short here are of no use to anyone.
    stop();
    waitForFinished();
}

void ProbeWorker::reset() {
    waitForFinished();
    m_fileName.clear();
    m_result = ProbeResult();
}

void ProbeWorker::start(const QString& fileName) {
    reset();
    m_stopRequested.store(false);
    m_fileName = fileName;
    m_worker.start(
        QStringLiteral("FileInfoThread"), [this] { execute(); }, [this] { emit finished(); });
}

void ProbeWorker::stop() {
    m_stopRequested.store(true);
}

QList<AudioStream> ProbeWorker::takeAudioStreams() {
    return std::exchange(m_result.audioStreams, {});
}

QList<CoverArt> ProbeWorker::takeCoverArtStreams() {
    return std::exchange(m_result.coverArtStreams, {});
}

void ProbeWorker::execute() {
    try {
        if (!m_stopRequested.load())
            m_result = m_probe.probe(m_fileName, m_stopRequested);
    } catch (const std::exception& error) {
        logException(QStringLiteral("TFileInfoThread.Execute"), QString::fromLocal8Bit(error.what()));
    } catch (...) {
        logException(QStringLiteral("TFileInfoThread.Execute"));
    }
    // The pictures of a stopped run were never handed to anyone, so their files go too.
    if (m_stopRequested.load()) {
        m_result.discard();
        m_result.errorText = QStringLiteral("Stopped by user.");
    }
}
