#pragma once

#include "model/MediaFile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class FFmpegDecoder;

// What probing one file found.
struct ProbeResult {
    QString fileName;
    QList<AudioStream> audioStreams;
    QList<CoverArt> coverArtStreams;
    QString errorText;
    // What the user should know about a file that was probed all the same (a
    // cover picture that could not be kept).
    QStringList warnings;

    // Deletes the saved pictures and forgets the streams: for results nobody takes.
    void discard();
};

// Probes files one at a time on the caller's thread: the audio streams and the
// cover pictures, each picture saved as a JPEG in the cover-art folder. Callers
// that probe in the background run it on a thread of their own.
class FileProbe {
public:
    // The decoder is shared, not owned; with none the probe uses one of its own.
    FileProbe(FFmpegDecoder* decoder, const QString& tempCoverArtFolderPath);
    ~FileProbe();
    FileProbe(const FileProbe&) = delete;
    FileProbe& operator=(const FileProbe&) = delete;

    // The stop flag is looked at between streams; a stopped probe returns what
    // it found so far, which the caller discards.
    ProbeResult probe(const QString& fileName, const std::atomic<bool>& stopRequested);

private:
    void addPicture(ProbeResult& result, int streamIndex, const QString& codecText);

    FFmpegDecoder* m_decoder = nullptr;
    std::unique_ptr<FFmpegDecoder> m_ownDecoder;
    QString m_tempCoverArtFolderPath;
};
