/*
 * Parses ffmpeg status lines by finding the "time=", "bitrate=" and "speed=" keys and cutting the
 * text between them into views, copying only the values it stores. parseProgressTime turns the
 * time field into whole seconds, and parseFloatText turns the speed field into a number.
 * progressPercent then measures those seconds against a job's duration.
 */
#include "engine/FFmpegProgressParser.h"

#include "base/TextFormat.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// Blanks and control characters off both ends.
QStringView trimmedField(QStringView text) {
    // Everything at or below code 32 counts as blank, so spaces, tabs and line ends are all
    // trimmed; text that is all blanks gives an empty view.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.sliced(begin, end - begin);
}

// The characters from `from` up to `to`, less `dropAtEnd` of them; empty when
// nothing is left.
QStringView between(QStringView line, qsizetype from, qsizetype to, qsizetype dropAtEnd) {
    // Example: from 5, to 20 and dropAtEnd 4 give 11 characters; the length is clamped to the
    // line's end, and a start past the end gives an empty view.
    const qsizetype length = to - from - dropAtEnd;
    if (from >= line.size() || length <= 0)
        return {};
    return line.sliced(from, std::min(length, line.size() - from));
}

// Exactly two digits are accepted, so "7" or "075" give -1, as does any non-digit.
int twoDigits(QStringView text) {
    if (text.size() != 2 || !text[0].isDigit() || !text[1].isDigit())
        return -1;
    return text[0].digitValue() * 10 + text[1].digitValue();
}

} // namespace

// Example: "1:02:03" has colons at 1 and 4, giving hours "1", minutes 2 and seconds 3, so 3723
// seconds. An empty hour field, a sign or a third colon (the seconds text is then longer than two
// characters) gives -1. Hours of at most nine digits cannot overflow the qint64 result.
qint64 FFmpegProgressParser::parseProgressTime(QStringView text) {
    const qsizetype firstColon = text.indexOf(u':');
    const qsizetype secondColon = firstColon < 0 ? -1 : text.indexOf(u':', firstColon + 1);
    if (firstColon <= 0 || secondColon < 0)
        return -1;
    const QStringView hoursText = text.first(firstColon);
    if (hoursText.size() > 9 ||
        !std::all_of(hoursText.begin(), hoursText.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return -1;
    const int minutes = twoDigits(text.sliced(firstColon + 1, secondColon - firstColon - 1));
    const int seconds = twoDigits(text.sliced(secondColon + 1));
    if (minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
        return -1;
    return hoursText.toLongLong() * 3600 + minutes * 60 + seconds;
}

namespace {
const QString timeKey = QStringLiteral("time=");
const QString bitrateKey = QStringLiteral("bitrate=");
const QString speedKey = QStringLiteral("speed=");
} // namespace

bool FFmpegProgressParser::isStatusLine(QStringView line) {
    return line.contains(timeKey) && line.contains(bitrateKey) && line.contains(speedKey);
}

// Example: "time=00:01:23.45 bitrate=" leaves "00:01:23.45 " between the keys, and dropping 4
// gives "00:01:23". The speed tail "21.3x    " loses 5 characters and becomes "21.3". A missing
// key returns the defaults, with timeProcessed -1.
FFmpegProgress FFmpegProgressParser::time(const QString& ffmpegOutput) {
    FFmpegProgress info;
    const QStringView line(ffmpegOutput);
    const qsizetype timePos = line.indexOf(timeKey);
    const qsizetype bitratePos = line.indexOf(bitrateKey);
    const qsizetype speedPos = line.indexOf(speedKey);
    if (timePos < 0 || bitratePos < 0 || speedPos < 0)
        return info;

    // ffmpeg writes "time=HH:MM:SS.hh " and ends the line with "x" and four
    // blanks: the hundredths and the "x" are cut off by position.
    const QStringView timeText = trimmedField(between(line, timePos + timeKey.size(), bitratePos, 4));
    info.kbps = trimmedField(between(line, bitratePos + bitrateKey.size(), speedPos, 0)).toString();
    const QStringView speedText = trimmedField(between(line, speedPos + speedKey.size(), line.size(), 5));
    info.speedInt = parseFloatText(speedText.toString());
    info.speed = speedText.toString() + u'x';

    // An empty time field leaves timeProcessed at -1. The upper bound keeps the seconds within
    // qint32, so the cast below cannot wrap.
    if (!timeText.isEmpty()) {
        const qint64 seconds = parseProgressTime(timeText);
        if (seconds < 0 || seconds > std::numeric_limits<qint32>::max())
            throw std::runtime_error("'" + timeText.toString().toStdString() + "' is not a valid time");
        info.timeProcessed = qint32(seconds);
    }
    return info;
}

// Example: 90500 ms becomes 90 whole seconds, and 45 processed seconds give 50. Durations under
// 1000 ms give 0 instead of a division by zero.
qint64 progressPercent(qint32 timeProcessed, qint64 durationMs) {
    const qint64 durationSeconds = durationMs / 1000;
    if (durationSeconds <= 0)
        return 0;
    return qint64(timeProcessed) * 100 / durationSeconds;
}
