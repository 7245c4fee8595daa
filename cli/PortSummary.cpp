/*
 * Turns PortResult values into the three views of a run on several ports: a progress row per port
 * that is redrawn in place, a column-aligned summary table and a JSON report. Widths are counted
 * in UTF-8 code points by skipping continuation bytes, so FitColumns cuts and the table pads on
 * the same count. Port, device and message pass through Printable before they are shown in rows
 * and the table, while the JSON report quotes the raw strings with JsonString.
 */
#include "cli/PortSummary.h"

#include "cli/CliTexts.h"
#include "cli/TransferProgress.h"

#include <algorithm>
#include <cstdio>

namespace zelmor::cli {
namespace {

// Pads by code points, so that a Japanese message keeps the columns after it in line on most
// terminals as well as it can without a width table.
std::size_t Columns(const std::string& text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so each code point
    // counts once: "ポート" is 9 bytes but 3 columns.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string Padded(const std::string& text, std::size_t width) {
    const std::size_t columns = Columns(text);
    // Text already as wide as `width` or wider comes back unchanged and is never cut, so one long
    // value pushes the columns after it to the right.
    return columns >= width ? text : text + std::string(width - columns, ' ');
}

std::string Seconds(double seconds) {
    char text[32];
    // Two decimals: 12.3456 seconds becomes "12.35".
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

std::string Result(const PortResult& result) {
    return result.status == 0 ? "ok" : "failed";
}

void AppendJsonString(std::string& json, const std::string& text) {
    json += JsonString(text);
}

} // namespace

std::string ProgressRow(const PortResult& result, std::size_t portWidth, std::size_t deviceWidth) {
    const PortJournal::Figures& f = result.figures;
    std::string row = Padded(Printable(result.port), portWidth) + "  " +
                      Padded(Printable(result.device), deviceWidth) + "  ";
    // The end takes precedence over progress: once a port has ended, its row shows ok or failed
    // with the message instead of the bar.
    if (f.ended) {
        return row + Result(result) + ": " + Printable(f.message);
    }
    if (f.started) {
        return row + TransferProgress::BarText(f.done, f.total, f.naks, result.seconds);
    }
    // Before the load has started, only the byte count is shown, with no bar.
    return row + std::to_string(f.done) + " bytes";
}

std::string FitColumns(const std::string& row, std::size_t columns) {
    if (columns == 0) {
        return row;
    }
    std::size_t seen = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        // `seen++ == columns` is true at the first byte of code point number columns+1, so the cut
        // falls just before it. Continuation bytes never reach the comparison, so a multi-byte
        // character is never split. With columns 3 on "abcd", `seen` reaches 3 at i=3 and "abc" is
        // returned.
        if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80 && seen++ == columns) {
            return row.substr(0, i);
        }
    }
    return row;
}

std::string SummaryTable(const std::vector<PortResult>& results) {
    const std::string headings[] = {"PORT", "DEVICE", "RESULT", "MESSAGE", "BYTES", "SECONDS"};
    std::vector<std::vector<std::string>> rows;
    rows.push_back(std::vector<std::string>(std::begin(headings), std::end(headings)));
    for (const PortResult& result : results) {
        rows.push_back({Printable(result.port), Printable(result.device), Result(result),
                        Printable(result.figures.message), std::to_string(result.figures.done),
                        Seconds(result.seconds)});
    }
    // Each width is the widest cell of its column, heading included, counted in code points.
    std::vector<std::size_t> widths(std::size(headings), 0);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], Columns(row[i]));
        }
    }
    std::string table;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            // BYTES and SECONDS, the last two columns, are padded on the left so their digits line
            // up; the other columns are padded on the right.
            const bool number = i >= 4;
            if (i > 0) {
                line += "  ";
            }
            if (number) {
                // widths[i] is at least Columns(row[i]) because it was taken as their maximum, so
                // this subtraction cannot wrap.
                line += std::string(widths[i] - Columns(row[i]), ' ') + row[i];
            } else {
                line += Padded(row[i], widths[i]);
            }
        }
        table += line + '\n';
    }
    return table;
}

std::string ReportJson(const std::vector<PortResult>& results) {
    std::string json = "[\n";
    for (std::size_t i = 0; i < results.size(); ++i) {
        const PortResult& r = results[i];
        json += "  {\"port\": ";
        AppendJsonString(json, r.port);
        json += ", \"device\": ";
        AppendJsonString(json, r.device);
        // "ok" follows the exit status alone, as the table's RESULT column does.
        json += r.status == 0 ? ", \"ok\": true" : ", \"ok\": false";
        json += ", \"message\": ";
        AppendJsonString(json, r.figures.message);
        json += ", \"exit_cause\": ";
        AppendJsonString(json, std::string(EndCauseName(r.figures.cause)));
        json += ", \"exit_status\": " + std::to_string(r.status);
        json += ", \"bytes\": " + std::to_string(r.figures.done);
        json += ", \"seconds\": " + Seconds(r.seconds);
        json += ", \"naks\": " + std::to_string(r.figures.naks) + "}";
        // A comma follows every object except the last, so the array stays valid JSON; an empty
        // results vector gives "[\n]\n".
        json += i + 1 < results.size() ? ",\n" : "\n";
    }
    return json + "]\n";
}

} // namespace zelmor::cli
