#pragma once

#include "customize/SettingsModel.h"
#include "customize/SettingsPort.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelmor {

// The settings Send visits, in order: the settings the page offers. The paper width (15)
// stands twice, so a changed paper width goes out twice, as the printer has always received it.
inline constexpr std::array<int, 38> kSendOrder = {
    280, 281, 282, 283, 284, 285, 286, 287, 270, 271, 272, 273, 274, 275, 276, 277, 1,  2,  3,
    4,   6,   7,   8,   9,   10,  15,  16,  17,  18,  19,  20,  21,  33,  15,  36,  37, 38, 39,
};

// The line that makes the printer store its settings in its memory.
inline constexpr std::string_view kCommitLine = "999,00000\r\n";

// Five digits carry -32768 to 65535 (a negative value as its low 16 bits); nothing else can be
// sent without arriving as a different number.
inline constexpr std::int32_t kLowestSendable = -32768;
inline constexpr std::int32_t kHighestSendable = 65535;

// "%03d,%05d\r\n" with the low 16 bits of the wire value.
[[nodiscard]] std::string FormatSettingsLine(int number, std::int32_t wireValue);

enum class QueueOutcome {
    Queued = 0,  // the line is in the link's send queue
    Retry = 1,   // the link stayed busy and the operator chose to go on
    Abandon = 2, // the link stayed busy and the operator chose to stop
};

// How an exchange step left the operation, and so what the window shows.
enum class ExchangeResult {
    Pending,          // the operation goes on: the controls stay disabled
    Ignored,          // a report that belongs to no running operation: nothing to do
    NothingChanged,   // Send found nothing to send (the no-change text)
    SendFinished,     // every queued line went out (the send-finished text)
    SendFailed,       // a line failed, was abandoned or could not be sent (the send-error text)
    SendNeedsReceive, // a part of a value the printer has not reported was edited: nothing sent
    WriteAbandoned,   // Memory Write gave up on a busy link: controls back without a message
    ReceiveFinished,  // the printer's answer is complete (the receive-finished text)
    ReceiveFailed,    // the answer stopped short (the receive-error text); what arrived is kept
    ReceiveAbandoned, // the operator gave up on a busy link: controls back without a message
};

// Why the last Send failed, for the message that ends it.
enum class SendFailure {
    None,
    NotSendable, // a changed value cannot travel in five digits: nothing was sent
    Abandoned,   // the link stayed busy and the operator gave up
    LineFailed,  // the link failed to write a line
};

// What the latest reception brought, counted over the whole model.
struct ReceptionCount {
    int received = 0; // settings the printer reported
    int total = 0;    // settings there are
    // Every setting the page offers arrived; otherwise the page shows the others as not
    // received and the user is told how many arrived.
    bool offeredComplete = false;
};

// The exchange of settings with the printer: Send, Memory Write and Receive, one operation at a
// time. The window (or a command-line tool) starts an operation, feeds the link's reports in and
// shows the result each step returns; nothing here knows a window.
class CSettingsExchange {
public:
    // The busy question before a line is given up: true to go on trying.
    using SendQuestion = std::function<bool(std::string_view line)>;
    using ReceiveQuestion = std::function<bool()>;

    // Attempts made in one go before the operator is asked.
    static constexpr int kQueueAttempts = 11;

    explicit CSettingsExchange(CSettingsModel& model) : m_model(model) {}

    // Puts one line on the link: Queued as soon as an attempt is accepted; after
    // kQueueAttempts refusals in a row, Retry or Abandon as the operator answers.
    [[nodiscard]] QueueOutcome QueueLine(SettingsPort& port, std::string_view line,
                                         const SendQuestion& askContinue);

    // Send: every changed setting of kSendOrder as one line. Returns at once with
    // NothingChanged, SendNeedsReceive when a part of a value that the printer has not reported
    // was edited (nothing is queued: the other parts would overwrite the printer's), or
    // SendFailed when a changed value cannot travel in five digits (nothing
    // is queued then) or the operator abandoned before the first line was queued; otherwise
    // Pending until the link's reports come in through OnSendReport.
    [[nodiscard]] ExchangeResult Send(SettingsPort& port, const SendQuestion& askContinue);

    // Memory Write: the commit line, whatever the model holds. Pending, or WriteAbandoned.
    [[nodiscard]] ExchangeResult Write(SettingsPort& port, const SendQuestion& askContinue);

    // The link's report that its send queue ran empty (`failed` false) or that a write failed.
    // A Send ends once: when its walk is over and the link sends no more, and as a failure when
    // any line failed or was abandoned. Pending while lines are still going out.
    [[nodiscard]] ExchangeResult OnSendReport(const SettingsPort& port, bool failed);

    // Receive: asks the link for the printer's settings, asking the operator again and again
    // while the link is busy. Pending, or ReceiveAbandoned. Once the request is out, every
    // setting counts as not received until the printer reports it; with `keepChoices` the values
    // the user chose stay the edited ones (the printer's become their exchanged values).
    [[nodiscard]] ExchangeResult Receive(SettingsPort& port, const ReceiveQuestion& askContinue,
                                         bool keepChoices = false);

    // One received line: stores it and returns Pending, or ends the reception with
    // ReceiveFinished (the link is told to stop delivering).
    [[nodiscard]] ExchangeResult OnLine(SettingsPort& port, std::span<const std::uint8_t> line);

    // The link gave up receiving; the settings already stored stay.
    [[nodiscard]] ExchangeResult OnReceiveFailed(SettingsPort& port);

    // Forgets the running operation: its link is gone.
    void Reset();

    [[nodiscard]] bool IsRunning() const { return m_operation != Operation::None; }
    [[nodiscard]] SendFailure LastSendFailure() const { return m_sendFailure; }

    // A setting that Send visits holds an edit that no finished Send has carried to the printer
    // (a failed Send leaves its edits unsent: what arrived is not known).
    [[nodiscard]] bool HasUnsentChanges() const;

    // The settings Send visits whose value is not known and has an edited part, in Send's
    // order, each once: Send refuses while there is one.
    [[nodiscard]] std::vector<int> PartlyEditedSettings() const;

    // What the printer reported since the last reception started.
    [[nodiscard]] ReceptionCount CountReceived() const;

private:
    enum class Operation { None, Send, Write, Receive };

    // Ends a Send or Memory Write once its walk is over and the link sends no more.
    [[nodiscard]] ExchangeResult FinishSending(const SettingsPort& port);
    [[nodiscard]] ExchangeResult End(ExchangeResult result);

    CSettingsModel& m_model;
    Operation m_operation = Operation::None;
    bool m_walking = false;
    bool m_failed = false;
    SendFailure m_sendFailure = SendFailure::None;
    int m_linesQueued = 0;
    // A report of the link came in after the last line was queued.
    bool m_reportAfterLastLine = false;
    // The settings and edited values the running Send queued, delivered once it finishes.
    std::vector<std::pair<int, std::int32_t>> m_queuedValues;
};

} // namespace zelmor
