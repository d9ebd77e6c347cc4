// coverstamp [--tags-from "<source file>"] "<converted file>" ["<picture file>"]:
// writes the picture into the converted file as its front cover and the source's
// tags into its tag, in one pass over the file. The picture is required without
// --tags-from. Exit code 0 only when all that was asked for is in the file
// afterwards; otherwise one line on standard error says why. A picture that
// cannot be used does not keep the tags out. A source whose tags TagLib cannot
// read leaves the tags as they are.

#include "CoverWriter.h"
#include "Picture.h"
#include "TagCopy.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <taglib/tdebuglistener.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum ExitCode : int {
    Success = 0,
    WrongArguments = 2,
    FileUnreadable = 3,
    PictureUnreadable = 4,
    PictureNotJpegOrPng = 5,
    FormatHasNoPicture = 6,
    WriteFailed = 7,
};

int fail(int code, const std::string& reason) {
    std::cerr << "coverstamp: " << reason << '\n';
    return code;
}

// TagLib's own diagnostics would add lines to the one-line reason.
class QuietTagLib : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String&) override {}
};

// The file is edited as a copy beside it that replaces it in one step, so
// a failure or an interruption never leaves it half-written. The copy is removed
// when the tool is asked to end meanwhile.
char WorkCopyPath[4096];
volatile sig_atomic_t HaveWorkCopy = 0;

extern "C" void removeWorkCopyAndEnd(int signalNumber) {
    if (HaveWorkCopy)
        ::unlink(WorkCopyPath);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

void removeWorkCopyOnSignals() {
    struct sigaction action {};
    action.sa_handler = removeWorkCopyAndEnd;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
}

void removeWorkCopy(const fs::path& workCopy) {
    HaveWorkCopy = 0;
    std::error_code ignored;
    fs::remove(workCopy, ignored);
}

// A converted file still under its temporary name "<name>.<ext>.part" is a
// file of <ext>.
std::string lowerCaseExtension(const fs::path& file) {
    std::string extension = file.extension().string();
    if (extension == ".part")
        extension = file.stem().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

struct Request {
    fs::path file;
    std::optional<fs::path> picture;
    std::optional<fs::path> tagSource;
};

std::optional<Request> parseArguments(int argc, char* argv[]) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    Request request;
    if (arguments.size() >= 2 && arguments[0] == "--tags-from") {
        request.tagSource = arguments[1];
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    const bool pictureOptional = request.tagSource.has_value();
    if (arguments.size() != 2 && !(pictureOptional && arguments.size() == 1))
        return std::nullopt;
    for (const std::string& argument : arguments) {
        if (argument.empty())
            return std::nullopt;
    }
    if (request.tagSource && request.tagSource->empty())
        return std::nullopt;
    request.file = fs::absolute(arguments[0]);
    if (arguments.size() == 2)
        request.picture = arguments[1];
    return request;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::optional<Request> request = parseArguments(argc, argv);
    if (!request)
        return fail(WrongArguments,
                    "usage: coverstamp [--tags-from <source file>] <converted file> [<picture file>]");
    const fs::path& file = request->file;

    std::error_code error;
    if (!fs::is_regular_file(file, error) || !std::ifstream(file, std::ios::binary))
        return fail(FileUnreadable, "cannot read " + file.string());

    QuietTagLib quiet;
    TagLib::setDebugListener(&quiet);

    // A picture that cannot be used is reported at the end, after the tags went in.
    std::optional<Picture> picture;
    int pictureFailure = Success;
    std::string pictureReason;
    if (request->picture) {
        PictureLoadError pictureError{};
        picture = loadPicture(*request->picture, pictureError);
        if (!picture && pictureError == PictureLoadError::NotJpegOrPng) {
            pictureFailure = PictureNotJpegOrPng;
            pictureReason = request->picture->string() + " is not a JPEG or PNG picture";
        } else if (!picture) {
            pictureFailure = PictureUnreadable;
            pictureReason = "cannot read the picture " + request->picture->string();
        }
    }
    const auto pictureOutcome = [&] {
        return pictureFailure == Success ? int(Success) : fail(pictureFailure, pictureReason);
    };
    const std::optional<TagLib::PropertyMap> tags =
        request->tagSource ? std::optional(readSourceTags(*request->tagSource)) : std::nullopt;
    const bool tagsToWrite = tags && !tags->isEmpty();
    if (!picture && !tagsToWrite)
        return pictureOutcome();

    const std::string extension = lowerCaseExtension(file);
    if (!canHoldTags(extension)) {
        if (!picture) // nor tags: nothing can go in
            return pictureOutcome();
        return fail(FormatHasNoPicture,
                    "a " + (extension.empty() ? std::string("file without extension") : extension + " file") +
                        " cannot hold a picture");
    }
    if (::access(file.c_str(), W_OK) != 0)
        return fail(WriteFailed, "cannot write " + file.string() + ": " + std::strerror(errno));

    const fs::path workCopy = file.parent_path() / (".coverstamp-" + std::to_string(::getpid()) + ".tmp");
    if (workCopy.native().size() >= sizeof WorkCopyPath)
        return fail(WriteFailed, "the path is too long: " + file.string());
    std::strcpy(WorkCopyPath, workCopy.c_str());
    removeWorkCopyOnSignals();
    HaveWorkCopy = 1;
    fs::copy_file(file, workCopy, fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::permissions(workCopy, fs::status(file).permissions(), error);
    if (error) {
        removeWorkCopy(workCopy);
        return fail(WriteFailed, "cannot write beside " + file.string() + ": " + error.message());
    }

    const Picture* pictureToWrite = picture ? &*picture : nullptr;
    switch (writeIntoFile(workCopy, extension, pictureToWrite, tagsToWrite ? &*tags : nullptr)) {
    case WriteResult::Written:
        break;
    case WriteResult::Unreadable:
        removeWorkCopy(workCopy);
        return fail(FileUnreadable, file.string() + " is not a readable " + extension + " file");
    case WriteResult::FormatHasNoTags:
        removeWorkCopy(workCopy);
        return fail(FormatHasNoPicture, "a " + extension + " file cannot hold a picture");
    case WriteResult::WriteFailed:
        removeWorkCopy(workCopy);
        return fail(WriteFailed, "cannot write into " + file.string());
    }
    if (picture && !hasFrontCover(workCopy, extension, *picture)) {
        removeWorkCopy(workCopy);
        return fail(WriteFailed, "the picture is not in " + file.string() + " after writing");
    }
    fs::rename(workCopy, file, error);
    if (error) {
        removeWorkCopy(workCopy);
        return fail(WriteFailed, "cannot replace " + file.string() + ": " + error.message());
    }
    HaveWorkCopy = 0;
    return pictureOutcome();
}
