/*
 * Tests the program's start-up through CMaintenanceApp: which settings file it reads, what the
 * connection dialog shows, and which language Qt's own dialogs speak. One test copies the built
 * program to a folder of its own, starts it as a child process from another folder, and reads its
 * trace output through a pipe with ReadLineWith. The other tests build CMaintenanceApp in-process
 * with responders from OkAnd. Their modal callback inspects the connection dialog and then presses
 * Cancel, so InitInstance returns false.
 */
#include "app/MaintenanceApp.h"

#include "app/ConnectDialog.h"
#include "platform/ui/MessageBox.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace zelmor {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Responders that answer every message box OK and work each modal dialog with `modal`.
std::shared_ptr<const ui::Responders> OkAnd(std::function<void(ui::DialogBase&)> modal) {
    // Message boxes are answered IDOK without being recorded, so only the modal callback differs
    // from one test to the next.
    auto responders = std::make_shared<ui::Responders>();
    responders->message = [](QWidget*, const ui::MessageRequest&) { return ui::IDOK; };
    responders->modal = std::move(modal);
    return responders;
}

// Reads the child's output until a line holds `text`, or the deadline passes.
std::string ReadLineWith(int fd, const std::string& text, std::chrono::seconds limit) {
    // The deadline is fixed once, so the total wait across many short reads never exceeds `limit`.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string output;
    for (;;) {
        const size_t found = output.find(text);
        // A match counts only when a newline follows it, so a line the child is still writing is
        // never returned half done.
        if (found != std::string::npos && output.find('\n', found) != std::string::npos) {
            // Worked example: with output x, newline, the matched line and a newline, the match is
            // at 2 and rfind finds the newline at 1. So `from` becomes 2 and substr returns just
            // the matched line; with no earlier newline `from` is 0.
            const size_t start = output.rfind('\n', found);
            const size_t from = start == std::string::npos ? 0 : start + 1;
            return output.substr(from, output.find('\n', found) - from);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        // Poll waits only the milliseconds left. A timeout, a poll error or a spent deadline all
        // return the failure text, which the caller prints as the assertion message.
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return "no such line in: " + output;
        }
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read of zero means every write end is closed, for instance when the child has exited;
        // that needs the parent's own copy to be closed already.
        if (n <= 0) {
            return "no such line in: " + output;
        }
        output.append(buffer, static_cast<size_t>(n));
    }
}

TEST(MaintenanceApp, ProgramStartedFromAnotherFolderReadsTheSettingsFileBesideIt) {
    // The real program, copied to a folder of its own, started from a folder that holds a
    // settings file of its own.
    TempDir exeDir;
    TempDir workDir;
    const std::string program = exeDir.file("ZelmorMaintenance");
    std::filesystem::copy_file(ZELMOR_PROGRAM, program);
    WriteFile(exeDir.file("ZelmorMaintenance.ini"), "[InitialConnect]\nPORT____=COM3\n");
    WriteFile(workDir.file("ZelmorMaintenance.ini"), "[InitialConnect]\nPORT____=COM5\n");

    // O_CLOEXEC closes both ends across exec by default.
    int errors[2] = {-1, -1};
    ASSERT_EQ(::pipe2(errors, O_CLOEXEC), 0);
    const auto here = std::filesystem::current_path();
    // The caller's logging rules are saved and restored just after the start. The child inherits
    // zelmor.trace=true, which is what makes it log the line searched for below.
    const char* rules = std::getenv("QT_LOGGING_RULES");
    const std::string savedRules = rules != nullptr ? rules : "";
    ::setenv("QT_LOGGING_RULES", "zelmor.trace=true", 1);
    // The working directory is switched only around the start. The child begins in workDir, whose
    // own file names COM5, while the test process returns to its folder at once.
    std::filesystem::current_path(workDir.path());
    test::ChildProcess child(program, {}, -1, -1, errors[1]);
    std::filesystem::current_path(here);
    if (rules != nullptr) {
        ::setenv("QT_LOGGING_RULES", savedRules.c_str(), 1);
    } else {
        ::unsetenv("QT_LOGGING_RULES");
    }
    ::close(errors[1]);
    ASSERT_TRUE(child.Started());

    // The parent closed its write end before this, so ReadLineWith sees end of file if the child
    // dies without ever printing the line.
    const std::string line =
        ReadLineWith(errors[0], "connection choice read from", std::chrono::seconds(30));
    ::close(errors[0]);
    // The program now waits in the connection dialog for a user.
    child.Signal(SIGTERM);
    // SIGTERM ends the child while it waits in the dialog; WaitFor yields a value only if the
    // child exits within ten seconds.
    EXPECT_TRUE(child.WaitFor(std::chrono::seconds(10)).has_value());
    // COM3 comes only from the file beside the program and COM5 only from the working folder, so
    // the quoted COM3 proves which file was read.
    EXPECT_NE(line.find("connection choice read from " + exeDir.file("ZelmorMaintenance.ini") +
                        ": \"COM3\""),
              std::string::npos)
        << line;
}

