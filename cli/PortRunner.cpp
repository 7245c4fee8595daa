#include "cli/PortRunner.h"

#include "cli/ConnectionOptions.h"
#include "cli/FileArguments.h"
#include "cli/LaneOutput.h"
#include "cli/PortSummary.h"
#include "cli/ReportQueue.h"
#include "platform/files/AtomicWriter.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace zelmor::cli {
namespace {

// Rows are redrawn this often while ports run.
constexpr std::chrono::milliseconds kRedrawInterval{100};
// Posted to the command's own queue when a port's work has returned, so that the waiting
// thread wakes; no link reports there while ports run.
constexpr unsigned kPortEnded = 0x7A00;

double SecondsSince(const link::Clock& clock, std::chrono::nanoseconds start) {
    return std::chrono::duration<double>(clock.Now() - start).count();
}

// One port while the ports run.
struct Lane {
    std::string port;
    std::string device;
    PrinterOptions options;
    PortPlace place;
    ReportQueue queue;
    PortJournal journal;
    std::unique_ptr<LaneOutput> outBuffer;
    std::unique_ptr<LaneOutput> errBuffer;
    std::unique_ptr<std::ostream> out;
    std::unique_ptr<std::ostream> err;
    std::chrono::nanoseconds start{}; // on the command's clock
    int status = kExitFailed;         // written by the lane's thread, read after it is joined
    std::thread thread;
};

PortResult ResultOf(const Lane& lane, bool running, const link::Clock& clock) {
    PortResult result{lane.port, lane.device, lane.journal.Snapshot(), 0, kExitFailed};
    result.seconds =
        result.figures.ended ? result.figures.seconds : SecondsSince(clock, lane.start);
    if (!running) {
        result.status = lane.status;
    } else if (result.figures.ended) {
        result.status = result.figures.cause == EndCause::Done ? kExitOk : kExitFailed;
    }
    return result;
}

// The rows of a terminal, redrawn in place: the cursor goes back up over the rows drawn before.
class Board {
public:
    Board(std::ostream& out, std::size_t columns, const link::Clock& clock)
        : m_out(out), m_columns(columns), m_clock(clock) {}

