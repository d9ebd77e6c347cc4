#pragma once

#include <QString>
#include <QUrl>

// The address of the update document: the update service of ProductLinks,
// or the HTTPS address that advanced.ini names in [update] url=, followed by
// "/version/latest/2". An override that is not an HTTPS address is refused
// with a line in the log.
QUrl updateDocumentUrl(const QString& advancedSettingsPath);

// Where "Download" leads: the web site when the link is empty, the link as it
// is when it starts with the web site's address, otherwise the link joined to
// the web site like a link of one of its pages. Anything but an HTTP or HTTPS
// address (a local file, a script) gives the web site.
QUrl downloadPageUrl(const QString& downloadLink);
