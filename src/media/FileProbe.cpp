/*
 * Probes one media file through the decoder. probe closes whatever the decoder held, opens the
 * file, and turns each audio stream's facts into an AudioStream, filling gaps from the container's
 * figures. Each video stream whose codec text marks a cover picture goes to addPicture, which
 * decodes that stream and saves it as a JPEG under a fresh name in the cover-art folder. Once the
 * file is open, every path closes it again before probe returns. Saved pictures stay on disk,
 * listed in the result, until discard deletes them.
 */
#include "media/FileProbe.h"

#include "base/Log.h"
#include "base/TextFormat.h"
#include "media/FFmpegDecoder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QUuid>

namespace {

// Video streams with one of these codec texts hold cover pictures; any other
// video (a film) is not a picture.
const QStringList PictureCodecs{
    QStringLiteral("mjpeg(MJPEG (Motion JPEG))"),
    QStringLiteral("mjpeg(Motion JPEG)"),
    QStringLiteral("png(PNG (Portable Network Graphics) image)"),
};

// Quality handed to QImage::save, on Qt's scale of 0 to 100.
constexpr int JpegQuality = 90;

// Logs the text and keeps it in the result, so the user sees it even though the probe itself
// succeeds.
void warn(ProbeResult& result, const QString& text) {
    logWarning(text);
    result.warnings.append(text);
}

} // namespace

// Files are removed before the lists are cleared; clearing first would lose the paths and leave
// the pictures on disk.
void ProbeResult::discard() {
    for (const CoverArt& artwork : std::as_const(coverArtStreams))
        QFile::remove(artwork.tempFilePath);
    audioStreams.clear();
    coverArtStreams.clear();
}

FileProbe::FileProbe(FFmpegDecoder* decoder, const QString& tempCoverArtFolderPath)
    : m_decoder(decoder), m_tempCoverArtFolderPath(tempCoverArtFolderPath) {
    // With no decoder given, m_decoder points into m_ownDecoder, which lives exactly as long as
    // the probe.
    if (!m_decoder) {
        m_ownDecoder = std::make_unique<FFmpegDecoder>();
        m_decoder = m_ownDecoder.get();
    }
}

FileProbe::~FileProbe() = default;

ProbeResult FileProbe::probe(const QString& fileName, const std::atomic<bool>& stopRequested) {
    ProbeResult result;
    result.fileName = fileName;
    if (!m_decoder->avLibLoaded()) {
        result.errorText = QStringLiteral("Unable to load libav");
        return result;
    }
    // Runs even when a stop is already requested; such a probe returns with no streams and no
    // errorText.
    m_decoder->closeFile();
    if (stopRequested.load())
        return result;

    if (!m_decoder->loadFile(fileName)) {
        result.errorText =
            QStringLiteral("Unable to open %1. Error: %2").arg(fileName, m_decoder->lastError());
        return result;
    }

    const FileStreamInfo fileInfo = m_decoder->fileStreamInfo();
    const qint32 fileBitRate = fileInfo.bitRate;
    // Container time is in microseconds, stream durations here in milliseconds: 185,000,000 µs
    // gives 185,000 ms; an unknown (-1) or zero length gives 0.
    const qint64 fileDuration = fileInfo.duration > 0 ? fileInfo.duration / 1000 : 0;
    const bool singleAudioStream = m_decoder->audioStreamCount() == 1;

    // A stop ends the loop between streams; streams already found stay in the result, and with no
    // audio stream yet errorText is set below as well.
    for (int i = 0; i < m_decoder->streamCount() && !stopRequested.load(); ++i) {
        if (m_decoder->isAudioStream(i)) {
            const AudioStreamInfo info = m_decoder->audioStreamInfo(i);
            AudioStream stream;
            stream.streamIndex = i;
            stream.bitrate = info.bitRate;
            stream.samplingRate = info.sampleRate;
            stream.channels = info.channels;
            stream.channelLayout = info.channelLayout;
            // Keeps the text before the first "(": "png(PNG (Portable Network Graphics) image)"
            // gives "png".
            stream.codec = info.codecName.section(u'(', 0, 0);
            // A single stream takes the container's duration, which is the more
            // reliable figure for files whose stream header guesses its length.
            stream.duration = info.durationScaled / 1000;
            // An unknown stream length of -1 µs divides to 0, since integer division truncates
            // toward zero, so it also falls back to the container's length.
            if (stream.duration <= 0 || singleAudioStream)
                stream.duration = fileDuration;
            // Whole seconds: 185,000 ms gives 185.
            stream.durationText = formatDuration(stream.duration / 1000);
            stream.lang = info.language;
            // Only a stream bit rate of exactly 0 takes the container's figure; -1 is kept as it
            // stands.
            if (stream.bitrate == 0)
                stream.bitrate = fileBitRate;
            if (stream.lang.isEmpty())
                stream.lang = QStringLiteral("UND");
            result.audioStreams.append(stream);
        } else if (m_decoder->isVideoStream(i)) {
            const QString codecText = m_decoder->videoStreamInfo(i).codecName;
            // Only exact codec texts from PictureCodecs count; any other video stream is passed
            // over without a warning.
            if (isTextInList(PictureCodecs, codecText))
                addPicture(result, i, codecText);
        }
    }

    // Set even when pictures were saved, which then stay listed in the result.
    if (result.audioStreams.isEmpty())
        result.errorText = QStringLiteral("Unable to find audio streams in %1.").arg(fileName);
    m_decoder->closeFile();
    return result;
}

// Each picture is decoded from its own stream, so a cover next to a film gets
// the cover and two different covers give two different files. A picture that
// cannot be decoded or written is left out rather than listed with a file that
// does not hold it.
void FileProbe::addPicture(ProbeResult& result, int streamIndex, const QString& codecText) {
    QImage bitmap;
    // A picture that cannot be decoded is only logged, not added to the user's warnings.
    if (!m_decoder->decode(streamIndex) || !m_decoder->copyToBitmap(bitmap)) {
        logWarning(QStringLiteral("Unable to decode cover picture %1 of %2: %3")
                       .arg(QString::number(streamIndex), result.fileName, m_decoder->lastError()));
        return;
    }
    if (m_tempCoverArtFolderPath.isEmpty()) {
        warn(result, QStringLiteral("No folder for cover pictures; the cover art of %1 cannot be carried")
                         .arg(result.fileName));
        return;
    }
    // A new upper-case UUID per picture, so pictures from one file or from several probes never
    // share a name in the folder.
    const QString name =
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".jpg");
    const QString path = QDir(m_tempCoverArtFolderPath).filePath(name);
    if (!bitmap.save(path, "JPG", JpegQuality)) {
        // A failed save may leave a partial file behind; it is removed so that nothing unlisted
        // stays in the folder.
        QFile::remove(path);
        warn(result,
             QStringLiteral("Unable to write cover picture %1 of %2 to %3; the cover art cannot be carried")
                 .arg(QString::number(streamIndex), result.fileName, path));
        return;
    }
    CoverArt artwork;
    artwork.streamIndex = streamIndex;
    artwork.codec = codecText;
    artwork.isEmbeded = true;
    artwork.tempFilePath = path;
    result.coverArtStreams.append(artwork);
}
