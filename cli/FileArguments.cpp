#include "cli/FileArguments.h"

#include "cli/CliTexts.h"
#include "cli/CommandContext.h"
#include "platform/files/AtomicWriter.h"
#include "platform/files/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmor::cli {
namespace {

// Where a file stands: the file itself when it exists, or for a new name the place it will
// take (its folder made canonical), so that two spellings of one new file meet.
struct Place {
    std::optional<FileIdentity> identity;
    std::string where;

    [[nodiscard]] bool Same(const Place& other) const {
        if (identity || other.identity) {
            return identity && other.identity && *identity == *other.identity;
        }
        return !where.empty() && where == other.where;
    }
};

Place PlaceOf(const std::string& path) {
    Place place;
    place.identity = IdentityOf(path);
    std::string target;
    if (!place.identity && ResolveLinks(path, target) == 0) {
        std::error_code error;
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(target, error);
        if (!error) {
            place.where = canonical.string();
        }
    }
    return place;
}

std::string Shown(const FileArgument& file) {
    return file.option + " " + file.path;
}

// 0 when a new file can be put at `path`, else the cause.
int OutputCause(const std::string& path) {
    if (path.empty()) {
        return kErrorEmptyName;
    }
    std::string target;
    if (const int error = ResolveLinks(path, target); error != 0) {
        return error;
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return EISDIR;
        }
        if (!S_ISREG(st.st_mode)) {
            return kErrorNotRegular;
        }
    } else if (errno != ENOENT) {
        return errno;
    }
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    const std::string folderPath = folder.empty() ? std::string(".") : folder.string();
    if (::stat(folderPath.c_str(), &st) != 0) {
        return errno;
    }
    if (!S_ISDIR(st.st_mode)) {
        return ENOTDIR;
    }
    // The new file is made in the folder and renamed there, whether or not one is there now:
    // a folder the program may not write is found now, not after the printer was talked to.
    return ::faccessat(AT_FDCWD, folderPath.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// Whether `input` is the input nearest before `output` in the list: the file that an in-place
// output copies.
bool IsSourceOf(const std::vector<FileArgument>& files, std::size_t input, std::size_t output) {
    if (input >= output || files[input].role != FileRole::Input) {
        return false;
    }
    for (std::size_t k = input + 1; k < output; ++k) {
        if (files[k].role == FileRole::Input) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string PortFilePath(std::string pattern, const std::string& tag) {
    for (std::size_t at = pattern.find(kPortField); at != std::string::npos;
         at = pattern.find(kPortField, at + tag.size())) {
        pattern.replace(at, kPortField.size(), tag);
    }
    return pattern;
}

FileArgumentsProblem CheckFileArguments(const std::vector<FileArgument>& given,
                                        const char* cannotWrite,
                                        const std::vector<std::string>& portTags) {
    // Each port's file of a pattern is a file of the command like any other.
    std::vector<FileArgument> files;
    for (const FileArgument& file : given) {
        if (!HasPortField(file.path)) {
            files.push_back(file);
            continue;
        }
        std::vector<std::string> paths;
        for (const std::string& tag : portTags) {
            // Ports whose tags are alike are the port runner's to refuse, in its words.
            if (std::string path = PortFilePath(file.path, tag);
                std::find(paths.begin(), paths.end(), path) == paths.end()) {
                paths.push_back(std::move(path));
            }
        }
        for (std::string& path : paths) {
            FileArgument own = file;
            own.path = std::move(path);
            files.push_back(std::move(own));
        }
    }
    std::vector<Place> places;
    places.reserve(files.size());
    for (const FileArgument& file : files) {
        places.push_back(PlaceOf(file.path));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileArgument& file = files[i];
        if (file.role == FileRole::Input) {
            continue;
        }
        if (const int cause = file.writtenLate ? OutputCause(file.path) : 0; cause != 0) {
            return {kExitFailed,
                    std::string(cannotWrite) + ": " + file.path + ": " + FileErrorText(cause)};
        }
        for (std::size_t j = 0; j < files.size(); ++j) {
            const FileArgument& other = files[j];
            if (j == i || !places[i].Same(places[j])) {
                continue;
            }
            // A copy with one change may take the place of the file it copies: it is read
            // whole before the new file replaces it.
            if (file.role == FileRole::InPlaceOf && IsSourceOf(files, j, i)) {
                continue;
            }
            // Two outputs clash once, named in the order given.
            if (other.role != FileRole::Input && j > i) {
                continue;
            }
            return {kExitUsage, Shown(file) + ": the same file as " + Shown(other)};
        }
    }
    return {};
}

} // namespace zelmor::cli
