#include "app/MaintenanceApp.h"
#include "platform/comm/TermiosDriver.h"
#include "platform/trace/Trace.h"

#include <QApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(zelmorTrace, "zelmor.trace", QtWarningMsg)

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZelmorMaintenance"));

    // The bytes exchanged with the printer, for whoever enables "zelmor.trace" (the logging
    // rules are read at start). Without a sink the link does not even format them.
    if (zelmorTrace().isDebugEnabled()) {
        zelmor::SetTraceSink([](std::string_view text) {
            qCDebug(zelmorTrace, "%.*s", static_cast<int>(text.size()), text.data());
        });
    }

    zelmor::CMaintenanceApp app(QCoreApplication::applicationDirPath().toStdString(),
                                [](const zelmor::comm::PortDevices& devices) {
                                    return std::make_unique<zelmor::comm::TermiosDriver>(devices);
                                });
    app.InitInstance();
    zelmor::SetTraceSink({});
    return 0;
}
