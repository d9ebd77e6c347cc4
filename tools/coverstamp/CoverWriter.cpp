/*
 * Writes a front cover picture and a set of tags into audio files through TagLib, and checks
 * afterwards whether a file holds that cover. The file extension picks a container kind, and each
 * kind keeps pictures in its own store: ID3v2 APIC frames, FLAC picture blocks inside the file or
 * inside a Xiph comment, the MP4 covr item, or ASF WM/Picture attributes. Writing first removes
 * every front or untyped picture and then adds the new one, so repeated runs leave a single cover.
 * hasFrontCover accepts a file only when exactly one such picture matches the given data; most
 * containers also compare the MIME type.
 */
#include "CoverWriter.h"

#include "TagCopy.h"

#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>
#include <vector>

namespace {

using TagLib::ID3v2::AttachedPictureFrame;

// None marks extensions whose files have no place for tags; writeIntoFile reports them as
// FormatHasNoTags.
enum class Container { Id3Mpeg, Id3Wav, Mp4, Flac, OggVorbis, Opus, Asf, None };

// Matching is exact and case-sensitive, so callers must pass a lower-case extension with its dot:
// ".MP3" gives None.
Container containerOf(const std::string& extension) {
    if (extension == ".mp3")
        return Container::Id3Mpeg;
    if (extension == ".wav")
        return Container::Id3Wav;
    if (extension == ".m4a" || extension == ".m4b" || extension == ".mp4")
        return Container::Mp4;
    if (extension == ".flac")
        return Container::Flac;
    if (extension == ".ogg" || extension == ".oga")
        return Container::OggVorbis;
    if (extension == ".opus")
        return Container::Opus;
    if (extension == ".wma" || extension == ".asf")
        return Container::Asf;
    return Container::None; // a raw ".aac" stream has no place for tags
}

// ffmpeg carries a source's cover as an untyped ("other") picture; it is the
// same cover, so it is replaced as well.
template <typename Type> bool isReplacedType(Type type) {
    return type == Type::FrontCover || type == Type::Other;
}

// --- ID3v2 (MP3, WAV) -----------------------------------------------------

void replaceFrontCover(TagLib::ID3v2::Tag& tag, const Picture& picture) {
    const TagLib::ID3v2::FrameList frames = tag.frameList("APIC"); // a copy: frames go away below
    for (TagLib::ID3v2::Frame* frame : frames) {
        // Frames under the APIC id that fail the cast are left in place.
        const auto* apic = dynamic_cast<AttachedPictureFrame*>(frame);
        if (apic && isReplacedType(apic->type()))
            tag.removeFrame(frame, true);
    }
    // addFrame takes ownership of the frame; the new picture is always typed FrontCover, even when
    // it replaced an untyped one.
    auto* frame = new AttachedPictureFrame;
    frame->setMimeType(picture.mimeType());
    frame->setType(AttachedPictureFrame::FrontCover);
    frame->setPicture(picture.data);
    tag.addFrame(frame);
}

// A null tag means the file has no ID3v2 tag, and so no cover.
bool hasOnlyFrontCover(const TagLib::ID3v2::Tag* tag, const Picture& picture) {
    if (!tag)
        return false;
    int covers = 0;
    bool same = false;
    for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
        const auto* apic = dynamic_cast<AttachedPictureFrame*>(frame);
        if (apic && isReplacedType(apic->type())) {
            ++covers;
            // same reflects only the last matching frame, which is enough because the result also
            // needs exactly one match.
            same = apic->picture() == picture.data && apic->mimeType() == picture.mimeType();
        }
    }
    return covers == 1 && same;
}

// --- FLAC picture blocks and Xiph comments (FLAC, Ogg Vorbis, Opus) --------

TagLib::FLAC::Picture* newFlacPicture(const Picture& picture) {
    // Returned as a raw pointer; the holder's addPicture takes ownership of it.
    auto* block = new TagLib::FLAC::Picture;
    block->setType(TagLib::FLAC::Picture::FrontCover);
    block->setMimeType(picture.mimeType());
    block->setData(picture.data);
    return block;
}

template <typename Holder> void replacePictureBlockCover(Holder& holder, const Picture& picture) {
    // The list a Xiph comment hands out shares its owning storage: it must be gone
    // before pictures are removed, or it would delete them a second time.
    std::vector<TagLib::FLAC::Picture*> replaced;
    for (TagLib::FLAC::Picture* block : holder.pictureList()) {
        if (isReplacedType(block->type()))
            replaced.push_back(block);
    }
    for (TagLib::FLAC::Picture* block : replaced)
        holder.removePicture(block, true);
    // Added only after the removal loop, so the new cover is never collected and removed itself.
    holder.addPicture(newFlacPicture(picture));
}

