#pragma once

#include <QString>

// Asks an encoder of the linked FFmpeg whether it takes a set of settings, by
// opening it with them. Only the encoder knows its limits: libvorbis takes bit
// rates from tables that depend on the rate and the channels, libopus takes at
// most 256 kbit/s per channel and only its own layouts, wmav2 two channels.
// The settings are first brought into the shape ffmpeg gives the encoder: a
// named layout or a rate the encoder does not list is converted to one it does,
// as ffmpeg's filters would. Safe to call from any thread.

struct EncoderSettings {
    QString encoder;                 // FFmpeg's encoder name, "libvorbis"
    int sampleRate = 0;              // Hz
    QString channelLayout;           // FFmpeg's name: "stereo", "5.1(side)", "6 channels"
    qint64 bitRate = 0;              // bits per second; 0 when the encoder runs by quality
    bool constrainedBitRate = false; // minimum and maximum rate equal to bitRate
    double quality = -1;             // "-q:a" when not negative
};

enum class EncoderAnswer {
    Accepted,
    Refused,
    Unknown // the linked FFmpeg has no such encoder, or the settings name no layout it knows
};

EncoderAnswer askEncoder(const EncoderSettings& settings);

// The layout ffmpeg gives `channels` channels when told "-ac <channels>".
QString defaultChannelLayout(int channels);
// False for a layout that only counts channels ("6 channels"): ffmpeg then
// leaves it as it is, whatever the encoder takes.
bool isNamedChannelLayout(const QString& layout);
