// ffprobe's INI output as the file-information window shows it.
#include "FuzzSupport.h"
#include "media/FileInfoRows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList lines = QString::fromUtf8(FuzzSupport::bytes(data, size)).split(u'\n');
    for (const FileInfoRow& row : fileInfoRowsFromIniLines(lines))
        (void)row.isBold();
    return 0;
}
