/*
 * Update keeps the latest byte and NAK counts. On a terminal, Draw rewrites the bar after a
 * carriage return; elsewhere a plain line goes out at each new tenth. Finish prints the last bar
 * and the summary, while Abandon only ends a drawn bar line. The static text builders take every
 * figure as an argument, so they need no object.
 */
#include "cli/TransferProgress.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace zelmor::cli {
namespace {

constexpr int kBarWidth = 30;

int Percent(std::uint64_t done, std::uint64_t total) {
    // An empty image is all there once it has been sent.
    if (total == 0) {
        return 100;
    }
    // done is clamped to total, so an overshoot shows 100; 512 of 2048 bytes gives 25.
    return static_cast<int>(std::min<std::uint64_t>(done, total) * 100 / total);
}

double Rate(std::uint64_t bytes, double seconds) {
    // A zero elapsed time gives rate 0, which BarText turns into an unknown time left.
    return seconds > 0 ? static_cast<double>(bytes) / seconds : 0.0;
}

std::string Format(const char* pattern, auto... values) {
    char text[256];
    // Text beyond 255 characters is cut off by snprintf.
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// "m:ss", or "--:--" while the rate is unknown.
std::string Clock(double seconds) {
    if (seconds < 0) {
        return "--:--";
    }
    // Rounds to the nearest second: 125.6 gives 126, shown as "2:06".
    const auto whole = static_cast<long long>(seconds + 0.5);
    return Format("%lld:%02lld", whole / 60, whole % 60);
}

} // namespace

TransferProgress::TransferProgress(std::ostream& out, bool terminal, std::uint64_t total,
                                   TimePoint start)
    : m_out(out), m_terminal(terminal), m_total(total), m_start(start) {}

std::string TransferProgress::BarText(std::uint64_t done, std::uint64_t total, std::uint32_t naks,
                                      double seconds) {
    const int percent = Percent(done, total);
    // 25 percent fills 25 * 30 / 100 = 7 of the 30 places.
    const int filled = percent * kBarWidth / 100;
    const double rate = Rate(done, seconds);
    // 1536 bytes left at 512 B/s gives 3 s, shown as "0:03"; with no rate yet, -1 makes Clock
    // print "--:--".
    const double left = rate > 0 ? static_cast<double>(total - std::min(done, total)) / rate : -1.0;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] " +
           Format("%llu/%llu bytes %3d%% %7.0f B/s %s left NAK %u",
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                  percent, rate, Clock(left).c_str(), naks);
}

std::string TransferProgress::LineText(std::uint64_t done, std::uint64_t total, std::uint32_t naks,
                                       double seconds) {
    return Format("%llu/%llu bytes %d%% %.0f B/s NAK %u", static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total), Percent(done, total), Rate(done, seconds),
                  naks);
}

std::string TransferProgress::SummaryText(std::uint64_t bytes, double seconds) {
    return Format("%llu bytes in %.2f s, %.0f bytes/s", static_cast<unsigned long long>(bytes),
                  seconds, Rate(bytes, seconds));
}

void TransferProgress::Update(std::uint64_t done, std::uint32_t naks, TimePoint now) {
    m_done = done;
    m_naks = naks;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    if (m_terminal) {
        // Reaching the total forces a draw even inside the interval, so the full bar shows.
        if (!m_drawn || now - m_lastDraw >= kRedrawInterval || done >= m_total) {
            m_lastDraw = now;
            Draw(seconds);
        }
        return;
    }
    // One line each time another tenth of the image is through.
    const int percent = Percent(done, m_total);
    // m_nextTenth starts at 1, so the first line comes at 10 percent; a jump from 5 to 37 prints
    // one line and moves the next mark to 40.
    if (percent >= m_nextTenth * 10) {
        m_nextTenth = percent / 10 + 1;
        m_out << LineText(done, m_total, naks, seconds) << '\n';
        m_out.flush();
    }
}

void TransferProgress::Draw(double seconds) {
    const std::string bar = BarText(m_done, m_total, m_naks, seconds);
    m_out << '\r' << bar;
    // Blanks over what a longer bar left behind.
    if (bar.size() < m_lastWidth) {
        m_out << std::string(m_lastWidth - bar.size(), ' ');
    }
    // m_lastWidth only grows: it is the widest bar drawn so far.
    m_lastWidth = std::max(m_lastWidth, bar.size());
    m_out.flush();
    m_drawn = true;
}

void TransferProgress::Finish(TimePoint now) {
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    if (m_terminal) {
        Draw(seconds);
        m_out << '\n';
    }
    // The summary reports m_total, not the last acknowledged count.
    m_out << SummaryText(m_total, seconds) << '\n';
    m_out.flush();
}

void TransferProgress::Abandon() {
    if (m_terminal && m_drawn) {
        m_out << '\n';
        m_out.flush();
    }
}

} // namespace zelmor::cli
