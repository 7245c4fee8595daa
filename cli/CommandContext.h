#pragma once

#include "cli/CliTexts.h"
#include "cli/PortJournal.h"
#include "cli/ReportQueue.h"

#include <iostream>
#include <string>
#include <string_view>

namespace zelmor::cli {

// Exit status of every command.
enum ExitStatus : int {
    kExitOk = 0,     // the operation succeeded
    kExitFailed = 1, // the operation failed; the message with its cause is on standard error
    kExitUsage = 2,  // the command line was wrong; nothing was done
};

// What every command is handed: the settings file, its language's texts, the queue the link
// reports into (and the interrupt reaches), and where to write.
struct CommandContext {
    std::string settingsPath;
    std::string
        executableDir; // where the parallel port's library is loaded from, as the window does
    int language = 0;
    const CliTexts* texts = nullptr;
    ReportQueue* reports = nullptr;
    std::ostream* out = &std::cout;
    std::ostream* err = &std::cerr;
    // Where the command notes its progress and its end while several ports run at once, or for
    // --report; none otherwise.
    PortJournal* journal = nullptr;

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

    // Writes "zelmor: <message>" to standard error and returns kExitFailed.
    int Fail(std::string_view message) const {
        NoteMessage(message);
        *err << "zelmor: " << message << '\n';
        err->flush();
        return kExitFailed;
    }
    // Writes "zelmor: <message>" to standard error and returns kExitUsage.
    int Usage(std::string_view message) const {
        NoteMessage(message);
        *err << "zelmor: " << message << '\n';
        err->flush();
        return kExitUsage;
    }
};

} // namespace zelmor::cli
