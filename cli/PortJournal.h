#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace zelmor::cli {

// Why a port's work ended, in a word that scripts can test (the message says it in the user's
// language).
enum class EndCause {
    Done,        // succeeded
    OpenFailed,  // the port could not be opened
    Silent,      // the printer did not answer in time
    Refused,     // the printer refused one block more often than allowed
    Cancelled,   // the printer ended the transfer
    LineFailed,  // the device failed while in use, or an answer was unusable
    Interrupted, // Ctrl-C or another stop signal
    File,        // a file could not be read or written, or was refused before sending
    Failed,      // any other failure
};

// The word for a cause: "done", "open-failed", "silent", ...
[[nodiscard]] std::string_view EndCauseName(EndCause cause);

// What one port's command notes while it runs, for whoever shows several ports at once: how far
// it is and how it ended. Written by the port's thread, read by the thread that draws.
class PortJournal {
public:
    struct Figures {
        bool started = false; // a transfer with a known length runs
        std::uint64_t total = 0;
        std::uint64_t done = 0; // bytes through (a load: acknowledged; settings: lines)
        std::uint32_t naks = 0;
        bool ended = false;
        double seconds = 0; // how long the work took, once ended
        EndCause cause = EndCause::Done;
        std::string message;
    };

    // Called at a named point while the figures are being changed, with the lock held: a test
    // hands one in to stop the port's thread there. "start": started is set, the total not yet;
    // "progress": the bytes are counted; "end": ended is set, the cause and time not yet.
    using PausePoint = std::function<void(std::string_view point)>;

    PortJournal() = default;
    explicit PortJournal(PausePoint pause) : m_pause(std::move(pause)) {}

    // A transfer of `total` bytes has started.
    void Start(std::uint64_t total);
    // `done` bytes are through.
    void Progress(std::uint64_t done);
    // The printer refused a frame (NAK).
    void AddNak();
    // `bytes` more went over the line.
    void AddBytes(std::uint64_t bytes);
    // The first cause noted is kept: it is the one closest to the fault.
    void NoteCause(EndCause cause);
    // The last message noted is the port's final word.
    void NoteMessage(std::string_view message);
    // The work has returned after `seconds`; a failure without a noted cause counts as Failed.
    void End(bool ok, double seconds);

    [[nodiscard]] Figures Snapshot() const;

private:
    const PausePoint m_pause;
    mutable std::mutex m_lock;
    Figures m_figures;         // guarded by m_lock
    bool m_causeNoted = false; // guarded by m_lock
};

} // namespace zelmor::cli
