/*
 * Lists every port name PortDevices knows, with the device each maps to in the settings file and
 * whether that device opens, then the catalogue devices no name maps to, as text or as JSON.
 * RunPorts builds one PortRow per name, resolves its device, looks that device up in the catalogue
 * and probes it. The catalogue pointers it collects decide which catalogue devices are listed as
 * others. WriteJson and WriteText only format the rows, and the probe's cause chooses between the
 * present text and a cause text. The rows hold pointers into the catalogue, so the catalogue must
 * stay alive until writing is done.
 */
#include "cli/PortsCommand.h"

#include "platform/comm/OpenFailure.h"
#include "platform/comm/PortDevices.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <set>

namespace zelmor::cli {
namespace {

// One port name's line: its device, the catalogue entry for that device and the result of trying
// to open it.
struct PortRow {
    std::string name;
    std::string device;
    // Points into the catalogue given to RunPorts; it is null when Find did not locate the device.
    const comm::FoundDevice* found = nullptr;
    comm::OpenFailure probe;
    // Taken from the name's kind; it makes the probe treat the device as parallel rather than
    // serial and selects the wording of the cause.
    bool parallel = false;
};

// The cause as a word for programs; stable across languages.
const char* CauseCode(comm::OpenCause cause) {
    switch (cause) {
    case comm::OpenCause::None:
        return "none";
    case comm::OpenCause::NoDevice:
        return "no-device";
    case comm::OpenCause::Busy:
        return "busy";
    case comm::OpenCause::PermissionDenied:
        return "permission-denied";
    case comm::OpenCause::NotSerial:
        return "not-serial";
    case comm::OpenCause::LineSettings:
        return "line-settings";
    case comm::OpenCause::WinIoMissing:
        return "library-missing";
    case comm::OpenCause::ParallelNotClaimable:
        return "not-claimable";
    case comm::OpenCause::NotParallel:
        return "not-parallel";
    case comm::OpenCause::TooManyFiles:
        return "too-many-files";
    case comm::OpenCause::NotAPortName:
        return "not-a-port-name";
    case comm::OpenCause::Other:
        break;
    }
    // Reached for Other and for any value the switch does not list, so every cause yields a word.
    return "other";
}

std::string Quoted(std::string_view text) {
    return JsonString(text);
}

std::string QuotedOrNull(const std::string& text) {
    // An empty string is written as JSON null, not as "".
    return text.empty() ? "null" : Quoted(text);
}

void WriteDeviceFields(std::ostream& out, const comm::FoundDevice& device) {
    // Fields that may be absent go through QuotedOrNull, while kind, node, name and description
    // are always quoted, even when empty.
    out << "\"kind\": " << Quoted(device.kind == comm::DeviceKind::Serial ? "serial" : "parallel")
        << ", \"node\": " << Quoted(device.node) << ", \"name\": " << Quoted(device.StableName())
        << ", \"by_id\": " << QuotedOrNull(device.byId)
        << ", \"by_path\": " << QuotedOrNull(device.byPath)
        << ", \"description\": " << Quoted(device.Description())
        << ", \"driver\": " << QuotedOrNull(device.driver)
        << ", \"vendor_id\": " << QuotedOrNull(device.vendorId)
        << ", \"product_id\": " << QuotedOrNull(device.productId)
        << ", \"maker\": " << QuotedOrNull(device.maker)
        << ", \"product\": " << QuotedOrNull(device.product)
        << ", \"serial\": " << QuotedOrNull(device.serial);
}

void WriteJson(std::ostream& out, const CliTexts& texts, const std::vector<PortRow>& rows,
               const std::vector<const comm::FoundDevice*>& others) {
    out << "{\n  \"ports\": [";
    const char* separator = "\n";
    for (const PortRow& row : rows) {
        // A probe with no cause counts as opening, and then both cause and message are null.
        const bool opens = row.probe.cause == comm::OpenCause::None;
        const bool denied = row.probe.cause == comm::OpenCause::PermissionDenied;
        out << separator << "    {\"name\": " << Quoted(row.name)
            << ", \"device\": " << Quoted(row.device)
            << ", \"node\": " << (row.found != nullptr ? Quoted(row.found->node) : "null")
            << ", \"description\": "
            << (row.found != nullptr ? Quoted(row.found->Description()) : "null")
            << ", \"opens\": " << (opens ? "true" : "false")
            << ", \"cause\": " << (opens ? "null" : Quoted(CauseCode(row.probe.cause)))
            << ", \"message\": "
            << (opens ? "null" : Quoted(OpenCauseText(texts, row.probe, row.parallel)))
            << ", \"group\": "
            << (denied && row.probe.mayOpen == comm::WhoMayOpen::Group
                    ? QuotedOrNull(row.probe.group)
                    : "null")
            << ", \"only_root\": "
            << (denied && row.probe.mayOpen == comm::WhoMayOpen::Root ? "true" : "false") << "}";
        // The separator changes after the first row, so commas fall only between objects.
        separator = ",\n";
    }
    out << "\n  ],\n  \"other_devices\": [";
    separator = "\n";
    for (const comm::FoundDevice* device : others) {
        out << separator << "    {";
        WriteDeviceFields(out, *device);
        out << "}";
        separator = ",\n";
    }
    // With no other devices the array closes on its own line as "[]"; otherwise the closing
    // bracket follows a newline and an indent.
    out << (others.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

void WriteText(std::ostream& out, const CliTexts& texts, const std::vector<PortRow>& rows,
               const std::vector<const comm::FoundDevice*>& others) {
    std::size_t deviceWidth = 0;
    std::size_t descriptionWidth = 0;
    for (const PortRow& row : rows) {
        // Width is the byte length of the printable text; the longest device sets the column, and
        // two spaces of gap are added.
        deviceWidth = std::max(deviceWidth, Printable(row.device).size());
        if (row.found != nullptr) {
            descriptionWidth =
                std::max(descriptionWidth, Printable(row.found->Description()).size());
        }
    }
    for (const PortRow& row : rows) {
        const std::string state = row.probe.cause == comm::OpenCause::None
                                      ? std::string(texts.present)
                                      : OpenCauseText(texts, row.probe, row.parallel);
        // The name column is a fixed 6 wide. std::left stays set on `out` for the fields after it,
        // while setw applies only to the next field.
        out << std::left << std::setw(6) << row.name << std::setw(static_cast<int>(deviceWidth) + 2)
            << Printable(row.device);
        // The description column appears only when some row has a catalogue entry with a non-empty
        // printable description; rows without an entry get blanks in that column.
        if (descriptionWidth > 0) {
            out << std::setw(static_cast<int>(descriptionWidth) + 2)
                << (row.found != nullptr ? Printable(row.found->Description()) : std::string());
        }
        out << state << '\n';
    }
    if (others.empty()) {
        out << texts.noOtherDevices << '\n';
        return;
    }
    out << texts.otherDevices << '\n';
    for (const comm::FoundDevice* device : others) {
        out << "  " << Printable(device->StableName()) << "  " << Printable(device->Description());
        // The node follows in parentheses only when the stable name differs from it.
        if (device->StableName() != device->node) {
            out << "  (" << Printable(device->node) << ")";
        }
        out << '\n';
    }
}

} // namespace

int RunPorts(const CommandContext& context, const comm::DeviceCatalogue& catalogue, bool json) {
    // The devices for all names come from one PortDevices built from the context's settings file.
    const comm::PortDevices devices = comm::PortDevices::FromProfile(*context.SettingsFile());
    std::vector<PortRow> rows;
    for (const std::string& name : comm::PortDevices::PortNames()) {
        PortRow row;
        row.name = name;
        row.parallel = comm::PortDevices::KindOf(name) == comm::DeviceKind::Parallel;
        rows.push_back(std::move(row));
    }
    std::set<const comm::FoundDevice*> mapped;
    for (PortRow& row : rows) {
        row.device = devices.DeviceFor(row.name);
        row.found = catalogue.Find(row.device);
        // A row with no catalogue entry inserts null into the set. No device's address equals
        // null, so such a row hides no other device.
        mapped.insert(row.found);
        // Serial names are probed as serial and parallel names as parallel, because the two flags
        // are negations of each other.
        row.probe = comm::ProbeDevice(row.device, !row.parallel, row.parallel);
    }
    std::vector<const comm::FoundDevice*> others;
    for (const comm::FoundDevice& device : catalogue.Devices()) {
        // Membership is checked by address: a device counts as mapped only when Find returned a
        // pointer to this very element.
        if (mapped.count(&device) == 0) {
            others.push_back(&device);
        }
    }
    std::ostream& out = *context.out;
    if (json) {
        WriteJson(out, *context.texts, rows, others);
    } else {
        WriteText(out, *context.texts, rows, others);
    }
    // A listing that never reached standard output fails the command where every command's
    // output is checked.
    return kExitOk;
}

} // namespace zelmor::cli