// Holder is a FLAC::File or a XiphComment; both offer pictureList.
template <typename Holder> bool hasOnlyPictureBlockCover(Holder& holder, const Picture& picture) {
    int covers = 0;
    bool same = false;
    for (TagLib::FLAC::Picture* block : holder.pictureList()) {
        if (isReplacedType(block->type())) {
            ++covers;
            same = block->data() == picture.data && block->mimeType() == picture.mimeType();
        }
    }
    return covers == 1 && same;
}

// A null picture or tags pointer skips that part, so one call can set the cover, the tags, both or
// neither.
void writeIntoXiphComment(TagLib::Ogg::XiphComment& comment, const Picture* picture,
                          const TagLib::PropertyMap* tags, TagKind kind) {
    if (picture)
        replacePictureBlockCover(comment, *picture);
    if (tags)
        comment.setProperties(shapedFor(kind, *tags));
}

// --- MP4 "covr" (AAC in .m4a/.m4b, ALAC) -----------------------------------

TagLib::MP4::CoverArt mp4Cover(const Picture& picture) {
    // Any format other than PNG is labelled JPEG.
    return TagLib::MP4::CoverArt(picture.format == Picture::Format::Png ? TagLib::MP4::CoverArt::PNG
                                                                        : TagLib::MP4::CoverArt::JPEG,
                                 picture.data);
}

// --- ASF "WM/Picture" (WMA) -------------------------------------------------

const TagLib::String AsfPictureKey("WM/Picture");

// Rebuilds the WM/Picture list: attributes that are not valid pictures and pictures of other types
// are kept, replaced ones are dropped, the new cover goes at the end, and setAttribute swaps in
// the whole list.
void replaceFrontCover(TagLib::ASF::Tag& tag, const Picture& picture) {
    TagLib::ASF::AttributeList kept;
    for (const TagLib::ASF::Attribute& attribute : tag.attribute(AsfPictureKey)) {
        const TagLib::ASF::Picture old = attribute.toPicture();
        if (!old.isValid() || !isReplacedType(old.type()))
            kept.append(attribute);
    }
    TagLib::ASF::Picture cover;
    cover.setType(TagLib::ASF::Picture::FrontCover);
    cover.setMimeType(picture.mimeType());
    cover.setPicture(picture.data);
    kept.append(TagLib::ASF::Attribute(cover));
    tag.setAttribute(AsfPictureKey, kept);
}

bool hasOnlyFrontCover(const TagLib::ASF::Tag& tag, const Picture& picture) {
    int covers = 0;
    bool same = false;
    for (const TagLib::ASF::Attribute& attribute : tag.attribute(AsfPictureKey)) {
        const TagLib::ASF::Picture cover = attribute.toPicture();
        if (cover.isValid() && isReplacedType(cover.type())) {
            ++covers;
            same = cover.picture() == picture.data && cover.mimeType() == picture.mimeType();
        }
    }
    return covers == 1 && same;
}

// TagLib accepts almost anything as MPEG; a file must show real audio first.
template <typename Media> bool isAudioFile(Media& media) {
    // Missing audio properties or a sample rate of 0 make the file count as unreadable.
    return media.isValid() && media.audioProperties() && media.audioProperties()->sampleRate() > 0;
}

} // namespace

bool canHoldTags(const std::string& extension) {
    return containerOf(extension) != Container::None;
}

