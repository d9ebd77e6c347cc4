#pragma once

// Reading and writing a file's tags with TagLib, for the tests that link it.

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

namespace TagFields {

// Field name -> values, in the shape TagLib's property map has.
using Fields = QMap<QString, QStringList>;

inline TagLib::String toTagLib(const QString& text) {
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}

inline QString fromTagLib(const TagLib::String& text) {
    return QString::fromStdString(text.to8Bit(true));
}

inline TagLib::PropertyMap toPropertyMap(const Fields& fields) {
    TagLib::PropertyMap map;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        TagLib::StringList values;
        for (const QString& value : it.value())
            values.append(toTagLib(value));
        map.insert(toTagLib(it.key()), values);
    }
    return map;
}

// Fields as a well-kept music library has them: two artists, MusicBrainz IDs, sort
// names, lyrics, totals, a rating, ReplayGain, a field of the user's own, and text
// in several scripts.
inline Fields richFields() {
    return {
        {"TITLE", {"Ночной поезд 夜行列車"}},
        {"ARTIST", {"Ann Arbor", "山田 花子"}},
        {"ALBUM", {"Café Müller"}},
        {"ALBUMARTIST", {"Various Artists"}},
        {"DATE", {"2019-05-04"}},
        {"GENRE", {"Jazz"}},
        {"TRACKNUMBER", {"3"}},
        {"TRACKTOTAL", {"12"}},
        {"DISCNUMBER", {"1"}},
        {"DISCTOTAL", {"2"}},
        {"MUSICBRAINZ_TRACKID", {"8f3471b5-7e6a-48da-86a9-c1c07a0f47ae"}},
        {"MUSICBRAINZ_ALBUMID", {"1c4a8a5e-5bb8-4f0a-9d54-7cbd86f5c2f3"}},
        {"ARTISTSORT", {"Arbor, Ann"}},
        {"ALBUMSORT", {"Cafe Muller"}},
        {"LYRICS", {"First line\nВторая строка"}},
        {"BPM", {"120"}},
        {"ISRC", {"USRC17607839"}},
        {"COPYRIGHT", {"℗ 2019 Sample Records"}},
        {"COMPOSER", {"Some Composer"}},
        {"COMMENT", {"one comment"}},
        {"RATING", {"80"}},
        {"REPLAYGAIN_TRACK_GAIN", {"-6.50 dB"}},
        {"VELMO_TEST_FIELD", {"custom value"}},
    };
}

// What TagLib reads from the file; empty when it cannot read it.
inline TagLib::PropertyMap read(const QString& path) {
    const TagLib::FileRef file(QFile::encodeName(path).constData(), false);
    return file.isNull() ? TagLib::PropertyMap() : file.file()->properties();
}

// TagLib's own copy of the map into the file, in place of its tags.
inline bool write(const QString& path, const TagLib::PropertyMap& tags) {
    TagLib::FileRef file(QFile::encodeName(path).constData(), false);
    if (file.isNull())
        return false;
    file.file()->setProperties(tags);
    return file.save();
}

// One "KEY=value|value" line per field, so that a difference shows by name.
inline QStringList lines(const TagLib::PropertyMap& tags) {
    QStringList result;
    for (const auto& [key, values] : tags)
        result << fromTagLib(key) + u'=' + fromTagLib(values.toString("|"));
    return result;
}

// The names TagLib has no field for (pictures, fields of the format's own), sorted.
inline QStringList unmappedNames(const TagLib::PropertyMap& tags) {
    QStringList names;
    for (const TagLib::String& name : tags.unsupportedData())
        names << fromTagLib(name);
    names.sort();
    return names;
}

} // namespace TagFields
