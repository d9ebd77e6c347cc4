/*
 * Keeps the encoding presets. A list file, profiles.dat, names preset files by file name, and each
 * is sought first in the built-in folder, then in the user folder. Each one that reads is appended
 * to m_presets, with its path at the same index in m_presetPaths. Presets are INI files read and
 * written through IniStore. Saving claims a free file name, writes the file, then rewrites the
 * user list. Removing and renaming work only on user presets, chosen by index into m_presets.
 */
#include "settings/PresetManager.h"

#include "base/FileNames.h"
#include "base/Log.h"
#include "base/TextFormat.h"
#include "settings/IniStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString ListFileName = QStringLiteral("profiles.dat");
const QString General = QStringLiteral("General");
const QString BitrateSection = QStringLiteral("Bitrate");
const QString QualitySection = QStringLiteral("Quality");
const QString SampleRateSection = QStringLiteral("SampleRate");
const QString ChannelSection = QStringLiteral("Channel");
const QString BitDepthSection = QStringLiteral("BitDepth");
const QString Index = QStringLiteral("Index");

// Entries are trimmed and blank lines are skipped; an unreadable file is logged and gives no
// entries.
QStringList readListFile(const QString& path) {
    QFile file(path);
    QString error;
    if (!openRegularFile(file, &error)) {
        logError(QStringLiteral("Unable to read the preset list %1: %2").arg(path, error));
        return {};
    }
    QStringList entries;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString& line : lines) {
        const QString entry = line.trimmed();
        if (!entry.isEmpty())
            entries.append(entry);
    }
    return entries;
}

// Entries may have been written on another system, so both separators count.
QString fileNamePart(const QString& entry) {
    // lastIndexOf gives -1 when a separator is absent, so mid(0) keeps the whole entry.
    // "C:\p\a.prf" gives "a.prf" and "x/b.prf" gives "b.prf". A trailing separator gives an empty
    // name, which listPresets skips.
    const qsizetype separator = std::max(entry.lastIndexOf(u'/'), entry.lastIndexOf(u'\\'));
    return entry.mid(separator + 1);
}

// A stored enumeration value outside the enumeration reads as its default.
template <typename Enum>
Enum readEnum(const IniStore& ini, const QString& section, const QString& key, int count) {
    // `count` is one past the last enumerator: with count 4, a stored 7, a negative number or a
    // missing key all read as value 0.
    const int value = ini.readInteger(section, key, 0);
    return Enum(value >= 0 && value < count ? value : 0);
}

} // namespace

PresetManager::PresetManager(const QString& profilesFolderPath, const QString& userProfilesFolderPath)
    : m_profilesFolderPath(profilesFolderPath), m_userProfilesFolderPath(userProfilesFolderPath),
      m_profilesListFilePath(QDir(profilesFolderPath).filePath(ListFileName)),
      m_userProfilesListFilePath(QDir(userProfilesFolderPath).filePath(ListFileName)) {
    // The built-in list is read first and is then replaced whole when a user list exists.
    if (QFileInfo::exists(m_profilesListFilePath))
        m_profilesList = readListFile(m_profilesListFilePath);
    // Once the user has a list, it alone decides what is listed.
    if (QFileInfo::exists(m_userProfilesListFilePath))
        m_profilesList = readListFile(m_userProfilesListFilePath);
}

void PresetManager::listPresets() {
    logInfo(QStringLiteral("Listing profiles..."));
    for (const QString& entry : std::as_const(m_profilesList)) {
        const QString name = fileNamePart(entry);
        if (name.isEmpty())
            continue;
        // The built-in folder comes first, and the loop stops at the first file that exists. A
        // user file of the same name is therefore reached only when no built-in one exists. A file
        // that exists but fails to read is logged and not tried in the user folder.
        const std::pair<QString, bool> candidates[] = {{QDir(m_profilesFolderPath).filePath(name), false},
                                                       {QDir(m_userProfilesFolderPath).filePath(name), true}};
        for (const auto& [candidate, userProfile] : candidates) {
            logInfo(QStringLiteral("Loading profile ") + candidate);
            if (!QFileInfo(candidate).isFile())
                continue;
            QString error;
            if (const auto profile = readPresetFromFile(candidate, userProfile, &error))
                addPreset(*profile, candidate);
            else
                logException(QStringLiteral("TProfileManager.ReadProfileFromFile"), candidate + u' ' + error);
            break;
        }
    }
}

QList<Preset> PresetManager::presetsOfCodec(OutputCodec codec) const {
    QList<Preset> profiles;
    for (const Preset& profile : m_presets) {
        if (profile.codecId == codec)
            profiles.append(profile);
    }
    return profiles;
}

