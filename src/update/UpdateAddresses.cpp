/*
 * Builds the update feature's two outbound addresses. The update document's address comes from the
 * product links or an HTTPS override in the advanced settings file. The download page's address is
 * kept to HTTP or HTTPS, falling back to the web site.
 */
#include "update/UpdateAddresses.h"

#include "base/Log.h"
#include "base/ProductLinks.h"
#include "settings/IniStore.h"

namespace {

// Needs a valid address with a host and an http or https scheme, so a link that resolves but names
// a file or a script is refused.
bool isWebAddress(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http"));
}

} // namespace

QUrl updateDocumentUrl(const QString& advancedSettingsPath) {
    QUrl service(ProductLinks::updateService());
    const QString override =
        IniStore(advancedSettingsPath).readString(QStringLiteral("update"), QStringLiteral("url")).trimmed();
    if (!override.isEmpty()) {
        const QUrl url(override, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty())
            service = url;
        else
            logWarning(QStringLiteral("The update address %1 in %2 is not an HTTPS address; using %3")
                           .arg(override, advancedSettingsPath, service.toString()));
    }
    QString path = service.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    service.setPath(path + QStringLiteral("/version/latest/2"));
    service.setQuery(QString());
    service.setFragment(QString());
    return service;
}

QUrl downloadPageUrl(const QString& downloadLink) {
    const QString webSite = ProductLinks::webSite();
    const QString link = downloadLink.trimmed();
    if (link.isEmpty())
        return QUrl(webSite);
    if (link.startsWith(webSite))
        return QUrl(link);
    const QUrl joined = QUrl(webSite + u'/').resolved(QUrl(link));
    return isWebAddress(joined) ? joined : QUrl(webSite);
}
