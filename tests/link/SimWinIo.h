#pragma once

#include "plugins/winio/SimPrinterControl.h"
#include "tests/link/ManualClock.h"

#include <chrono>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zelmor::test {

// The simulated WinIo library of this build and the printer it plays. The library stays loaded
// while this lives; the parallel port under test loads the same file from Folder().
class SimWinIo {
public:
    explicit SimWinIo(const std::filesystem::path& file = ZELMOR_WINIO_SIM)
        : m_handle(::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (m_handle == nullptr) {
            throw std::runtime_error(std::string("simulated WinIo: ") + ::dlerror());
        }
        const auto control =
            reinterpret_cast<winio::ControlFn>(::dlsym(m_handle, winio::kControlName));
        if (control == nullptr) {
            throw std::runtime_error("simulated WinIo without its control");
        }
        m_printer = control();
        m_printer->Reset({}, {});
    }
    ~SimWinIo() { ::dlclose(m_handle); }
    SimWinIo(const SimWinIo&) = delete;
    SimWinIo& operator=(const SimWinIo&) = delete;

    // The folder that holds the simulated build under the library's own file name.
    static std::filesystem::path Folder() {
        return std::filesystem::path(ZELMOR_WINIO_SIM).parent_path();
    }

    winio::SimPrinterControl& Printer() { return *m_printer; }

private:
    void* m_handle;
    winio::SimPrinterControl* m_printer = nullptr;
};

// The parallel port's pause for tests: each pause lets `step` pass on the hand-moved clock at
// once and is recorded; a stepless pause only yields.
class PauseRecorder {
public:
    PauseRecorder(std::shared_ptr<ManualClock> clock, std::chrono::nanoseconds step)
        : m_clock(std::move(clock)), m_step(step) {}

    [[nodiscard]] auto Hook() {
        return [this](std::chrono::nanoseconds requested) {
            {
                std::lock_guard lock(m_lock);
                m_requested.push_back(requested);
            }
            if (m_step.count() > 0) {
                m_clock->Advance(m_step);
            } else {
                std::this_thread::yield();
            }
        };
    }
    [[nodiscard]] std::vector<std::chrono::nanoseconds> Requested() const {
        std::lock_guard lock(m_lock);
        return m_requested;
    }
    void Clear() {
        std::lock_guard lock(m_lock);
        m_requested.clear();
    }

private:
    std::shared_ptr<ManualClock> m_clock;
    std::chrono::nanoseconds m_step;
    mutable std::mutex m_lock;
    std::vector<std::chrono::nanoseconds> m_requested;
};

} // namespace zelmor::test
