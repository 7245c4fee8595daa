#pragma once

#include "cli/CliTexts.h"
#include "cli/PortJournal.h"
#include "cli/ReportQueue.h"
#include "link/Clock.h"
#include "platform/profile/ProfileFile.h"
#include "platform/text/Language.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

namespace zelmor::cli {

// Exit status of every command.
enum ExitStatus : int {
    kExitOk = 0,       // the operation succeeded
    kExitFailed = 1,   // the operation failed; the message with its cause is on standard error
    kExitUsage = 2,    // the command line was wrong; nothing was done
    kExitSignal = 128, // plus the signal's number: a signal ended the command (130 SIGINT, 143
                       // SIGTERM)
};

// A settings file (the tool's own, and the one --ini names) is a few kilobytes; a larger file
// is not one.
inline constexpr std::uint64_t kMaxSettingsFileBytes = 1 << 20;

// What every command is handed: the settings file, its language's texts, the queue the link
// reports into (and the interrupt reaches), and where to write.
struct CommandContext {
    std::string settingsPath;
    // The settings file as the command read it at its start: every part of the command, every
    // port of it, reads this one read, so that what was checked is what is used. Null in a
    // context made by hand (see SettingsFile).
    std::shared_ptr<const profile::ProfileFile> settings;
    // Where the command's times come from.
    std::shared_ptr<const link::Clock> clock = link::MonotonicClock();
    std::string
        executableDir; // where the parallel port's library is loaded from, as the window does
    Language language = Language::Japanese;
    const CliTexts* texts = nullptr;
    ReportQueue* reports = nullptr;
    std::ostream* out = &std::cout;
    std::ostream* err = &std::cerr;
    // Where the command notes its progress and its end while several ports run at once, or for
    // --report; none otherwise.
    PortJournal* journal = nullptr;

    // The command's read of the settings file; a context made without one reads the file now.
    [[nodiscard]] std::shared_ptr<const profile::ProfileFile> SettingsFile() const {
        return settings ? settings : std::make_shared<const profile::ProfileFile>(settingsPath);
    }

    void NoteCause(EndCause cause) const {
        if (journal != nullptr) {
            journal->NoteCause(cause);
        }
    }
    void NoteMessage(std::string_view message) const {
        if (journal != nullptr) {
            journal->NoteMessage(message);
        }
    }

    // Writes "zelmor: <message>" to standard error, control characters escaped, and returns
    // kExitFailed.
    int Fail(std::string_view message) const {
        NoteMessage(message);
        *err << "zelmor: " << Printable(message) << '\n';
        err->flush();
        return kExitFailed;
    }
    // The same, returning kExitUsage.
    int Usage(std::string_view message) const {
        NoteMessage(message);
        *err << "zelmor: " << Printable(message) << '\n';
        err->flush();
        return kExitUsage;
    }
    // Writes a message that is not a failure ("Finish Send Data") to standard error, which
    // holds every message; standard output holds only data.
    void Tell(std::string_view message) const {
        *err << Printable(message) << '\n';
        err->flush();
    }
};

} // namespace zelmor::cli
