// The language list beside the program.
#include "FuzzSupport.h"
#include "settings/LanguageCodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)loadLanguageCodes(
        FuzzSupport::writeFile(QStringLiteral("langcodes.dat"), FuzzSupport::bytes(data, size)));
    return 0;
}