void PresetManager::addPreset(const Preset& profile, const QString& path) {
    m_presets.append(profile);
    m_presetPaths.append(path);
}

std::optional<Preset> PresetManager::readPresetFromFile(const QString& path, bool userProfile,
                                                        QString* errorText) {
    // Opened and closed only to learn whether the file is a readable regular file and to get the
    // reason if not, since IniStore only logs a failed read.
    QFile probe(path);
    if (!openRegularFile(probe, errorText))
        return std::nullopt;
    probe.close();

    const IniStore ini(path);
    // A missing Codec key reads as 0. Unlike the other enumerations, an out-of-range codec rejects
    // the whole preset.
    const int codec = ini.readInteger(General, QStringLiteral("Codec"), 0);
    if (codec < 0 || codec >= OutputCodecCount) {
        if (errorText)
            *errorText = QStringLiteral("unknown output format %1").arg(codec);
        return std::nullopt;
    }
    Preset profile;
    profile.userPreset = userProfile;
    profile.title = ini.readString(General, QStringLiteral("Title"));
    profile.codecId = OutputCodec(codec);
    // Each count is the last enumerator's ordinal plus one, so every enumerator from 0 up is
    // accepted.
    profile.encodingType =
        readEnum<EncodeType>(ini, General, QStringLiteral("EncodingType"), ordinal(EncodeType::None) + 1);
    profile.customParams = ini.readString(General, QStringLiteral("CustomParams"));
    // The bitrate and quality indices are stored as they are, with no check against any list.
    profile.bitrateIndex = ini.readInteger(BitrateSection, Index, 0);
    profile.oggManagedBitrate = ini.readBool(BitrateSection, QStringLiteral("OggManagedBitrate"), false);
    profile.opusVbr = ini.readBool(BitrateSection, QStringLiteral("OpusVbr"), false);
    profile.qualityIndex = ini.readInteger(QualitySection, Index, 0);
    profile.sampleRate = readEnum<SampleRate>(ini, SampleRateSection, Index, ordinal(SampleRate::Hz8000) + 1);
    profile.channel =
        readEnum<ChannelType>(ini, ChannelSection, Index, ordinal(ChannelType::FourPointOne) + 1);
    profile.bitDepth = readEnum<BitDepth>(ini, BitDepthSection, Index, ordinal(BitDepth::Bits24) + 1);
    return profile;
}

