// ffmpeg's status line, as each slot hands it over.
#include "FuzzSupport.h"
#include "engine/FFmpegProgressParser.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString line = QString::fromUtf8(FuzzSupport::bytes(data, size));
    (void)FFmpegProgressParser::isStatusLine(line);
    (void)FFmpegProgressParser::parseProgressTime(line);
    try {
        const FFmpegProgress progress = FFmpegProgressParser::time(line);
        (void)progressPercent(progress.timeProcessed, qint64(size) * 1000);
    } catch (const std::runtime_error&) {
        // an unreadable time is reported this way, by contract
    }
    return 0;
}
