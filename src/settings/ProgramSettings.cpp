/*
 * Turns settings.ini into a ProgramSettings object and back, and derives from it what a conversion
 * run and the file-adding code use. Loading starts from the first-start defaults, so a missing or
 * bad key keeps its default value. Choice values and the thread count are forced into their ranges
 * as they are read. Saving writes all keys through one IniStore save, then makes sure the output
 * folder exists. runSettings bounds the choice and the count again, so a ProgramSettings changed
 * in memory still gives a usable run.
 */
#include "settings/ProgramSettings.h"

#include "base/AppPaths.h"
#include "base/FileNames.h"
#include "base/Log.h"
#include "settings/IniStore.h"

#include <QDir>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

// Rounds the count up to the next step. For example, 6 processors give 8, 12 give 12, 13 give 32,
// and 40, past every step, give 32. A count of 0 or below gives 1.
int threadCountCeiling(int count) {
    for (const int ceiling : {1, 2, 4, 8, 12, 32}) {
        if (ceiling >= count)
            return ceiling;
    }
    return 32;
}

namespace {

// Section names of settings.ini, shared by loading and saving so both use the same keys.
const QString General = QStringLiteral("General");
const QString Path = QStringLiteral("Path");
const QString Update = QStringLiteral("Update");
const QString Encode = QStringLiteral("Encode");
const QString FileAdd = QStringLiteral("FileAdd");

// A stored choice outside its list falls back to the default, so the run never
// meets an overwrite or post-encode value it has no rule for.
int readChoice(const IniStore& ini, const QString& section, const QString& key, int defaultValue, int last) {
    const int value = ini.readInteger(section, key, defaultValue);
    // Example: a stored -1, or a stored last + 1, both give back defaultValue; 0 through last come
    // back as stored.
    return value >= 0 && value <= last ? value : defaultValue;
}

} // namespace

QString settingsFilePath() {
    return QDir(AppPaths::dataFolder()).filePath(QStringLiteral("settings.ini"));
}

QString defaultOutputFolder() {
    // QDir::filePath adds no trailing separator, so the '/' is appended here.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
               .filePath(QStringLiteral("VelmoAudio")) +
           u'/';
}

int machineThreadCountCeiling() {
    // idealThreadCount is the number of logical processors; for example, 16 gives a ceiling of 32
    // and 4 gives 4.
    return threadCountCeiling(QThread::idealThreadCount());
}

int defaultThreadCount(int ceiling) {
    // Example: a ceiling of 8 gives 7, a ceiling of 1 gives 1, and a ceiling of 0 or below also
    // gives 1.
    return ceiling <= 1 ? 1 : ceiling - 1;
}

// std::max keeps the upper bound from falling below the lower bound of 1. For example, count 0
// with ceiling 4 gives 1, and count 20 gives 4.
int clampThreadCount(int count, int ceiling) {
    // Also with a ceiling of 1: a stored 0 would start no conversion at all and
    // a large number would run that many at once on a single processor.
    return std::clamp(count, 1, std::max(1, ceiling));
}

// Only the output folder and the thread count depend on the machine; every other field keeps its
// initializer from ProgramSettings.
ProgramSettings defaultProgramSettings(int threadCountCeiling) {
    ProgramSettings settings;
    settings.outputFolder = defaultOutputFolder();
    settings.threadCount = defaultThreadCount(threadCountCeiling);
    return settings;
}

ProgramSettings loadProgramSettings(const QString& path, int threadCountCeiling) {
    // Each read below passes the matching field of defaults, so those fields are the fallbacks for
    // missing keys.
    const ProgramSettings defaults = defaultProgramSettings(threadCountCeiling);
    const IniStore ini(path);
    ProgramSettings settings;
    settings.outputFolder = ini.readString(General, QStringLiteral("OutputFolder"), defaults.outputFolder);
    settings.createFolderStruct =
        ini.readBool(Path, QStringLiteral("CreateFolderStruct"), defaults.createFolderStruct);
    settings.checkUpdatesOnStart =
        ini.readBool(Update, QStringLiteral("Active"), defaults.checkUpdatesOnStart);
    // Overwrite and Post go through readChoice, so a number outside the enum's range falls back
    // here instead of reaching fromOrdinal later.
    settings.overwriteOption = readChoice(ini, Encode, QStringLiteral("Overwrite"), defaults.overwriteOption,
                                          ordinal(OverwriteOption::Skip));
    // A CPU value saved on a machine with more processors is cut down to this machine's ceiling.
    settings.threadCount = clampThreadCount(
        ini.readInteger(Encode, QStringLiteral("CPU"), defaults.threadCount), threadCountCeiling);
    settings.postEncodeAction = readChoice(ini, Encode, QStringLiteral("Post"), defaults.postEncodeAction,
                                           ordinal(PostEncodeAction::ShutdownPc));
    settings.deleteUnfinished =
        ini.readBool(Encode, QStringLiteral("DelUnfinished"), defaults.deleteUnfinished);
    settings.copyCoverArt = ini.readBool(Encode, QStringLiteral("CoverArt"), defaults.copyCoverArt);
    settings.ignoredTypes = ini.readString(FileAdd, QStringLiteral("IgnoredTypes"), defaults.ignoredTypes);
    settings.addOnlyTypes = ini.readString(FileAdd, QStringLiteral("AddOnly"), defaults.addOnlyTypes);
    settings.splitCue = ini.readBool(FileAdd, QStringLiteral("SplitCUE"), defaults.splitCue);
    // The index is taken as stored; preferredLanguage turns an index outside the list into an
    // empty code.
    settings.preferredLanguageIndex =
        ini.readInteger(FileAdd, QStringLiteral("PrefLang"), defaults.preferredLanguageIndex);
    return settings;
}

