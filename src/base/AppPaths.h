#pragma once

#include <QString>

// Where the program finds its own files and keeps the user's.
namespace AppPaths {

// $XDG_CONFIG_HOME/VelmoAudio (default ~/.config/VelmoAudio): settings.ini,
// advanced.ini, Profiles/, BackendOutput/ and the logs. Not created here.
QString dataFolder();
QString backendOutputFolder();
QString userProfilesFolder();

// The program's own files are found by one rule. Installed, the executables
// sit in <prefix>/bin, the program folder is <prefix>/share/velmo-audio-converter
// and the tool folder <prefix>/libexec/velmo-audio-converter, both found from
// the executable's folder, so any prefix and a staged (DESTDIR) copy work. In
// the build tree, where that data folder does not exist, both are the folder of
// the executable.

// The program folder: langcodes.dat, profiles/, img/, changelog.txt.
QString programFolder();
// The tool folder: coverstamp, and a bundled ffmpeg/ when there is one.
QString toolFolder();
QString coverstampPath();

// The folder for temporary cover pictures, private to this user (mode 0700).
// Created on demand below $XDG_RUNTIME_DIR; an existing folder there that
// another user owns, or that is a symbolic link, is refused. Without that, a
// new folder of a random name in the temporary folder, removed when the
// program ends. Empty only when no folder can be made at all.
QString tempCoverArtFolder();

// Where a bundled ffmpeg and ffprobe sit, relative to the tool folder ("ffmpeg/").
QString bundledToolSubFolder();
// <name> in the bundled tool folder when it is there and executable, otherwise
// <name> as found on PATH; empty when neither exists.
QString findTool(const QString& name);

} // namespace AppPaths
