#pragma once

#include "link/Link.h"
#include "platform/comm/CommDriver.h"
#include "platform/comm/OpenFailure.h"
#include "platform/comm/PortDevices.h"
#include "platform/profile/ConnectionSettings.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace zelmor::link {

// One connection to the printer as the window and the tool both make it: the link over the
// serial driver handed in and the parallel port library in `libraryDir`, each port name mapped
// to its device by `devices`, reporting to `owner`; opened with the chosen settings and stopped
// when the session ends.
class Session {
public:
    Session(std::unique_ptr<comm::CommDriver> serialDriver, const std::filesystem::path& libraryDir,
            comm::PortDevices devices, LinkOwner* owner);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens the port that `settings` names and starts the link (see OpenConnection): empty
    // when it runs, else why it could not, with the link stopped.
    [[nodiscard]] std::optional<comm::OpenFailure> Open(const ConnectionSettings& settings);

    // Waits until what was written has left the port; false when it did not within `limit`.
    [[nodiscard]] bool Drain(std::chrono::milliseconds limit);

    // Ends the worker; the port closes with the session.
    void Stop();

    [[nodiscard]] CLink& Link() { return *m_link; }

private:
    comm::PortDevices m_devices;
    std::unique_ptr<CLink> m_link;
};

} // namespace zelmor::link
