// Devices in the window: the connection dialog's line naming the device of the chosen port, the
// mapping dialog in both languages, and a mapping chosen there that connects the window to the
// virtual printer through a stable link and is kept in the settings file.

#include "app/ConnectDialog.h"
#include "app/MaintenanceApp.h"
#include "app/PortMappingDialog.h"
#include "pages/customize/MaintenanceDialog.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/SimProcess.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace zelmor {
namespace {

using test::MainWindowFixture;
using test::ReadFile;
using test::WriteFile;

// Control ids, restated so that a change to them shows.
constexpr int kParallelRadio = 7000, kComList = 7003, kLptList = 7009, kComLine = 7010,
              kLptLine = 7011, kDevicesButton = 7012;
constexpr int kFirstMapList = 7100, kMapHeading = 7119, kFirstMapLabel = 7120;
constexpr int kReceiveButton = 2002;

// A test's list of devices in place of the system's.
class ListedDevices : public comm::DeviceSource {
public:
    explicit ListedDevices(std::vector<comm::DeviceRecord> records)
        : m_records(std::move(records)) {}
    [[nodiscard]] std::vector<comm::DeviceRecord> Scan() const override { return m_records; }

private:
    std::vector<comm::DeviceRecord> m_records;
};

comm::DeviceRecord Adapter(std::string node, std::string product, std::string serial,
                           std::vector<std::string> links) {
    comm::DeviceRecord record;
    record.node = std::move(node);
    record.links = std::move(links);
    record.driver = "ftdi_sio";
    record.product = std::move(product);
    record.serial = std::move(serial);
    return record;
}

comm::DeviceRecord ParallelPort(std::string node) {
    comm::DeviceRecord record;
    record.kind = comm::DeviceKind::Parallel;
    record.node = std::move(node);
    record.driver = "parport_pc";
    return record;
}

const std::string kAdapterId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0";

std::shared_ptr<const comm::DeviceSource> TwoAdaptersAndAParallelPort() {
    return std::make_shared<ListedDevices>(std::vector<comm::DeviceRecord>{
        Adapter("/dev/ttyUSB0", "FT232R USB UART", "A1B2C3", {kAdapterId}),
        Adapter("/dev/ttyUSB1", "CP2102 USB to UART Bridge Controller", "",
                {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"}),
        ParallelPort("/dev/parport0")});
}

// Clicks `control` as a pointer would: at its centre, on whatever the top-level window has
// there.
void Click(QWidget* control) {
    QWidget* top = control->window();
    const QPoint at = control->mapTo(top, control->rect().center());
    QWidget* target = top->childAt(at);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(top, at));
}

// Moves the keyboard focus with Tab until it reaches `control`; false when it never does.
bool TabTo(QWidget* control) {
    QWidget* top = control->window();
    // Offscreen, no window manager hands the keyboard to a dialog that a click opened; the
    // user's first click on it would.
    if (QApplication::activeWindow() != top) {
        QApplication::setActiveWindow(top);
        if (!QTest::qWaitForWindowActive(top)) {
            return false;
        }
    }
    for (int presses = 0; presses < 40; ++presses) {
        if (QApplication::focusWidget() == control) {
            return true;
        }
        QTest::keyClick(control->window(), Qt::Key_Tab);
    }
    return false;
}

// Chooses `row` of the focused list with the arrow keys, as a keyboard user does.
void ArrowTo(ui::DialogBase& dialog, int listId, int row) {
    auto* list = dialog.itemAs<QComboBox>(listId);
    ASSERT_TRUE(TabTo(list));
    while (list->currentIndex() < row) {
        QTest::keyClick(list, Qt::Key_Down);
    }
    while (list->currentIndex() > row) {
        QTest::keyClick(list, Qt::Key_Up);
    }
}

struct ShownDialog {
    explicit ShownDialog(int language) {
        dialog.m_settings.language = LanguageFromCode(language);
        dialog.m_settings.portName = "COM1";
        dialog.m_settings.comName = "COM1";
        dialog.m_deviceSource = TwoAdaptersAndAParallelPort();
        dialog.m_portDevices.Set("COM1", kAdapterId);
        dialog.m_portDevices.Set("COM2", "/dev/ttyUSB1");
        dialog.m_portDevices.Set("COM3", "/nonexistent/zelmor-tty");
        dialog.m_portDevices.Set("COM4", "/dev/null");
        EXPECT_TRUE(dialog.Create());
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    ~ShownDialog() { dialog.hide(); }
    // The whole line: the control shows it cut at its end when it is too long.
    QString Line(int id) const {
        const QString tip = dialog.item(id)->toolTip();
        const QString shown = dialog.ItemText(id);
        const bool cut = shown.endsWith(QChar(0x2026)) && tip.startsWith(shown.chopped(1));
        EXPECT_TRUE(shown == tip || cut) << shown.toStdString() << " | " << tip.toStdString();
        return tip;
    }
    CConnectDialog dialog;
};

TEST(PortDevicesWindow, TheDeviceLineFollowsThePortList) {
    ShownDialog d(0);
    struct Row {
        int comRow;
        QString line;
    };
    const Row rows[] = {
        {0, "/dev/ttyUSB0 - FT232R USB UART (A1B2C3)"},
        {1, "/dev/ttyUSB1 - CP2102 USB to UART Bridge Controller"},
        {2, "デバイスがありません（/nonexistent/zelmor-tty）"},
        {3, "/dev/null"}, // a device outside the catalogue is named as it is
        {4, "デバイスがありません（/dev/ttyS4）"},
        {0, "/dev/ttyUSB0 - FT232R USB UART (A1B2C3)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.comRow);
        ArrowTo(d.dialog, kComList, row.comRow);
        EXPECT_EQ(d.Line(kComLine), row.line);
    }
    // The parallel list has its own line.
    Click(d.dialog.item(kParallelRadio));
    ArrowTo(d.dialog, kLptList, 0);
    EXPECT_EQ(d.Line(kLptLine), "/dev/parport0 - parport_pc");
    ArrowTo(d.dialog, kLptList, 2);
    EXPECT_EQ(d.Line(kLptLine), "デバイスがありません（/dev/parport2）");
    EXPECT_EQ(d.Line(kComLine), "/dev/ttyUSB0 - FT232R USB UART (A1B2C3)");
}

struct MappingCase {
    int language;
    QString caption;
    QString heading;
    QString button;
    QString defaultRow;
    QString cancel;
};

TEST(PortDevicesWindow, TheMappingDialogInBothLanguages) {
    const MappingCase cases[] = {
        {0, "デバイスの割り当て", "各ポートが開くデバイス", "デバイス...", "既定（%1）",
         "キャンセル"},
        {1, "Port Devices", "The device each port opens", "Devices...", "default (%1)", "Cancel"},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.language);
        ShownDialog d(c.language);
        EXPECT_EQ(d.dialog.ItemText(kDevicesButton), c.button);
        bool opened = false;
        test::HandModal(d.dialog, [&](ui::DialogBase& dialog) {
            auto* mapping = dynamic_cast<CPortMappingDialog*>(&dialog);
            ASSERT_NE(mapping, nullptr);
            opened = true;
            EXPECT_EQ(mapping->windowTitle(), c.caption);
            EXPECT_EQ(mapping->ItemText(kMapHeading), c.heading);
            EXPECT_EQ(mapping->ItemText(ui::IDCANCEL), c.cancel);
            const std::vector<std::string> names = comm::PortDevices::PortNames();
            for (std::size_t n = 0; n < names.size(); ++n) {
                const int list = kFirstMapList + static_cast<int>(n);
                EXPECT_EQ(mapping->ItemText(kFirstMapLabel + static_cast<int>(n)),
                          QString::fromStdString(names[n]));
                EXPECT_EQ(mapping->GetLBText(list, 0),
                          c.defaultRow.arg(
                              QString::fromStdString(comm::PortDevices::DefaultDevice(names[n]))));
            }
            // Serial lists offer the adapters, parallel ones the parallel port.
            const QStringList com1 = {mapping->GetLBText(kFirstMapList, 1),
                                      mapping->GetLBText(kFirstMapList, 2)};
            EXPECT_EQ(com1, QStringList({"FT232R USB UART (A1B2C3) - /dev/ttyUSB0",
                                         "CP2102 USB to UART Bridge Controller - /dev/ttyUSB1"}));
            EXPECT_EQ(mapping->GetCount(kFirstMapList), 3);
            EXPECT_EQ(mapping->GetCurSel(kFirstMapList), 1);     // COM1: the adapter's link
            EXPECT_EQ(mapping->GetCurSel(kFirstMapList + 1), 2); // COM2: its node
            // COM3 names no device found: offered as it is.
            EXPECT_EQ(mapping->GetCount(kFirstMapList + 2), 4);
            EXPECT_EQ(mapping->GetLBText(kFirstMapList + 2, 3), "/nonexistent/zelmor-tty");
            EXPECT_EQ(mapping->GetCurSel(kFirstMapList + 2), 3);
            EXPECT_EQ(mapping->GetCurSel(kFirstMapList + 4), 0); // COM5: default
            EXPECT_EQ(mapping->GetLBText(kFirstMapList + 8, 1), "parport_pc - /dev/parport0");
            EXPECT_EQ(mapping->GetCount(kFirstMapList + 8), 2);
            // Every text fits its control.
            for (const int id : {kMapHeading, kFirstMapLabel, ui::IDOK, ui::IDCANCEL}) {
                QWidget* control = mapping->item(id);
                EXPECT_LE(control->fontMetrics().horizontalAdvance(mapping->ItemText(id)),
                          control->width())
                    << id;
                EXPECT_TRUE(mapping->rect().contains(control->geometry()))
                    << id << " at " << control->geometry().x() << "," << control->geometry().y()
                    << " " << control->width() << "x" << control->height() << " in "
                    << mapping->width() << "x" << mapping->height();
            }
            // Tab goes down the lists in order, then to OK and Cancel.
            QWidget* previous = mapping->item(kFirstMapList);
            ASSERT_TRUE(TabTo(previous));
            for (const int id :
                 {kFirstMapList + 1, kFirstMapList + 2, kFirstMapList + 3, kFirstMapList + 4,
                  kFirstMapList + 5, kFirstMapList + 6, kFirstMapList + 7, kFirstMapList + 8,
                  kFirstMapList + 9, kFirstMapList + 10, ui::IDOK, ui::IDCANCEL}) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                EXPECT_EQ(QApplication::focusWidget(), mapping->item(id)) << id;
            }
            // COM5 to the second adapter by keyboard; Escape throws the choice away.
            ArrowTo(*mapping, kFirstMapList + 4, 2);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        Click(d.dialog.item(kDevicesButton));
        EXPECT_TRUE(opened);
        EXPECT_EQ(d.dialog.m_portDevices.Configured("COM5"), "");
        EXPECT_EQ(d.dialog.m_portDevices.Configured("COM1"), kAdapterId);
    }
}

TEST(PortDevicesWindow, OkTakesTheMappingAtOnceStoringStableNames) {
    ShownDialog d(1);
    test::HandModal(d.dialog, [&](ui::DialogBase& dialog) {
        // COM1 to the second adapter (stored by path), COM2 back to its default, COM5 to the
        // first adapter (stored by id); COM3 left alone.
        ArrowTo(dialog, kFirstMapList, 2);
        ArrowTo(dialog, kFirstMapList + 1, 0);
        ArrowTo(dialog, kFirstMapList + 4, 1);
        Click(dialog.item(ui::IDOK));
    });
    Click(d.dialog.item(kDevicesButton));
    const comm::PortDevices& chosen = d.dialog.m_portDevices;
    EXPECT_EQ(chosen.Configured("COM1"), "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0");
    EXPECT_EQ(chosen.Configured("COM2"), "");
    EXPECT_EQ(chosen.Configured("COM3"), "/nonexistent/zelmor-tty");
    EXPECT_EQ(chosen.Configured("COM5"), kAdapterId);
    // The device line shows the new mapping of the chosen port at once.
    EXPECT_EQ(d.Line(kComLine), "/dev/ttyUSB1 - CP2102 USB to UART Bridge Controller");
}

// OK without a change writes nothing back: an entry keeps its spelling (COM2 its node, although
// the adapter has a link by path), one naming nothing found stays too.
TEST(PortDevicesWindow, OkWithoutAChangeKeepsEveryEntryAsWritten) {
    ShownDialog d(1);
    test::HandModal(d.dialog, [&](ui::DialogBase& dialog) { Click(dialog.item(ui::IDOK)); });
    Click(d.dialog.item(kDevicesButton));
    const comm::PortDevices& kept = d.dialog.m_portDevices;
    EXPECT_EQ(kept.Configured("COM1"), kAdapterId);
    EXPECT_EQ(kept.Configured("COM2"), "/dev/ttyUSB1");
    EXPECT_EQ(kept.Configured("COM3"), "/nonexistent/zelmor-tty");
    EXPECT_EQ(kept.Configured("COM4"), "/dev/null");
    EXPECT_EQ(kept.Configured("COM5"), "");
    EXPECT_EQ(kept.Configured("LPT1"), "");
}

// The settings file of the end-to-end run: a user's comment, keys of other programs and an
// entry for COM3, all of which must stay as they are.
constexpr const char* kUserLines = "; the technician's note\n"
                                   "[PortDevices]\n"
                                   "COM1=/nonexistent/old-adapter\n"
                                   "COM3=/dev/ttyUSB7   \n"
                                   "Extra=kept\n"
                                   "[InitialConnect]\n"
                                   "Language=0\n"
                                   "PORT____=COM1\nBAUDRATE=19200\nPARITYBT=3\nSTOP_BIT=1\n"
                                   "DATALENG=8\nBUSYCTRL=0\nCOM_____=COM1\n"
                                   "[Other]\nkey = value ; with its spacing\n";

TEST(PortDevicesWindow, AMappingChosenInTheWindowConnectsThroughAStableLinkAndIsKept) {
    MainWindowFixture f;
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {}, f.dir.file("printer.log"));
    ASSERT_FALSE(printer.DevicePath().empty());
    // The printer's line under a link as udev makes one for an adapter.
    const std::filesystem::path byId = f.dir.path() / "serial" / "by-id";
    std::filesystem::create_directories(byId);
    const std::string link = (byId / "usb-Zelmor_Virtual_Printer_SIM1-if00-port0").string();
    std::filesystem::create_symlink(printer.DevicePath(), link);
    const auto devices = std::make_shared<ListedDevices>(std::vector<comm::DeviceRecord>{
        Adapter(printer.DevicePath(), "Virtual Printer", "SIM1", {link}),
        Adapter("/dev/ttyUSB5", "FT232R USB UART", "", {})});
    WriteFile(f.settingsPath(), kUserLines);

    const QString receiveFinished = QStringLiteral("受信が終了しました\n");
    const auto runWindow = [&](const std::function<void(CConnectDialog&)>& connect) {
        f.connectActions.push_back(connect);
        bool received = false;
        f.onMain = [&](CMainDialog& main) {
            EXPECT_NE(main.Link(), nullptr) << f.details.join("; ").toStdString();
            if (main.Link() != nullptr) {
                const qsizetype before = f.messages.size();
                main.MaintenancePage()->ClickItem(kReceiveButton);
                EXPECT_TRUE(QTest::qWaitFor([&] { return f.messages.size() > before; }, 10000));
                received = f.messages.value(before) == receiveFinished;
            }
            main.ClickItem(ui::IDCANCEL);
        };
        CMaintenanceApp app(f.dir.path().string(), f.makeDriver, devices, f.responders);
        EXPECT_FALSE(app.InitInstance());
        return received;
    };

    // First start: COM1 names an adapter long gone until the user maps it to the printer's.
    const bool first = runWindow([&](CConnectDialog& dialog) {
        EXPECT_EQ(dialog.item(kComLine)->toolTip(),
                  "デバイスがありません（/nonexistent/old-adapter）");
        f.onOther = [&](ui::DialogBase& mapping) {
            EXPECT_EQ(mapping.GetLBText(kFirstMapList, 1),
                      QString::fromStdString("Virtual Printer (SIM1) - " + printer.DevicePath()));
            ArrowTo(mapping, kFirstMapList, 1);
            Click(mapping.item(ui::IDOK));
        };
        Click(dialog.item(kDevicesButton));
        f.onOther = {};
        EXPECT_EQ(dialog.item(kComLine)->toolTip(),
                  QString::fromStdString(printer.DevicePath() + " - Virtual Printer (SIM1)"));
        Click(dialog.item(ui::IDOK));
    });
    EXPECT_TRUE(first) << f.messages.join("; ").toStdString();

    // The mapping is in the file in place of the old one, every other line as the user left it.
    std::string expected = kUserLines;
    const std::string old = "/nonexistent/old-adapter";
    expected.replace(expected.find(old), old.size(), link);
    const std::string saved = ReadFile(f.settingsPath());
    EXPECT_EQ(saved.substr(0, saved.find("[InitialConnect]")),
              expected.substr(0, expected.find("[InitialConnect]")));
    EXPECT_NE(saved.find("[Other]\nkey = value ; with its spacing\n"), std::string::npos) << saved;

    // Next start: read back, the window connects through the link without being told again.
    const bool second = runWindow([&](CConnectDialog& dialog) {
        EXPECT_EQ(dialog.item(kComLine)->toolTip(),
                  QString::fromStdString(printer.DevicePath() + " - Virtual Printer (SIM1)"));
        Click(dialog.item(ui::IDOK));
    });
    EXPECT_TRUE(second) << f.messages.join("; ").toStdString();
    EXPECT_EQ(ReadFile(f.settingsPath()).substr(0, saved.find("[InitialConnect]")),
              saved.substr(0, saved.find("[InitialConnect]")));
}

// A device path that is not absolute is beside the settings file, as the tool takes it, never in
// whatever folder the window was started from (the test's own); the file keeps it as written.
TEST(PortDevicesWindow, ARelativeDevicePathIsTakenBesideTheSettingsFile) {
    MainWindowFixture f;
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {}, f.dir.file("printer.log"));
    ASSERT_FALSE(printer.DevicePath().empty());
    std::filesystem::create_directories(f.dir.path() / "links");
    std::filesystem::create_symlink(printer.DevicePath(), f.dir.path() / "links" / "printer");
    ASSERT_NE(std::filesystem::current_path(), f.dir.path());
    const std::string lines = "[PortDevices]\nCOM1=links/printer\n[InitialConnect]\nLanguage=1\n"
                              "PORT____=COM1\nBAUDRATE=19200\nPARITYBT=3\nSTOP_BIT=1\n"
                              "DATALENG=8\nBUSYCTRL=0\nCOM_____=COM1\n";
    WriteFile(f.settingsPath(), lines);
    f.connectActions.push_back([&](CConnectDialog& dialog) {
        // The device line names the path as the window opens it.
        EXPECT_TRUE(dialog.item(kComLine)->toolTip().startsWith(
            QString::fromStdString(f.dir.file("links/printer"))))
            << dialog.item(kComLine)->toolTip().toStdString();
        Click(dialog.item(ui::IDOK));
    });
    bool received = false;
    f.onMain = [&](CMainDialog& main) {
        EXPECT_NE(main.Link(), nullptr) << f.details.join("; ").toStdString();
        if (main.Link() != nullptr) {
            const qsizetype before = f.messages.size();
            main.MaintenancePage()->ClickItem(kReceiveButton);
            EXPECT_TRUE(QTest::qWaitFor([&] { return f.messages.size() > before; }, 10000));
            received = f.messages.value(before) == QStringLiteral("Finish Receive Data\n");
        }
        main.ClickItem(ui::IDCANCEL);
    };
    CMaintenanceApp app(f.dir.path().string(), f.makeDriver,
                        std::make_shared<ListedDevices>(std::vector<comm::DeviceRecord>{}),
                        f.responders);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(received) << f.messages.join("; ").toStdString();
    const std::string saved = ReadFile(f.settingsPath());
    EXPECT_EQ(saved.substr(0, saved.find("[InitialConnect]")),
              "[PortDevices]\nCOM1=links/printer\n");
}

} // namespace
} // namespace zelmor