    void Draw(const std::vector<std::unique_ptr<Lane>>& lanes, std::mutex& outLock) {
        std::size_t portWidth = 0;
        std::size_t deviceWidth = 0;
        for (const auto& lane : lanes) {
            portWidth = std::max(portWidth, Printable(lane->port).size());
            deviceWidth = std::max(deviceWidth, Printable(lane->device).size());
        }
        std::string text;
        if (m_drawn) {
            text += "\x1b[" + std::to_string(lanes.size()) + "A";
        }
        for (const auto& lane : lanes) {
            // One column short of the width: some terminals wrap at the last one.
            const std::size_t width = m_columns > 1 ? m_columns - 1 : 0;
            text += "\r" +
                    FitColumns(ProgressRow(ResultOf(*lane, true, m_clock), portWidth, deviceWidth),
                               width) +
                    "\x1b[K\n";
        }
        std::lock_guard lock(outLock);
        m_out << text;
        m_out.flush();
        m_drawn = true;
    }

private:
    std::ostream& m_out;
    const std::size_t m_columns;
    const link::Clock& m_clock;
    bool m_drawn = false;
};

int Combined(int status, int portStatus) {
    if (portStatus == kExitOk) {
        return status;
    }
    // A usage error of one port (none today) is still that port's failure, not the command's.
    return std::max(status, portStatus == kExitUsage ? static_cast<int>(kExitFailed) : portStatus);
}

// The report replaces its file whole, like every output: never half a report, never into a
// device or FIFO, never over an input of the command.
int FinishReport(const CommandContext& context, const PortRunOptions& run,
                 const std::vector<PortResult>& results, int status,
                 const std::vector<std::string>& inputs) {
    if (run.reportPath.empty()) {
        return status;
    }
    const FileFailure failure = WriteFileAtomically(run.reportPath, ReportJson(results), inputs);
    if (!failure) {
        return status;
    }
    *context.err << "zelmor: " << context.texts->cannotWrite << ": " << Printable(failure.Text())
                 << '\n';
    context.err->flush();
    return std::max(status, static_cast<int>(kExitFailed));
}

// Data that never reached standard output (a full disk, a closed pipe) fails every port that
// had succeeded, in the report too, as it fails the command.
int NoteFailedOutput(const CommandContext& context, std::vector<PortResult>& results, int status) {
    context.out->flush();
    if (*context.out) {
        return status;
    }
    const std::string message = std::string(context.texts->cannotWrite) + ": standard output";
    for (PortResult& result : results) {
        if (result.status == kExitOk) {
            result.status = kExitFailed;
            result.figures.message = message;
            result.figures.cause = EndCause::File;
        }
    }
    return std::max(status, static_cast<int>(kExitFailed));
}

// A port's work that a signal ended ends as the whole command would: 128 + the signal.
int StatusAfter(int status, const ReportQueue& queue) {
    const int signal = queue.InterruptSignal();
    return signal != 0 && status != kExitOk ? kExitSignal + signal : status;
}

// One port: the command as alone, on this thread and its queue, only noted for the report.
int RunAlone(const CommandContext& context, std::unique_ptr<Lane> lane, const PortRunOptions& run,
             const PortWork& work) {
    CommandContext own = context;
    own.journal = &lane->journal;
    lane->start = context.clock->Now();
    lane->status = StatusAfter(work(own, lane->options, lane->place), *context.reports);
    lane->journal.End(lane->status == kExitOk, SecondsSince(*context.clock, lane->start));
    std::vector<PortResult> results{ResultOf(*lane, false, *context.clock)};
    const int status = NoteFailedOutput(context, results, lane->status);
    return FinishReport(context, run, results, status, lane->options.inputFiles);
}

// What the lanes share to tell the waiting thread that they have ended.
struct Ends {
    std::mutex lock;
    std::condition_variable changed;
    std::size_t count = 0; // guarded by lock
};

// The body of a port's thread. Nothing may leave it by an exception (that would end the
// program), and its end is counted whatever happened, or the runner would wait for it forever.
void RunLane(Lane& lane, const CommandContext& context, const PortWork& work, Ends& ends) {
    CommandContext own = context;
    own.reports = &lane.queue;
    own.out = lane.out.get();
    own.err = lane.err.get();
    own.journal = &lane.journal;
    try {
        try {
            lane.status = work(own, lane.options, lane.place);
        } catch (const std::exception& error) {
            lane.status = own.Fail(error.what());
        }
        lane.status = StatusAfter(lane.status, lane.queue);
        lane.out->flush();
        lane.err->flush();
    } catch (...) {
        lane.status = std::max(lane.status, static_cast<int>(kExitFailed));
    }
    lane.journal.End(lane.status == kExitOk, SecondsSince(*context.clock, lane.start));
    {
        std::lock_guard lock(ends.lock);
        ++ends.count;
    }
    ends.changed.notify_all();
    try {
        context.reports->Post(kPortEnded, 0, 0);
    } catch (...) {
        // The runner's wait ends at its next redraw instead.
    }
}

// Owns the ports' threads. However the runner leaves (a return, a thread that could not be
// had, a failed allocation), every port is stopped and its thread joined first: a thread still
// joinable at its end would end the program, and one still running would write into outputs
// that are gone.
class LaneThreads {
public:
    explicit LaneThreads(const std::vector<std::unique_ptr<Lane>>& lanes) : m_lanes(lanes) {}
    ~LaneThreads() {
        for (const auto& lane : m_lanes) {
            if (lane->thread.joinable()) {
                lane->queue.Interrupt();
            }
        }
        JoinAll();
    }
    LaneThreads(const LaneThreads&) = delete;
    LaneThreads& operator=(const LaneThreads&) = delete;

