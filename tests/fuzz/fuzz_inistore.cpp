// settings.ini, advanced.ini and any INI file the program reads: the store
// itself and the loaders that turn it into settings.
#include "FuzzSupport.h"
#include "model/CodecTable.h"
#include "settings/AdvancedSettingsFile.h"
#include "settings/IniStore.h"
#include "settings/MainSettings.h"
#include "settings/ProgramSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const CodecTable table = buildCodecTable();
    const QString path =
        FuzzSupport::writeFile(QStringLiteral("settings.ini"), FuzzSupport::bytes(data, size));
    {
        const IniStore ini(path);
        (void)ini.readString(QStringLiteral("General"), QStringLiteral("OutputFolder"));
        (void)ini.readInteger(QStringLiteral("General"), QStringLiteral("ThreadCount"), 1);
        (void)ini.readBool(QStringLiteral("General"), QStringLiteral("CreateFolderStruct"), true);
    }
    (void)loadProgramSettings(path, 8);
    (void)loadMainSettings(path, table);
    (void)loadAdvancedSettings(path);
    return 0;
}
