// Test entry point for tests that need a QApplication (widgets render offscreen).
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <gmock/gmock.h>
#include <unistd.h>

int main(int argc, char** argv) {
    // Offscreen, on a screen of a usual desktop's size: the platform's own 800x600 is smaller
    // than the main window, which would then scroll (tests/app/ScreenFitTest.cpp covers that).
    const QString screens =
        QDir::temp().filePath(QStringLiteral("zelmor-screen-%1.json").arg(::getpid()));
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        QFile config(screens);
        if (config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            config.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920,
                "height": 1200, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            config.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    QApplication app(argc, argv);
    // The programs a test starts get the plain platform: the screen's file goes now.
    if (QFile::remove(screens)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication::setApplicationName(QStringLiteral("ZelmorMaintenance"));
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
