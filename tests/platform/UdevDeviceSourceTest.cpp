// The libudev backend on this machine: it reports every node of /sys/class/tty and
// /sys/class/ppdev, and the catalogue over it offers exactly those with hardware behind them
// (legacy ports only with a UART), as a scan of sysfs by hand finds them.

#include "platform/comm/UdevDeviceSource.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace zelmor::comm {
namespace {

namespace fs = std::filesystem;

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The node a class entry's uevent names ("DEVNAME=ttyS0" is /dev/ttyS0).
std::string NodeOf(const fs::path& entry) {
    std::ifstream in(entry / "uevent");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("DEVNAME=")) {
            return "/dev/" + line.substr(8);
        }
    }
    return {};
}

struct SysfsScan {
    std::set<std::string> all;      // every node of the classes
    std::set<std::string> hardware; // with a device behind it, legacy ones with a UART
};

SysfsScan ScanClass(const std::string& name, bool serial) {
    SysfsScan scan;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/sys/class/" + name, error)) {
        const std::string node = NodeOf(entry.path());
        if (node.empty()) {
            continue;
        }
        scan.all.insert(node);
        const bool hasDevice = fs::exists(entry.path() / "device");
        const bool noUart =
            serial && fs::exists(entry.path() / "type") && FirstLine(entry.path() / "type") == "0";
        if (hasDevice && !noUart) {
            scan.hardware.insert(node);
        }
    }
    return scan;
}

TEST(UdevDeviceSource, ListsWhatSysfsAndDevShow) {
    const SysfsScan tty = ScanClass("tty", true);
    const SysfsScan ppdev = ScanClass("ppdev", false);
    // Even a container has its consoles: an empty scan would prove nothing.
    ASSERT_FALSE(tty.all.empty()) << "no /sys/class/tty here";

    const std::vector<DeviceRecord> records = UdevDeviceSource().Scan();
    std::set<std::string> reported;
    for (const DeviceRecord& record : records) {
        reported.insert(record.node);
    }
    for (const std::set<std::string>* expected : {&tty.all, &ppdev.all}) {
        for (const std::string& node : *expected) {
            EXPECT_EQ(reported.count(node), 1u) << node << " not reported";
        }
    }

    std::set<std::string> serialOffered;
    std::set<std::string> parallelOffered;
    const DeviceCatalogue catalogue(records);
    for (const FoundDevice& device : catalogue.Devices()) {
        (device.kind == DeviceKind::Serial ? serialOffered : parallelOffered).insert(device.node);
        struct stat info {};
        // Where /dev has the node, it is the character device the catalogue says it is.
        if (::stat(device.node.c_str(), &info) == 0) {
            EXPECT_TRUE(S_ISCHR(info.st_mode)) << device.node;
        }
        EXPECT_FALSE(device.Description().empty()) << device.node;
    }
    EXPECT_EQ(serialOffered, tty.hardware);
    EXPECT_EQ(parallelOffered, ppdev.hardware);
    std::printf("tty nodes: %zu, offered serial: %zu, parallel: %zu\n", tty.all.size(),
                serialOffered.size(), parallelOffered.size());
}

} // namespace
} // namespace zelmor::comm
