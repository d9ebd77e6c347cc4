#include "media/MediaInput.h"

#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

QString ffmpegErrorText(int errorCode) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    // av_strerror writes "Error number %d occurred" itself for a code it has no text for.
    av_strerror(errorCode, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

namespace {

// The demuxer that claims the file's extension, or null. Reading through a
// descriptor hides the name from the libraries, and some formats (a short
// TrueHD stream, say) are found by their extension alone.
const AVInputFormat* demuxerForExtension(const QString& fileName) {
    const QByteArray name = QFile::encodeName(fileName);
    void* iterator = nullptr;
    while (const AVInputFormat* demuxer = av_demuxer_iterate(&iterator)) {
        if (demuxer->extensions && av_match_ext(name.constData(), demuxer->extensions))
            return demuxer;
    }
    return nullptr;
}

} // namespace

void quietFFmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

bool openMediaInput(AVFormatContext** format, const QString& fileName, const AVInputFormat* inputFormat,
                    const AVIOInterruptCB* interrupt, QString* errorText) {
    const auto fail = [&](int errorCode) {
        *errorText = fileName + QStringLiteral(": ") + ffmpegErrorText(errorCode);
        return false;
    };
    const auto failNotRegular = [&](const struct stat& status) {
        if (S_ISDIR(status.st_mode))
            return fail(AVERROR(EISDIR));
        *errorText = fileName + QStringLiteral(": Not a regular file");
        return false;
    };

    // Check the kind before opening: opening a named pipe blocks until a writer
    // comes, and opening a device may have effects of its own.
    const QByteArray localPath = QFile::encodeName(fileName);
    struct stat status {};
    if (::stat(localPath.constData(), &status) != 0)
        return fail(AVERROR(errno));
    if (!S_ISREG(status.st_mode))
        return failNotRegular(status);

    // Open it ourselves without blocking and check again, so a file swapped for
    // a pipe in between cannot hang us; the libraries then read this very file
    // through its descriptor, whatever the name holds (blanks, ':', newlines).
    const int fd = ::open(localPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(AVERROR(errno));
    const auto closeDescriptor = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &status) != 0)
        return fail(AVERROR(errno));
    if (!S_ISREG(status.st_mode))
        return failNotRegular(status);

    const QByteArray url = QByteArrayLiteral("file:/proc/self/fd/") + QByteArray::number(fd);
    const auto open = [&](const AVInputFormat* demuxer) {
        AVFormatContext* context = avformat_alloc_context();
        if (!context)
            return AVERROR(ENOMEM);
        if (interrupt)
            context->interrupt_callback = *interrupt;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        // On failure the library frees the context and leaves the pointer null.
        const int result = avformat_open_input(&context, url.constData(), demuxer, &options);
        av_dict_free(&options);
        if (result >= 0)
            *format = context;
        return result;
    };
    const int openResult = open(inputFormat);
    if (openResult == AVERROR_INVALIDDATA && !inputFormat) {
        if (const AVInputFormat* byExtension = demuxerForExtension(fileName);
            byExtension && open(byExtension) >= 0)
            return true;
    }
    if (openResult < 0)
        return fail(openResult);
    return true;
}
