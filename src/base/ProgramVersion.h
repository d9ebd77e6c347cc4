#pragma once

#include <QString>

// The build number compiled into the program (fourth version component) when a
// file exists at the path; empty otherwise.
QString fileVersionBuild(const QString& path);

// The release, as the update service names releases: "1.1.0".
QString releaseVersion();

// "Velmo Audio Converter 1.1.0.<build>": the status bar, the about box and the
// mail to the developers name the program so.
QString programNameAndVersion();
