#include "app/MaintenanceApp.h"
#include "app/WindowOptions.h"
#include "platform/comm/TermiosDriver.h"
#include "platform/profile/SettingsLocation.h"
#include "platform/trace/Trace.h"
#include "zelmor/Version.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QSettings>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

Q_LOGGING_CATEGORY(zelmorTrace, "zelmor.trace", QtWarningMsg)

namespace {

std::vector<std::string> Arguments(int argc, char* argv[]) {
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

// Help and version are answered before the toolkit starts, so that they need no display.
// Returns the exit status, or -1 when the program is to run.
int AnswerWithoutWindow(const zelmor::WindowOptions& options) {
    switch (options.action) {
    case zelmor::WindowOptions::Action::Help:
        std::fputs(zelmor::WindowHelpText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case zelmor::WindowOptions::Action::Version:
        std::printf("zelmor-maintenance %s\n", zelmor::kVersion);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case zelmor::WindowOptions::Action::UsageError:
        std::fprintf(stderr,
                     "zelmor-maintenance: %s\nTry 'zelmor-maintenance --help' for more "
                     "information.\n",
                     options.error.c_str());
        return 2;
    case zelmor::WindowOptions::Action::Run:
        break;
    }
    return -1;
}

// Without a display Qt ends the process with abort() and advice to reinstall the program. While
// the toolkit starts, its fatal message is turned into ours and status 1, as a technician on an
// SSH session without X forwarding expects.
void NoDisplayHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr,
                 "zelmor-maintenance: cannot open a window: no display could be reached "
                 "(DISPLAY=%s, WAYLAND_DISPLAY=%s); the command-line tool zelmor needs none\n",
                 display != nullptr ? display : "", wayland != nullptr ? wayland : "");
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

int main(int argc, char* argv[]) {
    // A wrong argument that Qt would not take either is refused before Qt looks for a display.
    if (const zelmor::WindowOptions early = zelmor::ParseWindowOptions(Arguments(argc, argv));
        early.action != zelmor::WindowOptions::Action::Run && early.maybeToolkitOption.empty()) {
        return AnswerWithoutWindow(early);
    }

    const QtMessageHandler previousHandler = qInstallMessageHandler(NoDisplayHandler);
    QApplication application(argc, argv);
    qInstallMessageHandler(previousHandler);
    QApplication::setApplicationName(QStringLiteral("ZelmorMaintenance"));
    QApplication::setApplicationVersion(QString::fromLatin1(zelmor::kVersion));
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zelmor.Maintenance"));

    // Qt has taken its own options out of argv by now.
    const zelmor::WindowOptions options = zelmor::ParseWindowOptions(Arguments(argc, argv));
    if (const int status = AnswerWithoutWindow(options); status >= 0) {
        return status;
    }

    // The bytes exchanged with the printer, for whoever enables "zelmor.trace" (the logging
    // rules are read at start). Without a sink the link does not even format them.
    if (zelmorTrace().isDebugEnabled()) {
        zelmor::SetTraceSink([](std::string_view text) {
            qCDebug(zelmorTrace, "%.*s", static_cast<int>(text.size()), text.data());
        });
    }

    // The resolved executable's folder: a link in /usr/bin leads to the private folder, where
    // the parallel port's library and the installed marker are.
    const std::string programDir = QCoreApplication::applicationDirPath().toStdString();
    const zelmor::profile::SettingsLocation location = zelmor::profile::LocateSettings(
        programDir, options.iniPath, zelmor::profile::ProcessEnvironment());
    // Qt's file dialogs keep their history in the user scope of QSettings (QtProject.conf);
    // that belongs beside our own settings file, not in ~/.config.
    if (!location.path.empty()) {
        const QString folder =
            QString::fromStdString(std::filesystem::path(location.path).parent_path().string());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    }
    zelmor::CMaintenanceApp app(programDir, location, [](const zelmor::comm::PortDevices& devices) {
        return std::make_unique<zelmor::comm::TermiosDriver>(devices,
                                                             zelmor::comm::SystemDeviceLocking());
    });
    app.InitInstance();
    zelmor::SetTraceSink({});
    return 0;
}
