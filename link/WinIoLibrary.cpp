/*
 * Loads libWinIo.so from an absolute folder and looks up all six entry points by name. It records
 * a readable problem when the load fails or any of the four required ones is missing; the two
 * optional ones may stay null. IsComplete is therefore false exactly when m_problem is set.
 */
#include "link/WinIoLibrary.h"

#include <dlfcn.h>
#include <system_error>

namespace zelmor::link {
namespace {

template <typename Function>
Function Lookup(void* handle, const char* name) {
    // dlsym yields null for a name the library does not export, so each missing entry point stays
    // null.
    return reinterpret_cast<Function>(::dlsym(handle, name));
}

} // namespace

CWinIoLibrary::CWinIoLibrary(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / kFileName;
    // A relative folder is refused before anything is loaded, leaving every entry point null.
    if (!folder.is_absolute()) {
        m_problem =
            "the WinIo library is loaded only by absolute path, not from \"" + file.string() + "\"";
        return;
    }
    // Never closed: see the class comment.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror can return null; the file path is then given as the reason.
        const char* reason = ::dlerror();
        m_problem = "the WinIo library was not loaded: " +
                    std::string(reason != nullptr ? reason : file.string());
        return;
    }
    initialize = Lookup<winio::InitializeFn>(handle, winio::kInitializeName);
    shutdown = Lookup<winio::ShutdownFn>(handle, winio::kShutdownName);
    getPortVal = Lookup<winio::GetPortValFn>(handle, winio::kGetPortValName);
    setPortVal = Lookup<winio::SetPortValFn>(handle, winio::kSetPortValName);
    selectPort = Lookup<winio::SelectPortFn>(handle, winio::kSelectPortName);
    getError = Lookup<winio::GetErrorFn>(handle, winio::kGetErrorName);

    std::string missing;
    const auto note = [&missing](bool found, const char* name) {
        if (!found) {
            // Joins the missing names with commas: with shutdown and setPortVal missing, m_problem
            // ends in "lacks ShutdownWinIo, SetPortVal".
            missing += missing.empty() ? name : std::string(", ") + name;
        }
    };
    note(initialize != nullptr, winio::kInitializeName);
    note(shutdown != nullptr, winio::kShutdownName);
    note(getPortVal != nullptr, winio::kGetPortValName);
    note(setPortVal != nullptr, winio::kSetPortValName);
    if (!missing.empty()) {
        m_problem = file.string() + " lacks " + missing;
    }
}

std::filesystem::path CWinIoLibrary::ExecutableFolder() {
    std::error_code error;
    // On failure the result is empty, which the constructor refuses as not absolute.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    return executable.parent_path();
}

bool CWinIoLibrary::IsComplete() const {
    return initialize != nullptr && shutdown != nullptr && getPortVal != nullptr &&
           setPortVal != nullptr;
}

} // namespace zelmor::link
