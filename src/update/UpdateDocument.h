#pragma once

#include <QByteArray>
#include <QString>

// What the update service says of the latest release. Only the version is
// read when it names the running release.
struct UpdateInfo {
    QString version;
    QString downloadLink; // absolute, or relative to the web site
    QString changeLog;    // HTML
    QString title;        // kept, not shown
    QString releaseDate;  // kept, not shown

    bool operator==(const UpdateInfo&) const = default;
};

struct UpdateDocument {
    bool newVersion = false;
    UpdateInfo info; // filled only when newVersion
};

// The text without the leading and trailing characters whose codes are 32 or
// below (blanks, line breaks and other control characters).
QString trimControlCharacters(const QString& text);

// Reads the service's JSON object. Any "VersionStr" other than localVersion,
// compared exactly after trimming, counts as new, a lower one too: the service
// names the release users should have. Text that is not JSON, a document that
// is not an object, and a missing or empty version mean nothing new. The body
// may start with a byte-order mark. Writes its steps to the program log.
UpdateDocument parseUpdateDocument(const QByteArray& body, const QString& localVersion);
