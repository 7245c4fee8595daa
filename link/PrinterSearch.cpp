/*
 * Searches serial ports for a printer by trying line formats until a settings request gets lines
 * that a SettingsAnswerCheck recognizes. Run opens each planned port on a driver from the factory
 * and publishes it in m_port under m_portLock, so that Cancel can interrupt its waits.
 * SearchPortFormats then walks SearchOrder, calling Try for each format and reporting every try.
 * Try sets the format, drains stale input, sends kRequest and feeds the reply to a check until it
 * recognizes an answer, the window passes, or the port fails or is cancelled. The check of each
 * try that gets as far as reading is copied to m_lastCheck, so that ReadRestOfAnswer can carry on
 * from where a found answer stands.
 */
#include "link/PrinterSearch.h"

#include "link/SerialPort.h"

#include <algorithm>
#include <array>

namespace zelmor::link {
namespace {

using namespace std::chrono_literals;
using Parity = comm::LineFormat::Parity;

constexpr std::array<std::uint8_t, 5> kRequest{'0', ',', '0', '\r', '\n'};
// Characters of one answer line "NNN,VVVVV" CR LF.
constexpr std::int64_t kLineCharacters = 11;
// The printer's whole answer, every setting and the end line, with room to spare: the rest of a
// found answer is read for at most as long as this takes on the line.
constexpr std::int64_t kLongestAnswerCharacters = 300 * kLineCharacters;

// The formats after 8N1, in the order they are met in the field.
constexpr comm::LineFormat kOtherFormats[] = {
    {0, 8, Parity::None, 2}, {0, 7, Parity::Even, 1}, {0, 7, Parity::Odd, 1},
    {0, 8, Parity::Even, 1}, {0, 8, Parity::Odd, 1},  {0, 7, Parity::None, 1},
    {0, 7, Parity::Even, 2}, {0, 7, Parity::Odd, 2},  {0, 8, Parity::Even, 2},
    {0, 8, Parity::Odd, 2},  {0, 7, Parity::None, 2},
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The serial port's parity code: 1 odd, 2 even, 3 none.
std::int32_t PortParity(Parity parity) {
    switch (parity) {
    case Parity::Odd:
        return 1;
    case Parity::Even:
        return 2;
    case Parity::None:
        break;
    }
    return 3;
}

// The setting a port cannot set (the tried line settings stand beside it); nothing for a value
// outside the port's tables.
std::string NotSettable(int code) {
    switch (code) {
    case CSerialPort::kParamsNoBaud:
        return "speed";
    case CSerialPort::kParamsNoParity:
        return "parity";
    case CSerialPort::kParamsNoDataBits:
        return "data bits";
    case CSerialPort::kParamsNoStopBits:
        return "stop bits";
    default:
        return {};
    }
}

} // namespace

// Bytes accumulate up to each LF, and the line is then judged. After an optional trailing CR it
// must be exactly three digits, a comma and five digits, with a key other than 000; key 999 marks
// the end line. For example, "012,00042\r\n" counts, while "12,00042" or an overlong line resets
// m_run, the count of shaped lines in a row.
void SettingsAnswerCheck::Feed(std::uint8_t byte) {
    if (byte != '\n') {
        // Characters beyond kLongestLine are dropped, but the line is flagged, so its kept prefix
        // cannot pass as shaped.
        if (m_line.size() < kLongestLine) {
            m_line.push_back(static_cast<char>(byte));
        } else {
            m_lineTooLong = true;
        }
        return;
    }
    std::string_view line = m_line;
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const bool shaped = !m_lineTooLong && line.size() == 9 && line[3] == ',' &&
                        std::all_of(line.begin(), line.begin() + 3, IsDigit) &&
                        std::all_of(line.begin() + 4, line.end(), IsDigit) &&
                        line.substr(0, 3) != "000";
    const bool end = shaped && line.substr(0, 3) == "999";
    m_line.clear();
    m_lineTooLong = false;
    if (!shaped) {
        m_run = 0;
        return;
    }
    // An end line recognizes an answer only when at least one settings line comes just before it;
    // in either case the run starts again.
    if (end) {
        if (m_run > 0) {
            m_recognized = true;
            m_endSeen = true;
        }
        m_run = 0;
        return;
    }
    ++m_run;
    // m_recognized only ever turns true here: later bad lines reset m_run but never clear it.
    m_recognized = m_recognized || m_run >= kLinesNeeded;
}

std::string_view OutcomeName(TryOutcome outcome) {
    switch (outcome) {
    case TryOutcome::Found:
        return "found";
    case TryOutcome::Silent:
        return "silent";
    case TryOutcome::Noise:
        return "noise";
    case TryOutcome::NotHeld:
        return "not held";
    case TryOutcome::NoPort:
        return "no port";
    case TryOutcome::Cancelled:
        return "cancelled";
    }
    return "?";
}

// The current format comes first, then 8N1 at every speed, then the other formats speed by speed;
// add drops repeats. For example, with current 9600 7E1 and speeds {9600, 19200} the list holds 1
// + 2 + 10 + 11 = 24 formats, because 9600 7E1 is not added again.
std::vector<comm::LineFormat> SearchOrder(const std::optional<comm::LineFormat>& current,
                                          const std::vector<std::uint32_t>& speeds) {
    std::vector<comm::LineFormat> order;
    const auto add = [&order](const comm::LineFormat& format) {
        if (std::find(order.begin(), order.end(), format) == order.end()) {
            order.push_back(format);
        }
    };
    if (current) {
        add(*current);
    }
    for (const std::uint32_t speed : speeds) {
        add({speed, 8, Parity::None, 1});
    }
    for (const std::uint32_t speed : speeds) {
        for (comm::LineFormat format : kOtherFormats) {
            format.baud = speed;
            add(format);
        }
    }
    return order;
}

// This is the wait after the request plus the line time of the request and kLinesNeeded + 1 answer
// lines; with N needed lines that is 5 + (N + 1) × 11 characters.
std::chrono::nanoseconds AnswerWindow(std::chrono::milliseconds answerWait,
                                      std::chrono::nanoseconds characterTime) {
    const std::int64_t characters = static_cast<std::int64_t>(kRequest.size()) +
                                    (SettingsAnswerCheck::kLinesNeeded + 1) * kLineCharacters;
    return answerWait + characterTime * characters;
}

// A negative speed becomes 0. The round trip through the text notation lets its parser reject a
// format that the profile holds but the search cannot try.
std::optional<comm::LineFormat> StoredLineFormat(const ConnectionSettings& settings) {
    comm::LineFormat format;
    format.baud = static_cast<std::uint32_t>(std::max(settings.baudRate, 0));
    format.dataBits = settings.dataBits;
    format.stopBits = settings.stopBits;
    switch (settings.parity) {
    case LineParity::None:
        format.parity = Parity::None;
        break;
    case LineParity::Even:
        format.parity = Parity::Even;
        break;
    case LineParity::Odd:
        format.parity = Parity::Odd;
        break;
    case LineParity::Keep:
        return std::nullopt;
    }
    // The notation's own checks: a known speed, 7 or 8 bits, 1 or 2 stop bits.
    return comm::ParseLineFormat(comm::ToText(format));
}

void StoreLineFormat(const comm::LineFormat& format, ConnectionSettings& settings) {
    settings.baudRate = static_cast<int>(format.baud);
    settings.dataBits = format.dataBits;
    settings.stopBits = format.stopBits;
    // Every parity other than None and Even is stored as Odd.
    settings.parity = format.parity == Parity::None   ? LineParity::None
                      : format.parity == Parity::Even ? LineParity::Even
                                                      : LineParity::Odd;
}

PrinterSearch::PrinterSearch(DriverFactory factory, std::shared_ptr<const Clock> clock, Hook hook)
    : m_factory(std::move(factory)), m_clock(std::move(clock)), m_hook(std::move(hook)) {}

PrinterSearch::~PrinterSearch() = default;

// The flag is set before the lock is taken, so a port published later is cancelled by Run's own
// check. A port already published is cancelled under the lock, which Run also holds while clearing
// m_port before the port is destroyed.
void PrinterSearch::Cancel() {
    m_cancelled.store(true);
    const std::lock_guard<std::mutex> lock(m_portLock);
    if (m_port != nullptr) {
        m_port->CancelIo();
    }
}

SearchResult PrinterSearch::Run(const SearchPlan& plan, const TryReport& report) {
    SearchResult result;
    m_started = Now();
    for (const SearchPort& where : plan.ports) {
        if (m_cancelled.load()) {
            break;
        }
        std::unique_ptr<comm::CommDriver> driver = m_factory(where);
        // The raw pointer keeps the driver reachable after the port takes ownership of it, so its
        // open failure can be reported.
        comm::CommDriver* const driverView = driver.get();
        CSerialPort port(std::move(driver));
        {
            const std::lock_guard<std::mutex> lock(m_portLock);
            // The port lives in this loop iteration, so m_port is cleared under the lock before
            // the port goes out of scope.
            m_port = &port;
        }
        // A Cancel that came before the port was known still ends its waits.
        if (m_cancelled.load()) {
            port.CancelIo();
        }
        const int opened = port.Open(where.openName);
        if (opened != CSerialPort::kOpenOk) {
            SearchTry failed;
            failed.port = where;
            failed.outcome = TryOutcome::NoPort;
            if (driverView != nullptr) {
                failed.openFailure = driverView->LastOpenFailure();
            }
            failed.at = Now() - m_started;
            report(failed);
        } else {
            // A line held by flow control would swallow the request; none is needed for it.
            static_cast<void>(port.DisableFlow(FlowKind::XonXoff));
            if (std::optional<SearchTry> found = SearchPortFormats(port, where, plan, report)) {
                result.found.push_back(std::move(*found));
            }
        }
        {
            const std::lock_guard<std::mutex> lock(m_portLock);
            m_port = nullptr;
        }
        // Puts back the line settings the open found.
        port.Close();
        // Without plan.all, the first port with a found format ends the search; otherwise every
        // port is tried and each find is collected.
        if (!result.found.empty() && !plan.all) {
            break;
        }
    }
    result.cancelled = m_cancelled.load();
    return result;
}

std::optional<SearchTry> PrinterSearch::SearchPortFormats(CSerialPort& port,
                                                          const SearchPort& where,
                                                          const SearchPlan& plan,
                                                          const TryReport& report) {
    for (const comm::LineFormat& format : SearchOrder(plan.current, plan.speeds)) {
        if (m_cancelled.load()) {
            return std::nullopt;
        }
        SearchTry tried = Try(port, where, format, plan);
        tried.at = Now() - m_started;
        report(tried);
        // NoPort and Cancelled abandon this port; Silent, Noise and NotHeld move on to the next
        // format.
        switch (tried.outcome) {
        case TryOutcome::Found:
            // m_lastCheck is this try's check. Reading the rest of the answer lets its end line or
            // a quiet line stop the reading before the port is closed.
            ReadRestOfAnswer(port, m_lastCheck,
                             AnswerWindow(plan.answerWait, port.CharacterTime()));
            return tried;
        case TryOutcome::NoPort:
        case TryOutcome::Cancelled:
            return std::nullopt;
        default:
            break;
        }
    }
    return std::nullopt;
}

SearchTry PrinterSearch::Try(CSerialPort& port, const SearchPort& where,
                             const comm::LineFormat& format, const SearchPlan& plan) {
    SearchTry tried;
    tried.port = where;
    tried.format = format;
    const auto started = Now();
    const int set = port.SetParams(SerialParams{format.baud, PortParity(format.parity),
                                                static_cast<std::uint8_t>(format.dataBits),
                                                static_cast<std::uint8_t>(format.stopBits)});
    // A device error ends the search on this port. Any other nonzero code means only this format
    // cannot be held. kParamsNotTaken, a setting the device took and then dropped, is told apart
    // from a setting the port cannot set at all.
    if (set == CSerialPort::kParamsDeviceError) {
        tried.outcome = TryOutcome::NoPort;
        return tried;
    }
    if (set != CSerialPort::kParamsOk) {
        tried.outcome = TryOutcome::NotHeld;
        tried.settingDropped = set == CSerialPort::kParamsNotTaken;
        tried.refusedSetting = tried.settingDropped ? port.RefusedSetting() : NotSettable(set);
        return tried;
    }
    // What arrived at the settings before (the tail of an answer, noise) is no answer to this
    // request.
    SettingsAnswerCheck check;
    // Stale bytes go to their own counter, so they do not count toward the try's bytes. The check
    // is reset afterwards, so stale lines cannot help an answer be recognized.
    std::size_t stale = 0;
    if (!ReadWaiting(port, check, stale)) {
        tried.outcome = TryOutcome::NoPort;
        return tried;
    }
    check.Reset();
    std::size_t written = 0;
    if (!port.Write(kRequest.data(), kRequest.size(), written)) {
        // A write ended by Cancel is reported as Cancelled; any other write failure is reported as
        // NoPort.
        tried.outcome = m_cancelled.load() ? TryOutcome::Cancelled : TryOutcome::NoPort;
        return tried;
    }
    tried.window = AnswerWindow(plan.answerWait, port.CharacterTime());
    const auto deadline = Now() + tried.window;
    if (m_hook) {
        m_hook("request sent");
    }
    // All waiting bytes are read before recognition and the deadline are checked, so an answer
    // that arrives complete at the deadline still counts as Found. Silent or Noise depends only on
    // whether any byte followed the request.
    for (;;) {
        if (!ReadWaiting(port, check, tried.bytes)) {
            tried.outcome = TryOutcome::NoPort;
            break;
        }
        if (check.Recognized()) {
            tried.outcome = TryOutcome::Found;
            break;
        }
        const auto left = deadline - Now();
        if (left <= 0ns) {
            tried.outcome = tried.bytes == 0 ? TryOutcome::Silent : TryOutcome::Noise;
            break;
        }
        // Waits at most the time left. Any result other than Cancelled or Failed loops back, reads
        // what came and checks the deadline again.
        const comm::CommDriver::WaitResult waited = port.Wait(true, left);
        if (waited == comm::CommDriver::WaitResult::Cancelled || m_cancelled.load()) {
            tried.outcome = TryOutcome::Cancelled;
            break;
        }
        if (waited == comm::CommDriver::WaitResult::Failed) {
            tried.outcome = TryOutcome::NoPort;
            break;
        }
    }
    tried.took = Now() - started;
    // A try that fails at the settings, the drain or the write returns earlier and leaves
    // m_lastCheck as it was.
    m_lastCheck = check;
    return tried;
}

// Reads one byte at a time, counting and feeding each one, until a read yields no byte; the result
// is false only when the port's Read fails.
bool PrinterSearch::ReadWaiting(CSerialPort& port, SettingsAnswerCheck& check, std::size_t& bytes) {
    for (;;) {
        std::uint8_t byte = 0;
        std::size_t got = 0;
        if (!port.Read(&byte, 1, got)) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        ++bytes;
        check.Feed(byte);
    }
}

void PrinterSearch::ReadRestOfAnswer(CSerialPort& port, SettingsAnswerCheck& check,
                                     std::chrono::nanoseconds quiet) {
    // `check` goes on where the found try's answer stands, so its end line ends the reading;
    // a quiet line does too.
    const auto limit = Now() + quiet + port.CharacterTime() * kLongestAnswerCharacters;
    std::size_t bytes = 0;
    while (!m_cancelled.load() && !check.EndSeen()) {
        const auto now = Now();
        if (now >= limit) {
            return;
        }
        // Each wait lasts at most one quiet window, cut short at the limit: with 500 ms quiet and
        // 20 ms left, it waits 20 ms.
        const auto waited = port.Wait(true, std::min<std::chrono::nanoseconds>(quiet, limit - now));
        if (waited != comm::CommDriver::WaitResult::Input) {
            return; // quiet for a whole window, cancelled or failed
        }
        const std::size_t before = bytes;
        // A wait that reported input but yielded no byte ends the reading, so the loop cannot spin
        // without progress.
        if (!ReadWaiting(port, check, bytes) || bytes == before) {
            return;
        }
    }
}

} // namespace zelmor::link
