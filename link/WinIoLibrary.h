#pragma once

#include "link/WinIoEntryPoints.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace zelmor::link {

// The WinIo library, loaded at run time, and its entry points.
//
// The library is loaded only by absolute path from one folder, the executable's own in the
// program: a bare name would be searched in the working directory and the library path, where
// anyone could plant a library of that name. A library that is missing or incomplete leaves the
// object usable but not complete; the reason is kept for the trace output. The library is never
// unloaded: the ports may still be in use by it until the program ends.
class CWinIoLibrary {
public:
    static constexpr const char* kFileName = "libWinIo.so";

    // Loads `folder`/libWinIo.so; a folder that is not absolute loads nothing.
    explicit CWinIoLibrary(const std::filesystem::path& folder);

    // The folder of the running executable; empty when it cannot be found.
    [[nodiscard]] static std::filesystem::path ExecutableFolder();

    // True when the library was loaded and all four required entry points were found.
    [[nodiscard]] bool IsComplete() const;

    // Why the library is not complete; empty when it is.
    [[nodiscard]] const std::string& Problem() const { return m_problem; }

    // The entry points; each null when not found.
    winio::InitializeFn initialize = nullptr;
    winio::ShutdownFn shutdown = nullptr;
    winio::GetPortValFn getPortVal = nullptr;
    winio::SetPortValFn setPortVal = nullptr;
    winio::SelectPortFn selectPort = nullptr; // optional
    winio::GetErrorFn getError = nullptr;     // optional

private:
    std::string m_problem;
};

} // namespace zelmor::link
