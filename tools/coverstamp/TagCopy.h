#pragma once

#include <filesystem>
#include <taglib/tpropertymap.h>

namespace TagLib {
namespace MP4 {
class Tag;
}
namespace ASF {
class Tag;
}
} // namespace TagLib

// The source's tags as TagLib maps them, without the fields that carry pictures
// (the cover is written on its own, and a copied picture field would be a second
// one). Empty when TagLib cannot read the source.
TagLib::PropertyMap readSourceTags(const std::filesystem::path& source);

// How a kind of tag keeps what the map holds in one shape for all. OpusXiph is a
// Vorbis comment in an Opus stream.
enum class TagKind { Id3v2, Mp4, Asf, Xiph, OpusXiph };

// The map in the shape the kind of tag expects: track and disc totals in the
// number's field ("3/12") where the tag keeps them there and as fields of their own
// where it does not, several values of a one-value field joined with "; " instead
// of a blank, the year alone where the tag keeps a year, and for Opus the
// ReplayGain gains also as the R128 gains Opus players read.
TagLib::PropertyMap shapedFor(TagKind kind, TagLib::PropertyMap tags);

// The source's tags into an MP4 or ASF tag in place of what was there. The fields
// TagLib has no atom or attribute for go in as freeform "----:com.apple.iTunes:"
// atoms and attributes of their own name, so that nothing is dropped.
void copyTags(TagLib::MP4::Tag& tag, const TagLib::PropertyMap& source);
void copyTags(TagLib::ASF::Tag& tag, const TagLib::PropertyMap& source);