bool saveProgramSettings(const QString& path, const ProgramSettings& settings, QString* errorText) {
    IniStore ini(path);
    ini.writeBool(Update, QStringLiteral("Active"), settings.checkUpdatesOnStart);
    ini.writeBool(Path, QStringLiteral("CreateFolderStruct"), settings.createFolderStruct);
    ini.writeString(General, QStringLiteral("OutputFolder"), settings.outputFolder);
    ini.writeInteger(Encode, QStringLiteral("Overwrite"), settings.overwriteOption);
    ini.writeInteger(Encode, QStringLiteral("CPU"), settings.threadCount);
    ini.writeInteger(Encode, QStringLiteral("Post"), settings.postEncodeAction);
    ini.writeBool(Encode, QStringLiteral("DelUnfinished"), settings.deleteUnfinished);
    ini.writeBool(Encode, QStringLiteral("CoverArt"), settings.copyCoverArt);
    ini.writeString(FileAdd, QStringLiteral("IgnoredTypes"), settings.ignoredTypes);
    ini.writeString(FileAdd, QStringLiteral("AddOnly"), settings.addOnlyTypes);
    ini.writeBool(FileAdd, QStringLiteral("SplitCUE"), settings.splitCue);
    ini.writeInteger(FileAdd, QStringLiteral("PrefLang"), settings.preferredLanguageIndex);
    // Only this result decides the return value; the folder step below runs whether or not the
    // file was written.
    const bool saved = ini.save(errorText);
    // errorText may be null, and then the log gets an empty reason.
    if (!saved)
        logException(QStringLiteral("TSettingsForm.SaveSettings"), errorText ? *errorText : QString());
    // ensureOutputFolder logs its own failure, and its result does not change what
    // saveProgramSettings returns.
    ensureOutputFolder(settings.outputFolder, QStringLiteral("TSettingsForm.SaveSettings"));
    return saved;
}

bool ensureOutputFolder(const QString& folder, const QString& location) {
    // An empty folder counts as success, so nothing is created and nothing is logged. mkpath also
    // returns true when the folder already exists.
    if (folder.isEmpty() || QDir().mkpath(folder))
        return true;
    logException(location, QStringLiteral("Unable to create the output folder %1").arg(folder));
    logError(QStringLiteral("Unable to create the output folder %1").arg(folder));
    return false;
}

QStringList fileTypeList(const QString& types) {
    QStringList list;
    // Empties are dropped twice, by the split and after trimming; for example, "mp3; ;flac;" gives
    // mp3 and flac.
    const QStringList parts = types.split(u';', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString type = part.trimmed();
        if (!type.isEmpty())
            list.append(type);
    }
    return list;
}

QString preferredLanguage(const ProgramSettings& settings, const QStringList& languageCodes) {
    // QStringList::value gives an empty string for an index below 0 or past the end.
    return languageCodes.value(settings.preferredLanguageIndex);
}

RunSettings runSettings(const ProgramSettings& settings, const AdvancedSettings& advanced) {
    RunSettings run;
    run.outputFolder = settings.outputFolder;
    run.createFolderStruct = settings.createFolderStruct;
    // Bounded again because the struct holds a plain int that code may set outside the enum's
    // range.
    run.overwriteOption =
        fromOrdinal<OverwriteOption>(qBound(0, settings.overwriteOption, ordinal(OverwriteOption::Skip)));
    // At least 1, so a run always has one conversion slot; the upper bound comes only from the
    // clamp applied on loading.
    run.threadCount = qMax(1, settings.threadCount);
    run.deleteUnfinished = settings.deleteUnfinished;
    run.copyCoverArt = settings.copyCoverArt;
    run.advancedSettings = advanced;
    return run;
}