    void Start(Lane& lane, const CommandContext& context, const PortWork& work, Ends& ends) {
        lane.thread =
            std::thread([&lane, &context, &work, &ends] { RunLane(lane, context, work, ends); });
    }

    void JoinAll() {
        for (const auto& lane : m_lanes) {
            if (lane->thread.joinable()) {
                lane->thread.join();
            }
        }
    }

private:
    const std::vector<std::unique_ptr<Lane>>& m_lanes;
};

// Several ports, each on a thread of its own; `context` holds the settings file's one read.
int RunTogether(const CommandContext& context, const PrinterOptions& options,
                const PortRunOptions& run, const PortWork& work,
                std::vector<std::unique_ptr<Lane>>& lanes) {
    std::mutex outLock;
    const LaneOutput::Mode messages =
        run.terminal ? LaneOutput::Mode::Held : LaneOutput::Mode::Prefixed;
    for (auto& lane : lanes) {
        const std::string prefix = Printable(lane->port) + ": ";
        lane->outBuffer = std::make_unique<LaneOutput>(
            *context.out, outLock, prefix, run.listing ? LaneOutput::Mode::Held : messages);
        lane->errBuffer = std::make_unique<LaneOutput>(*context.err, outLock, prefix, messages);
        lane->out = std::make_unique<std::ostream>(lane->outBuffer.get());
        lane->err = std::make_unique<std::ostream>(lane->errBuffer.get());
    }

    const link::Clock& clock = *context.clock;
    Ends ends;
    // Last, so that its end (which joins the threads) comes before the end of what they use.
    LaneThreads threads(lanes);
    // Every port's time counts from one moment, before the first of them runs.
    const std::chrono::nanoseconds start = clock.Now();
    for (auto& lane : lanes) {
        lane->start = start;
    }
    for (auto& lane : lanes) {
        threads.Start(*lane, context, work, ends);
        if (run.pause) {
            run.pause("started");
        }
    }

    Board board(*context.out, run.columns, clock);
    bool interrupted = false;
    for (;;) {
        if (run.terminal) {
            board.Draw(lanes, outLock);
        }
        // A real wait, whatever clock the command's times come from.
        const auto deadline = std::chrono::steady_clock::now() + kRedrawInterval;
        if (interrupted) {
            // The queue answers at once from now on; the ports' own ends wake this wait.
            std::unique_lock lock(ends.lock);
            if (ends.changed.wait_until(lock, deadline,
                                        [&] { return ends.count == lanes.size(); })) {
                break;
            }
            continue;
        }
        {
            std::lock_guard lock(ends.lock);
            if (ends.count == lanes.size()) {
                break;
            }
        }
        const std::optional<LinkReport> report = context.reports->WaitNext(deadline);
        if (report && report->kind == LinkReport::Kind::Interrupted) {
            interrupted = true;
            for (auto& lane : lanes) {
                lane->queue.Interrupt(context.reports->InterruptSignal());
            }
        }
    }
    threads.JoinAll();
    if (run.terminal) {
        board.Draw(lanes, outLock);
    }

    std::vector<PortResult> results;
    int status = kExitOk;
    for (auto& lane : lanes) {
        lane->outBuffer->Close();
        lane->errBuffer->Close();
        results.push_back(ResultOf(*lane, false, clock));
        status = Combined(status, lane->status);
    }
    // What was held back while the rows were drawn, port by port.
    for (auto& lane : lanes) {
        if (run.listing) {
            *context.out << "# " << Printable(lane->port) << " (" << Printable(lane->device)
                         << ")\n";
            for (const std::string& line : lane->outBuffer->Lines()) {
                *context.out << line << '\n';
            }
        } else {
            for (const std::string& line : lane->outBuffer->Lines()) {
                *context.out << LaneOutput::WithPrefix(line, Printable(lane->port) + ": ") << '\n';
            }
        }
        for (const std::string& line : lane->errBuffer->Lines()) {
            *context.err << LaneOutput::WithPrefix(line, Printable(lane->port) + ": ") << '\n';
        }
    }
    status = NoteFailedOutput(context, results, status);
    context.err->flush();
    std::ostream& tableOut = run.listing ? *context.err : *context.out;
    tableOut << SummaryTable(results);
    tableOut.flush();
    return FinishReport(context, run, results, status, options.inputFiles);
}

} // namespace