QString PresetManager::writeProfileToFile(const Preset& profile, const QString& path, const QString& name,
                                          QString* errorText) {
    auto fail = [&](const QString& reason) {
        if (errorText)
            *errorText = reason;
        return QString();
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Unable to create the folder %1").arg(folder));

    // Claim a free name first, so that no existing preset is ever replaced.
    const QString base = pathWithoutExtension(path);
    const QString extension = fileExtension(path);
    QString target = path;
    // NewOnly makes the open fail when the file exists, so a successful open claims the name. If
    // "Rock.prf" is taken, "Rock1.prf", then "Rock2.prf" and so on are tried. A failure while no
    // file exists, such as a denied folder, ends the loop with that error.
    for (int n = 1;; ++n) {
        QFile claim(target);
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        if (!claim.exists())
            return fail(claim.errorString());
        target = base + QString::number(n) + extension;
    }

    // The claimed file is empty, so the store reads nothing, and save replaces the file through
    // QSaveFile.
    IniStore ini(target);
    ini.writeString(General, QStringLiteral("Title"), name);
    ini.writeInteger(General, QStringLiteral("Codec"), ordinal(profile.codecId));
    ini.writeInteger(General, QStringLiteral("EncodingType"), ordinal(profile.encodingType));
    ini.writeString(General, QStringLiteral("CustomParams"), profile.customParams);
    ini.writeInteger(BitrateSection, Index, profile.bitrateIndex);
    ini.writeBool(BitrateSection, QStringLiteral("OggManagedBitrate"), profile.oggManagedBitrate);
    ini.writeBool(BitrateSection, QStringLiteral("OpusVbr"), profile.opusVbr);
    ini.writeInteger(QualitySection, Index, profile.qualityIndex);
    ini.writeInteger(SampleRateSection, Index, ordinal(profile.sampleRate));
    ini.writeInteger(ChannelSection, Index, ordinal(profile.channel));
    ini.writeInteger(BitDepthSection, Index, ordinal(profile.bitDepth));
    QString error;
    if (!ini.save(&error)) {
        // Frees the claimed name, so a later save can use it again.
        QFile::remove(target);
        return fail(error);
    }

    // The new path joins the current list, whichever folder that list came from, and the result is
    // written as the user list. saveUserList fills errorText itself.
    if (!saveUserList(m_profilesList + QStringList{target}, errorText)) {
        // An unlisted preset would never show; take it away again.
        QFile::remove(target);
        return QString();
    }
    return target;
}

bool PresetManager::saveUserList(const QStringList& list, QString* errorText) {
    QSaveFile listFile(m_userProfilesListFilePath);
    // An empty list writes an empty file; otherwise each entry ends with a line break.
    const QByteArray text = list.isEmpty() ? QByteArray() : (list.join(u'\n') + u'\n').toUtf8();
    // QSaveFile replaces the list only when commit succeeds, and m_profilesList changes only after
    // that. A failure at any step leaves both the file and the list in memory as they were.
    if (!QDir().mkpath(QFileInfo(m_userProfilesListFilePath).absolutePath()) ||
        !listFile.open(QIODevice::WriteOnly) || listFile.write(text) != text.size() || !listFile.commit()) {
        if (errorText)
            *errorText = QStringLiteral("Unable to save the preset list %1: %2")
                             .arg(m_userProfilesListFilePath, listFile.errorString());
        return false;
    }
    m_profilesList = list;
    return true;
}

QString PresetManager::userProfilePath(const QString& name) const {
    // writeProfileToFile may add a number to this path when the name is taken.
    return QDir(m_userProfilesFolderPath).filePath(makeValidFileName(name) + QStringLiteral(".prf"));
}

std::optional<Preset> PresetManager::saveUserPreset(Preset profile, const QString& name, QString* errorText) {
    QString error;
    // The returned path, which may carry an added number, is the one kept for the preset.
    const QString path = writeProfileToFile(profile, userProfilePath(name), name, &error);
    if (path.isEmpty()) {
        logException(QStringLiteral("AddPresetBtnClick"), error);
        logError(QStringLiteral("Error while saving the preset. ") + error);
        if (errorText)
            *errorText = error;
        return std::nullopt;
    }
    // The title matches the one written into the file.
    profile.title = name;
    profile.userPreset = true;
    addPreset(profile, path);
    return profile;
}

QString PresetManager::userPresetPath(int index, QString* errorText) const {
    auto fail = [&](const QString& reason) {
        if (errorText)
            *errorText = reason;
        return QString();
    };
    // Built-in presets fail here because their userPreset flag is false, as readPresetFromFile
    // sets it for the built-in folder.
    if (index < 0 || index >= m_presets.size())
        return fail(QStringLiteral("There is no preset %1.").arg(index));
    if (!m_presets.at(index).userPreset || m_presetPaths.at(index).isEmpty())
        return fail(QStringLiteral("Built-in presets cannot be changed."));
    return m_presetPaths.at(index);
}

bool PresetManager::removeUserPreset(int index, QString* errorText) {
    const QString path = userPresetPath(index, errorText);
    if (path.isEmpty())
        return false;
    // The list names files by any path; the file name is what finds them.
    const QString name = QFileInfo(path).fileName();
    QStringList list = m_profilesList;
    // Every entry with this file name goes, whatever folder it names.
    list.removeIf([&](const QString& entry) { return fileNamePart(entry) == name; });
    // The list is saved before the file is deleted. A failed delete is only logged, because an
    // unlisted file is never loaded again.
    if (!saveUserList(list, errorText))
        return false;
    QFile file(path);
    if (file.exists() && !file.remove())
        logWarning(QStringLiteral("Unable to delete the preset file %1: %2").arg(path, file.errorString()));
    // Walks backwards, so removeAt never skips an entry, and each preset with this path is removed
    // from both parallel lists.
    for (qsizetype i = m_presets.size() - 1; i >= 0; --i) {
        if (m_presetPaths.at(i) == path) {
            m_presets.removeAt(i);
            m_presetPaths.removeAt(i);
        }
    }
    return true;
}

bool PresetManager::renameUserPreset(int index, const QString& title, QString* errorText) {
    const QString path = userPresetPath(index, errorText);
    if (path.isEmpty())
        return false;
    // Without this check, save would create a new file holding only the title.
    if (!QFileInfo(path).isFile()) {
        if (errorText)
            *errorText = QStringLiteral("The preset file %1 is gone.").arg(path);
        return false;
    }
    // save re-reads the file and applies only the title, so the preset's other keys stay as they
    // are.
    IniStore ini(path);
    ini.writeString(General, QStringLiteral("Title"), title);
    if (!ini.save(errorText))
        return false;
    // Every preset loaded from this path gets the new title.
    for (qsizetype i = 0; i < m_presets.size(); ++i) {
        if (m_presetPaths.at(i) == path)
            m_presets[i].title = title;
    }
    return true;
}