TEST(MaintenanceApp, DialogShowsTheStoredChoiceAndCancelWritesNothing) {
    TempDir dir;
    const std::string path = dir.file("ZelmorMaintenance.ini");
    // The test expects PARITYBT=1 to read as Even, BUSYCTRL=2 as XonXoff and Language=1 as
    // English.
    const std::string before = "[InitialConnect]\nLanguage=1\nPORT____=COM3\nBAUDRATE=19200\n"
                               "PARITYBT=1\nSTOP_BIT=2\nDATALENG=7\nBUSYCTRL=2\n"
                               "LPT_____=LPT2\nCOM_____=COM3\n";
    WriteFile(path, before);

    ConnectionSettings shown;
    QString okText;
    CMaintenanceApp app(dir.path().string(), test::TermiosDrivers(), nullptr,
                        OkAnd([&](ui::DialogBase& dialog) {
                            if (auto* connect = dynamic_cast<CConnectDialog*>(&dialog)) {
                                shown = connect->m_settings;
                                okText = connect->ItemText(ui::IDOK);
                                // Cancel in the connection dialog is what makes InitInstance
                                // return false here.
                                connect->ClickItem(ui::IDCANCEL);
                            }
                        }));
    EXPECT_FALSE(app.InitInstance());

    EXPECT_EQ(shown, (ConnectionSettings{"COM3", "LPT2", "COM3", 19200, LineParity::Even, 2, 7,
                                         FlowControl::XonXoff, Language::English}));
    // With language 1 the OK button reads Next.
    EXPECT_EQ(okText, "Next");
    // Only the first before.size() bytes are compared, so text added after the original lines
    // passes, while any change to those lines fails.
    EXPECT_EQ(ReadFile(path).substr(0, before.size()), before);
}

TEST(MaintenanceApp, TheToolkitsOwnDialogsSpeakTheProgramsLanguage) {
    // Qt's file dialogs and message box buttons take their words from its translation.
    for (const auto& [language, cancel] : {std::pair{0, "キャンセル"}, std::pair{1, "Cancel"}}) {
        TempDir dir;
        WriteFile(dir.file("ZelmorMaintenance.ini"),
                  "[InitialConnect]\nLanguage=" + std::to_string(language) + "\n");
        QString shown;
        {
            // The app lives in its own block, so its destructor runs before the check below that
            // Qt's translation is back to Cancel.
            CMaintenanceApp app(dir.path().string(), test::TermiosDrivers(), nullptr,
                                OkAnd([&](ui::DialogBase& dialog) {
                                    if (auto* connect = dynamic_cast<CConnectDialog*>(&dialog)) {
                                        // The label is read while the dialog is up, that is while
                                        // the program's translation is installed.
                                        shown =
                                            QCoreApplication::translate("QPlatformTheme", "Cancel");
                                        connect->ClickItem(ui::IDCANCEL);
                                    }
                                }));
            EXPECT_FALSE(app.InitInstance());
        }
        EXPECT_EQ(shown, QString::fromUtf8(cancel)) << "language " << language;
        // The program gone, the toolkit is as it was.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
    }
}

} // namespace
} // namespace zelmor
