#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace zelmor::cli {

// Shows how far a firmware load is: on a terminal one bar line redrawn in place (bytes, percent,
// rate, time left, NAKs), elsewhere a plain line at every tenth of the image, so that a log
// stays short. Time is handed in, so the figures follow whatever clock the caller keeps.
class TransferProgress {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // A terminal's bar is redrawn at most this often, and at the end.
    static constexpr std::chrono::milliseconds kRedrawInterval{100};

    TransferProgress(std::ostream& out, bool terminal, std::uint64_t total, TimePoint start);

    // `done` bytes of the image are acknowledged, `naks` frames were refused so far.
    void Update(std::uint64_t done, std::uint32_t naks, TimePoint now);

    // The load succeeded: the last bar, then "N bytes in S s, R bytes/s".
    void Finish(TimePoint now);

    // The load ended otherwise: a bar in progress is closed, so that a message starts on a
    // line of its own.
    void Abandon();

    // The bar's text for these figures (without the carriage return).
    [[nodiscard]] static std::string BarText(std::uint64_t done, std::uint64_t total,
                                             std::uint32_t naks, double seconds);
    // A plain progress line's text.
    [[nodiscard]] static std::string LineText(std::uint64_t done, std::uint64_t total,
                                              std::uint32_t naks, double seconds);
    // The final line's text.
    [[nodiscard]] static std::string SummaryText(std::uint64_t bytes, double seconds);

private:
    void Draw(double seconds);

    std::ostream& m_out;
    const bool m_terminal;
    const std::uint64_t m_total;
    const TimePoint m_start;
    std::uint64_t m_done = 0;
    std::uint32_t m_naks = 0;
    TimePoint m_lastDraw{};
    bool m_drawn = false;
    std::size_t m_lastWidth = 0;
    int m_nextTenth = 1;
};

} // namespace zelmor::cli
