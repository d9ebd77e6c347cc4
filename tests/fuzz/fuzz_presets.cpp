// A user's preset folder: its list file "profiles.dat" and a preset file, the
// two separated by the first NUL byte of the input.
#include "FuzzSupport.h"
#include "settings/PresetManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input = FuzzSupport::bytes(data, size);
    const qsizetype split = input.indexOf('\0');
    const QByteArrayView list = split < 0 ? input : input.first(split);
    const QByteArrayView preset = split < 0 ? QByteArrayView() : input.sliced(split + 1);
    FuzzSupport::writeFile(QStringLiteral("profiles.dat"), list);
    const QString presetPath = FuzzSupport::writeFile(QStringLiteral("p.prf"), preset);

    (void)PresetManager::readPresetFromFile(presetPath, true);
    PresetManager manager(QDir(FuzzSupport::folder()).filePath(QStringLiteral("none")),
                          FuzzSupport::folder());
    manager.listPresets();
    for (int codec = 0; codec < OutputCodecCount; ++codec)
        (void)manager.presetsOfCodec(OutputCodec(codec));
    return 0;
}
