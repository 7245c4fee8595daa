#include "platform/profile/SettingsLocation.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace zelmor::profile {
namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& path) {
    std::error_code error;
    // A link to nowhere or a folder in the file's place still counts: reading it then reports
    // its own cause instead of quietly falling back to the preset.
    return !path.empty() && fs::symlink_status(path, error).type() != fs::file_type::not_found &&
           !error;
}

bool IsAbsolute(const std::optional<std::string>& value) {
    return value && !value->empty() && value->front() == '/';
}

std::vector<std::string> SplitFolders(const std::string& list) {
    std::vector<std::string> folders;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t colon = std::min(list.find(':', start), list.size());
        std::string folder = list.substr(start, colon - start);
        if (!folder.empty() && folder.front() == '/') {
            folders.push_back(std::move(folder));
        }
        start = colon + 1;
    }
    return folders;
}

std::string InConfigFolder(const std::string& base) {
    return (fs::path(base) / "zelmor" / kSettingsFileName).string();
}

} // namespace

std::string SettingsLocation::ReadPath() const {
    if (!Exists(path) && Exists(presetPath)) {
        return presetPath;
    }
    return path;
}

EnvironmentLookup ProcessEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (std::string_view(name) == "XDG_CONFIG_DIRS" && (value == nullptr || *value == '\0')) {
            // The XDG base directory rules' default, given here so that the rules themselves
            // read nothing of the machine's own.
            return std::string("/etc/xdg");
        }
        if (value != nullptr) {
            return std::string(value);
        }
        if (std::string_view(name) == "HOME") {
            // A service or `env -i` may start the program without HOME; the account still
            // has a home folder.
            struct passwd entry {};
            struct passwd* found = nullptr;
            std::vector<char> buffer(16384);
            if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
                found != nullptr && found->pw_dir != nullptr) {
                return std::string(found->pw_dir);
            }
        }
        return std::nullopt;
    };
}

SettingsLocation LocateSettings(const std::string& executableDir, const std::string& iniOverride,
                                const EnvironmentLookup& environment) {
    SettingsLocation location;
    if (!iniOverride.empty()) {
        location.path = iniOverride;
        return location;
    }
    if (!Exists((fs::path(executableDir) / kInstalledMarkerName).string())) {
        location.path = (fs::path(executableDir) / kSettingsFileName).string();
        return location;
    }

    // The XDG base directory rules: a variable that is unset, empty or relative is ignored.
    const std::optional<std::string> configHome = environment("XDG_CONFIG_HOME");
    if (IsAbsolute(configHome)) {
        location.path = InConfigFolder(*configHome);
    } else if (const std::optional<std::string> home = environment("HOME"); IsAbsolute(home)) {
        location.path = InConfigFolder((fs::path(*home) / ".config").string());
    }
    location.makeFolder = true;

    const std::optional<std::string> configDirs = environment("XDG_CONFIG_DIRS");
    const std::vector<std::string> folders =
        configDirs ? SplitFolders(*configDirs) : std::vector<std::string>{};
    for (const std::string& folder : folders) {
        if (const std::string preset = InConfigFolder(folder); Exists(preset)) {
            location.presetPath = preset;
            break;
        }
    }
    return location;
}

} // namespace zelmor::profile
