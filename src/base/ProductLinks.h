#pragma once

#include <QString>

// Every address the program hands to the outside world, in one place: the web
// site and the pages the Help menu opens, the developers' mail address, and
// the update service. All web addresses are HTTPS.
namespace ProductLinks {

// The web site, without a trailing "/"; relative download links are joined to it.
inline QString webSite() {
    return QStringLiteral("https://velmoaudio.org");
}
inline QString homePage() {
    return webSite() + QStringLiteral("/");
}
inline QString donatePage() {
    return webSite() + QStringLiteral("/donate");
}
inline QString contactMailAddress() {
    return QStringLiteral("developers@velmoaudio.org");
}
// The service that names the latest release; advanced.ini's [update] url=
// may put another HTTPS address in its place.
inline QString updateService() {
    return QStringLiteral("https://update.velmoaudio.org");
}
// A list of the three-letter language codes that audio streams carry.
inline QString languageCodesPage() {
    return QStringLiteral("https://www.loc.gov/standards/iso639-2/php/code_list.php");
}

} // namespace ProductLinks
