// The update service's answer, as the check reads it, and the download link
// it names, as "Download" turns it into an address.
#include "FuzzSupport.h"
#include "update/UpdateAddresses.h"
#include "update/UpdateDocument.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const UpdateDocument document = parseUpdateDocument(body, QStringLiteral("1.1.0"));
    if (document.newVersion)
        (void)downloadPageUrl(document.info.downloadLink);
    (void)downloadPageUrl(QString::fromUtf8(body));
    return 0;
}