std::string PortFileTag(const std::string& port) {
    std::string tag = port;
    if (tag.starts_with("/dev/")) {
        tag.erase(0, 5);
    }
    while (tag.starts_with("/")) {
        tag.erase(0, 1);
    }
    std::replace(tag.begin(), tag.end(), '/', '_');
    return tag;
}

std::vector<std::string> PortFileTags(const std::vector<std::string>& ports,
                                      const profile::ProfileFile& settings) {
    std::vector<std::string> tags;
    for (const std::string& port : ports.empty() ? std::vector<std::string>{""} : ports) {
        ConnectionOptions options;
        options.port = port;
        if (const std::optional<Connection> connection = ResolveConnection(options, settings)) {
            tags.push_back(PortFileTag(connection->shownName));
        }
    }
    return tags;
}

int RunOnPorts(const CommandContext& given, const PrinterOptions& options,
               const PortRunOptions& run, const PortWork& work) {
    // One read for every port: the checks below and the devices the ports open agree.
    CommandContext context = given;
    context.settings = given.SettingsFile();

    std::vector<std::string> ports = run.ports;
    if (ports.empty()) {
        ports.emplace_back(); // the settings file's port
    }
    const bool together = ports.size() > 1;

    std::vector<std::unique_ptr<Lane>> lanes;
    std::set<std::string> devices;
    std::set<std::string> tags;
    std::size_t parallel = 0;
    for (const std::string& port : ports) {
        auto lane = std::make_unique<Lane>();
        lane->options = options;
        lane->options.connection.port = port;
        std::string problem;
        const std::optional<Connection> connection =
            ResolveConnection(lane->options.connection, *context.settings, &problem);
        if (!connection) {
            return context.Usage(problem.empty() ? std::string(context.texts->noPort) : problem);
        }
        lane->port = connection->shownName;
        lane->device = connection->devicePath;
        lane->place = PortPlace{PortFileTag(lane->port), together};
        // Each port's trace is its own file, made by the port's work on its own thread.
        lane->options.traceFile = PortFilePath(options.traceFile, lane->place.tag);
        // Two links on one device would take each other's answers.
        std::error_code error;
        const std::filesystem::path canonical =
            std::filesystem::weakly_canonical(lane->device, error);
        const std::string key = error || lane->device.empty() ? lane->port : canonical.string();
        // Two devices whose tags are alike (x_y, x/y) clash only where their files would.
        const bool portFiles = run.portFiles || HasPortField(options.traceFile);
        if (!devices.insert(key).second || (portFiles && !tags.insert(lane->place.tag).second)) {
            return context.Usage("a port is given twice: " + lane->port);
        }
        // The parallel ports share one library in the process, whose start and end take every
        // port it drives: two links on it would take each other's port away.
        if (IsParallelPortName(connection->settings.portName) && ++parallel > 1) {
            return context.Usage("one parallel port at a time: " + lane->port);
        }
        lanes.push_back(std::move(lane));
    }
    if (!together) {
        return RunAlone(context, std::move(lanes.front()), run, work);
    }
    try {
        return RunTogether(context, options, run, work, lanes);
    } catch (const std::exception& error) {
        // Every port's thread has been stopped and joined on the way out.
        return context.Fail(error.what());
    }
}

} // namespace zelmor::cli
