#pragma once

#include "Picture.h"

#include <filesystem>
#include <string>
#include <taglib/tpropertymap.h>

enum class WriteResult { Written, FormatHasNoTags, Unreadable, WriteFailed };

// Puts a picture, the source's tags, or both into the file with TagLib in one
// save, choosing the tag by the extension (lower case, with the dot) of the file's
// real name. The picture becomes the one front cover: an earlier front cover, or
// the untyped picture ffmpeg carries over from the source, is replaced and every
// other picture stays. The tags replace the fields ffmpeg wrote (see TagCopy.h).
// The audio is not touched.
WriteResult writeIntoFile(const std::filesystem::path& file, const std::string& extension,
                          const Picture* picture, const TagLib::PropertyMap* tags);

// True when the file's front cover holds exactly these bytes.
bool hasFrontCover(const std::filesystem::path& file, const std::string& extension, const Picture& picture);

// True for the extensions whose files can hold tags and pictures.
bool canHoldTags(const std::string& extension);
