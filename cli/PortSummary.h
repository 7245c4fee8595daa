#pragma once

#include "cli/PortJournal.h"

#include <string>
#include <vector>

namespace zelmor::cli {

// How one port's work stands or ended, as the progress rows, the summary table and the report
// show it.
struct PortResult {
    std::string port;   // as the user named it
    std::string device; // the device it maps to
    PortJournal::Figures figures;
    double seconds = 0; // since its work started
    int status = 0;     // the exit status the command would have had alone
};

// A port's progress row: port, device, then the load's bar, or the end once it has come.
[[nodiscard]] std::string ProgressRow(const PortResult& result, std::size_t portWidth,
                                      std::size_t deviceWidth);

// `row` cut to `columns` characters (0: as it is), so that a terminal never wraps a row that is
// redrawn in place.
[[nodiscard]] std::string FitColumns(const std::string& row, std::size_t columns);

// The table after the run: port, device, result, message, bytes, seconds; one line each.
[[nodiscard]] std::string SummaryTable(const std::vector<PortResult>& results);

// The same as JSON for scripts: an array with one object per port (port, device, ok, message,
// exit_cause, exit_status, bytes, seconds, naks).
[[nodiscard]] std::string ReportJson(const std::vector<PortResult>& results);

} // namespace zelmor::cli
