#pragma once

#include "link/Clock.h"
#include "platform/comm/CommDriver.h"
#include "platform/comm/LineFormat.h"
#include "platform/profile/ConnectionSettings.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelmor::link {

class CSerialPort;

// Tells a printer's settings answer from anything else on the line: several whole lines of
// three digits, a comma and five digits in a row, or the answer's end (number 999) after at
// least one of them. A line with any other shape, noise before it included, starts the count
// again, so bytes at the wrong speed never pass for an answer.
class SettingsAnswerCheck {
public:
    static constexpr int kLinesNeeded = 3;

    void Feed(std::uint8_t byte);
    void Reset() { *this = SettingsAnswerCheck(); }

    // Enough whole lines in a row have arrived.
    [[nodiscard]] bool Recognized() const { return m_recognized; }
    // The end line (999) followed a recognized answer.
    [[nodiscard]] bool EndSeen() const { return m_endSeen; }

private:
    static constexpr std::size_t kLongestLine = 10; // "NNN,VVVVV" and a CR
    std::string m_line;
    bool m_lineTooLong = false;
    int m_run = 0;
    bool m_recognized = false;
    bool m_endSeen = false;
};

// One port to search: the name shown to the user and the name the serial port opens
// ("COM1".."COM8", mapped to a device by the driver the factory makes).
struct SearchPort {
    std::string name;
    std::string openName;
    std::string device; // for showing only
};

// How one try ended.
enum class TryOutcome {
    Found,     // the answer parsed as the printer's settings
    Silent,    // nothing came back within the answer window
    Noise,     // bytes came back, but no settings answer
    NotHeld,   // the device does not take these line settings (a pseudo-terminal: parity, 7 bits)
    NoPort,    // the port did not open, or failed; the rest of its tries are skipped
    Cancelled, // Cancel ended the try
};

[[nodiscard]] std::string_view OutcomeName(TryOutcome outcome);

// One try as it happened. `format` is empty for a port that did not open.
struct SearchTry {
    SearchPort port;
    std::optional<comm::LineFormat> format;
    TryOutcome outcome = TryOutcome::Silent;
    std::size_t bytes = 0; // bytes read back within the window
    // NotHeld: the setting the device dropped ("data bits 7", as the read-back names it) or the
    // one the port cannot set ("parity"; empty for a value outside its tables).
    std::string refusedSetting;
    bool settingDropped = false;
    comm::OpenFailure openFailure;      // NoPort: why the port did not open (cause None: it failed)
    std::chrono::nanoseconds window{0}; // the answer window of this try; zero when none ran
    std::chrono::nanoseconds took{0};   // from setting the line to the outcome
    std::chrono::nanoseconds at{0};     // from the start of the search to the outcome
};

// What to search and how.
struct SearchPlan {
    std::vector<SearchPort> ports;
    // The settings file's choice, tried first on every port.
    std::optional<comm::LineFormat> current;
    // The speeds to try after it, fastest first.
    std::vector<std::uint32_t> speeds{38400, 19200, 9600, 4800, 2400};
    // Search every port (a printer on each); otherwise stop at the first printer found.
    bool all = false;
    // How long the printer may take to begin its answer; the window adds the time the request
    // and the first lines take on the line.
    std::chrono::milliseconds answerWait{300};
};

struct SearchResult {
    std::vector<SearchTry> found; // in the order found; one per port at most
    bool cancelled = false;
};

// The line settings in the order a technician tries them: `current` first, then 8 data bits,
// no parity, one stop bit at each speed from the fastest down, then at each speed the other
// formats (two stop bits, 7 bits with parity, 8 bits with parity, 7 bits without), each once.
[[nodiscard]] std::vector<comm::LineFormat>
SearchOrder(const std::optional<comm::LineFormat>& current,
            const std::vector<std::uint32_t>& speeds);

// The answer window of one try on a line whose characters take `characterTime` each: the wait
// for the printer plus the request, the lines the check needs and one more.
[[nodiscard]] std::chrono::nanoseconds AnswerWindow(std::chrono::milliseconds answerWait,
                                                    std::chrono::nanoseconds characterTime);

// The stored connection choice's line settings, when it names a complete and valid set.
[[nodiscard]] std::optional<comm::LineFormat> StoredLineFormat(const ConnectionSettings& settings);
// Writes `format` into the line settings of `settings`.
void StoreLineFormat(const comm::LineFormat& format, ConnectionSettings& settings);

// Finds the port and line settings a printer answers on. For each port it opens, it tries the
// line settings in SearchOrder, sending nothing but the settings request "0,0" CR LF (which
// changes nothing in the printer) and reading the answer within a short window. After a match
// it reads the rest of the answer, so that the printer's line is quiet for whoever comes next.
// Each port gets its line settings back when the search leaves it (the driver's close puts
// back what its open found).
//
// Threads: Run on one thread; Cancel from any thread, at any time.
class PrinterSearch {
public:
    using DriverFactory = std::function<std::unique_ptr<comm::CommDriver>(const SearchPort&)>;
    using TryReport = std::function<void(const SearchTry&)>;
    // Called at named points of Run (a test pauses the search there): "request sent".
    using Hook = std::function<void(std::string_view point)>;

    PrinterSearch(DriverFactory factory, std::shared_ptr<const Clock> clock, Hook hook = {});
    ~PrinterSearch();
    PrinterSearch(const PrinterSearch&) = delete;
    PrinterSearch& operator=(const PrinterSearch&) = delete;

    // Searches; `report` hears every try as it ends (a found one before the rest of its answer
    // has been read).
    [[nodiscard]] SearchResult Run(const SearchPlan& plan, const TryReport& report);

    // Ends Run as soon as possible: the wait under way ends at once, the port is closed with
    // its settings put back.
    void Cancel();

    [[nodiscard]] bool Cancelled() const { return m_cancelled.load(); }

private:
    // Searches one open port; the found try, when there was one.
    std::optional<SearchTry> SearchPortFormats(CSerialPort& port, const SearchPort& where,
                                               const SearchPlan& plan, const TryReport& report);
    // One try at `format`; NoPort ends the port's tries.
    SearchTry Try(CSerialPort& port, const SearchPort& where, const comm::LineFormat& format,
                  const SearchPlan& plan);
    // Reads what waits into `check`; false when the port failed.
    bool ReadWaiting(CSerialPort& port, SettingsAnswerCheck& check, std::size_t& bytes);
    // Reads the rest of a found answer: until its end line, a quiet answer window, or as long
    // as the longest answer takes.
    void ReadRestOfAnswer(CSerialPort& port, SettingsAnswerCheck& check,
                          std::chrono::nanoseconds quiet);
    [[nodiscard]] std::chrono::nanoseconds Now() const { return m_clock->Now(); }

    DriverFactory m_factory;
    std::shared_ptr<const Clock> m_clock;
    Hook m_hook;
    std::chrono::nanoseconds m_started{0}; // when Run began
    SettingsAnswerCheck m_lastCheck;       // the last try's check, where its answer stands
    std::atomic<bool> m_cancelled{false};
    std::mutex m_portLock;
    CSerialPort* m_port = nullptr; // the port being searched; guarded by m_portLock
};

} // namespace zelmor::link