// Returns Unreadable when the file shows no audio or lacks its tag object, WriteFailed when
// TagLib's save fails, Written on success, and FormatHasNoTags for containers with nowhere to
// write.
WriteResult writeIntoFile(const std::filesystem::path& file, const std::string& extension,
                          const Picture* picture, const TagLib::PropertyMap* tags) {
    const char* name = file.c_str();
    const auto saved = [](bool ok) { return ok ? WriteResult::Written : WriteResult::WriteFailed; };
    switch (containerOf(extension)) {
    case Container::Id3Mpeg: {
        TagLib::MPEG::File media(name);
        if (!isAudioFile(media))
            return WriteResult::Unreadable;
        if (picture)
            replaceFrontCover(*media.ID3v2Tag(true), *picture);
        if (tags)
            media.ID3v2Tag(true)->setProperties(shapedFor(TagKind::Id3v2, *tags));
        // Only the ID3v2 tag is written; an ID3v1 or APE tag stays as it is.
        return saved(media.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4,
                                TagLib::File::DoNotDuplicate));
    }
    case Container::Id3Wav: {
        TagLib::RIFF::WAV::File media(name);
        if (!isAudioFile(media))
            return WriteResult::Unreadable;
        if (picture)
            replaceFrontCover(*media.ID3v2Tag(), *picture);
        if (tags) // the ID3v2 chunk, and what the RIFF INFO list can hold
            media.setProperties(shapedFor(TagKind::Id3v2, *tags));
        // AllTags saves both the ID3v2 chunk and the RIFF INFO list.
        return saved(
            media.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripNone, TagLib::ID3v2::v4));
    }
    case Container::Mp4: {
        TagLib::MP4::File media(name);
        // An MP4 file without a tag object is treated as unreadable instead of being given one.
        if (!isAudioFile(media) || !media.tag())
            return WriteResult::Unreadable;
        if (picture) {
            // The covr item is replaced by a one-element list, so any earlier MP4 covers are
            // dropped whatever their type.
            TagLib::MP4::CoverArtList covers;
            covers.append(mp4Cover(*picture));
            media.tag()->setItem("covr", TagLib::MP4::Item(covers));
        }
        if (tags)
            copyTags(*media.tag(), *tags);
        return saved(media.save());
    }
    case Container::Flac: {
        TagLib::FLAC::File media(name);
        if (!isAudioFile(media))
            return WriteResult::Unreadable;
        if (picture)
            replacePictureBlockCover(media, *picture);
        if (tags)
            media.xiphComment(true)->setProperties(shapedFor(TagKind::Xiph, *tags));
        return saved(media.save());
    }
    case Container::OggVorbis: {
        TagLib::Ogg::Vorbis::File media(name);
        if (!isAudioFile(media) || !media.tag())
            return WriteResult::Unreadable;
        writeIntoXiphComment(*media.tag(), picture, tags, TagKind::Xiph);
        return saved(media.save());
    }
    case Container::Opus: {
        TagLib::Ogg::Opus::File media(name);
        if (!isAudioFile(media) || !media.tag())
            return WriteResult::Unreadable;
        // Opus uses its own TagKind, so tags are shaped differently than for Vorbis.
        writeIntoXiphComment(*media.tag(), picture, tags, TagKind::OpusXiph);
        return saved(media.save());
    }
    case Container::Asf: {
        TagLib::ASF::File media(name);
        if (!isAudioFile(media) || !media.tag())
            return WriteResult::Unreadable;
        if (picture)
            replaceFrontCover(*media.tag(), *picture);
        if (tags)
            copyTags(*media.tag(), *tags);
        return saved(media.save());
    }
    case Container::None:
        break;
    }
    // Reached only for Container::None.
    return WriteResult::FormatHasNoTags;
}

// Opens each file with audio properties off, since only tags are read; unlike writeIntoFile, no
// audio check is made.
bool hasFrontCover(const std::filesystem::path& file, const std::string& extension, const Picture& picture) {
    const char* name = file.c_str();
    switch (containerOf(extension)) {
    case Container::Id3Mpeg: {
        TagLib::MPEG::File media(name, false);
        return media.isValid() && hasOnlyFrontCover(media.ID3v2Tag(), picture);
    }
    case Container::Id3Wav: {
        TagLib::RIFF::WAV::File media(name, false);
        return media.isValid() && hasOnlyFrontCover(media.ID3v2Tag(), picture);
    }
    case Container::Mp4: {
        TagLib::MP4::File media(name, false);
        if (!media.isValid() || !media.tag())
            return false;
        const TagLib::MP4::CoverArtList covers = media.tag()->item("covr").toCoverArtList();
        // The MP4 check counts every covr entry and compares only the data, not the image format.
        return covers.size() == 1 && covers.front().data() == picture.data;
    }
    case Container::Flac: {
        TagLib::FLAC::File media(name, false);
        return media.isValid() && hasOnlyPictureBlockCover(media, picture);
    }
    case Container::OggVorbis: {
        TagLib::Ogg::Vorbis::File media(name, false);
        return media.isValid() && media.tag() && hasOnlyPictureBlockCover(*media.tag(), picture);
    }
    case Container::Opus: {
        TagLib::Ogg::Opus::File media(name, false);
        return media.isValid() && media.tag() && hasOnlyPictureBlockCover(*media.tag(), picture);
    }
    case Container::Asf: {
        TagLib::ASF::File media(name, false);
        return media.isValid() && media.tag() && hasOnlyFrontCover(*media.tag(), picture);
    }
    case Container::None:
        break;
    }
    return false;
}
