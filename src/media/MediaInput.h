#pragma once

#include <QString>

struct AVFormatContext;
struct AVInputFormat;
struct AVIOInterruptCB;

// Opening media files with the FFmpeg libraries, shared by the decoder and the
// preview player.

// The libraries' text for an error code ("Error number %d occurred" for one without text).
QString ffmpegErrorText(int errorCode);

// Decoding damaged files makes the libraries print to the terminal; the
// program reports failures through its own texts instead. Safe to call often.
void quietFFmpegLog();

// Opens a regular file for reading into *format (which must be null). Anything
// else (a folder, a pipe, a device) is refused before it is opened, since
// opening a pipe would block. `interrupt`, when given, lets another thread end a
// slow open. On failure *format stays null and errorText holds "<file name>: <reason>".
bool openMediaInput(AVFormatContext** format, const QString& fileName, const AVInputFormat* inputFormat,
                    const AVIOInterruptCB* interrupt, QString* errorText);
