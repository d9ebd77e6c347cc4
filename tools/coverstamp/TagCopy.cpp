#include "TagCopy.h"

#include <taglib/asftag.h>
#include <taglib/fileref.h>
#include <taglib/mp4tag.h>

#include <cmath>
#include <cstdlib>
#include <string>

using TagLib::PropertyMap;
using TagLib::String;
using TagLib::StringList;

namespace {

const String TrackNumber("TRACKNUMBER");
const String TrackTotal("TRACKTOTAL");
const String DiscNumber("DISCNUMBER");
const String DiscTotal("DISCTOTAL");

// Several names are in use for the totals; the first is the one written.
const StringList TrackTotalNames = StringList(TrackTotal).append("TOTALTRACKS");
const StringList DiscTotalNames = StringList(DiscTotal).append("TOTALDISCS");

String presentKey(const PropertyMap& tags, const StringList& names) {
    for (const String& name : names) {
        if (tags.contains(name))
            return name;
    }
    return String();
}

// "3" with a total of "12" becomes "3/12".
void joinTotal(PropertyMap& tags, const String& numberKey, const StringList& totalNames) {
    const String totalKey = presentKey(tags, totalNames);
    if (totalKey.isEmpty() || !tags.contains(numberKey))
        return;
    const StringList number = tags[numberKey];
    const StringList total = tags[totalKey];
    if (number.size() != 1 || total.size() != 1 || number.front().find("/") >= 0)
        return;
    tags.replace(numberKey, StringList(number.front() + "/" + total.front()));
    tags.erase(totalKey);
}

// "3/12" becomes "3" with a total of "12", unless a total is there already.
void splitTotal(PropertyMap& tags, const String& numberKey, const StringList& totalNames) {
    if (!tags.contains(numberKey) || !presentKey(tags, totalNames).isEmpty())
        return;
    const StringList number = tags[numberKey];
    const int slash = number.size() == 1 ? number.front().find("/") : -1;
    if (slash <= 0 || slash + 1 >= int(number.front().size()))
        return;
    tags.replace(numberKey, StringList(number.front().substr(0, slash)));
    tags.insert(totalNames.front(), StringList(number.front().substr(slash + 1)));
}

// ASF keeps these in its content description, one text each.
void joinValues(PropertyMap& tags, const String& key) {
    if (tags.contains(key) && tags[key].size() > 1)
        tags.replace(key, StringList(tags[key].toString("; ")));
}

bool startsWithYear(const String& date) {
    if (date.size() < 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (date[i] < '0' || date[i] > '9')
            return false;
    }
    return date.size() == 4 || date[4] == '-';
}

// "-6.50 dB" of ReplayGain (an -18 LUFS reference) as Opus's R128 gain: 1/256 dB
// steps towards -23 LUFS. Empty when the text is no gain or out of range.
String r128Gain(const String& replayGain) {
    const std::string text = replayGain.to8Bit(true);
    char* end = nullptr;
    const double decibels = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(decibels))
        return String();
    const long steps = std::lround((decibels - 5.0) * 256.0);
    if (steps < -32768 || steps > 32767)
        return String();
    return String::number(int(steps));
}

void addR128Gain(PropertyMap& tags, const String& replayGainKey, const String& r128Key) {
    if (tags.contains(r128Key) || !tags.contains(replayGainKey) || tags[replayGainKey].size() != 1)
        return;
    const String gain = r128Gain(tags[replayGainKey].front());
    if (!gain.isEmpty())
        tags.insert(r128Key, StringList(gain));
}

} // namespace

PropertyMap readSourceTags(const std::filesystem::path& source) {
    const TagLib::FileRef file(source.c_str(), false);
    if (file.isNull())
        return PropertyMap();
    PropertyMap tags = file.file()->properties();
    for (const char* pictureField : {"METADATA_BLOCK_PICTURE", "COVERART", "COVERARTMIME"})
        tags.erase(pictureField);
    return tags;
}

PropertyMap shapedFor(TagKind kind, PropertyMap tags) {
    switch (kind) {
    case TagKind::Id3v2: // TRCK, TPOS
    case TagKind::Mp4:   // trkn, disk
        joinTotal(tags, TrackNumber, TrackTotalNames);
        joinTotal(tags, DiscNumber, DiscTotalNames);
        break;
    case TagKind::Asf: // WM/TrackNumber is a number, WM/PartOfSet a text like "1/2", WM/Year a year
        splitTotal(tags, TrackNumber, TrackTotalNames);
        joinTotal(tags, DiscNumber, DiscTotalNames);
        for (const char* key : {"TITLE", "ARTIST", "COMMENT", "COPYRIGHT"})
            joinValues(tags, key);
        if (tags.contains("DATE")) {
            StringList years;
            for (const String& date : tags["DATE"])
                years.append(startsWithYear(date) ? date.substr(0, 4) : date);
            tags.replace("DATE", years);
        }
        break;
    case TagKind::OpusXiph:
        addR128Gain(tags, "REPLAYGAIN_TRACK_GAIN", "R128_TRACK_GAIN");
        addR128Gain(tags, "REPLAYGAIN_ALBUM_GAIN", "R128_ALBUM_GAIN");
        [[fallthrough]];
    case TagKind::Xiph:
        splitTotal(tags, TrackNumber, TrackTotalNames);
        splitTotal(tags, DiscNumber, DiscTotalNames);
        break;
    }
    return tags;
}

void copyTags(TagLib::MP4::Tag& tag, const PropertyMap& source) {
    const PropertyMap ignored = tag.setProperties(shapedFor(TagKind::Mp4, source));
    for (const auto& [key, values] : ignored)
        tag.setItem("----:com.apple.iTunes:" + key, TagLib::MP4::Item(values));
}

void copyTags(TagLib::ASF::Tag& tag, const PropertyMap& source) {
    // ffmpeg writes each field it has no WM/ name for as a text attribute of the
    // field's own name ("DATE" beside "WM/Year", "Author" beside the author), which
    // TagLib does not map and so would not replace: they go, and the source's
    // fields without a WM/ name come back below under their own names.
    const PropertyMap written = tag.properties();
    for (const String& name : written.unsupportedData()) {
        bool text = true;
        for (const TagLib::ASF::Attribute& attribute : tag.attribute(name))
            text = text && attribute.type() == TagLib::ASF::Attribute::UnicodeType;
        if (text)
            tag.removeItem(name);
    }
    const PropertyMap ignored = tag.setProperties(shapedFor(TagKind::Asf, source));
    for (const auto& [key, values] : ignored) {
        TagLib::ASF::AttributeList attributes;
        for (const String& value : values)
            attributes.append(TagLib::ASF::Attribute(value));
        tag.setAttribute(key, attributes);
    }
}
