/*
 * Drives the three printer operations over a SettingsPort, keeping the running operation's state
 * in members until End resets it. Send and Write queue length-prefixed lines through QueueLine and
 * then wait for OnSendReport. FinishSending ends them only once a report has arrived after the
 * last queued line and the port has stopped sending; after a clean Send it marks each queued value
 * delivered in the model. Receive asks the port to start, then OnLine parses each incoming line
 * into the model until the end line, or OnReceiveFailed stops it. Each step returns an
 * ExchangeResult for the caller to show.
 */
#include "customize/SettingsExchange.h"

#include "customize/SettingsLineParser.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zelmor {

// Masking to 16 bits makes a negative value print in its unsigned form: setting 15 with -1 becomes
// "015,65535\r\n", so the digits are never signed and never more than five.
std::string FormatSettingsLine(int number, std::int32_t wireValue) {
    char text[32];
    const int length =
        std::snprintf(text, sizeof text, "%03d,%05d\r\n", number,
                      static_cast<int>(static_cast<std::uint32_t>(wireValue) & 0xFFFFu));
    return std::string(text, static_cast<std::size_t>(length));
}

QueueOutcome CSettingsExchange::QueueLine(SettingsPort& port, std::string_view line,
                                          const SendQuestion& askContinue) {
    // The port takes one count byte followed by the line's bytes: the 11-character commit line
    // goes out as 12 bytes, starting with 11.
    std::vector<std::uint8_t> frame;
    frame.reserve(line.size() + 1);
    frame.push_back(static_cast<std::uint8_t>(line.size()));
    frame.insert(frame.end(), line.begin(), line.end());
    for (int attempt = 0; attempt < kQueueAttempts; ++attempt) {
        // Only a return of 0 counts as accepted; any other code is a refusal, and the next attempt
        // follows at once with no wait.
        if (port.QueueFrame(frame.data(), frame.size()) == 0) {
            return QueueOutcome::Queued;
        }
    }
    // With no question given, the line is abandoned after the last refusal rather than retried
    // forever.
    return askContinue && askContinue(line) ? QueueOutcome::Retry : QueueOutcome::Abandon;
}

ExchangeResult CSettingsExchange::Send(SettingsPort& port, const SendQuestion& askContinue) {
    if (IsRunning()) {
        return ExchangeResult::Ignored;
    }
    // Cleared first, so a SendNeedsReceive refusal leaves LastSendFailure at None.
    m_sendFailure = SendFailure::None;
    // One bit of a switch byte that the printer never reported would go out with seven guessed
    // ones: the printer must be read first.
    if (!PartlyEditedSettings().empty()) {
        return ExchangeResult::SendNeedsReceive;
    }
    // A value that five digits cannot carry would arrive as another number: refuse the whole
    // Send before anything goes out, so the printer never holds half of an edit.
    for (const int number : kSendOrder) {
        // Checks exactly the settings for which GetSetting yields a wire value; one of them at
        // 70000, for example, refuses the whole Send.
        std::int32_t wire = 0;
        if (m_model.GetSetting(number, wire) &&
            (wire < kLowestSendable || wire > kHighestSendable)) {
            m_sendFailure = SendFailure::NotSendable;
            return ExchangeResult::SendFailed;
        }
    }
    // From here the operation counts as running, so any other Send, Write or Receive returns
    // Ignored until End.
    m_operation = Operation::Send;
    m_failed = false;
    m_linesQueued = 0;
    m_reportAfterLastLine = false;
    // While the walk runs, a report that arrives during an operator question only returns Pending
    // instead of ending the Send early.
    m_walking = true;
    m_queuedValues.clear();
    for (const int number : kSendOrder) {
        std::int32_t wire = 0;
        if (!m_model.GetSetting(number, wire)) {
            continue;
        }
        const std::string line = FormatSettingsLine(number, wire);
        QueueOutcome outcome = QueueOutcome::Retry;
        // Each Retry starts a fresh batch of kQueueAttempts attempts with the same line.
        while (outcome == QueueOutcome::Retry) {
            outcome = QueueLine(port, line, askContinue);
        }
        if (outcome == QueueOutcome::Abandon) {
            // Lines already queued stay on the link and still owe their report; their settings
            // stay marked sent, and m_failed keeps them from being marked delivered.
            m_failed = true;
            m_sendFailure = SendFailure::Abandoned;
            break;
        }
        ++m_linesQueued;
        // Cleared after every queued line, so only a report that arrives later can end the Send; a
        // report taken during an operator question covered only earlier lines.
        m_reportAfterLastLine = false;
        m_model.MarkSent(number);
        if (const SettingValue* record = m_model.Find(number)) {
            // The value is captured when it is queued, and this captured value is what
            // FinishSending later marks delivered.
            m_queuedValues.emplace_back(number, record->value);
        }
    }
    m_walking = false;
    // No line is on the link, so no report will come: the operation ends here, as a failure if the
    // first line was abandoned.
    if (m_linesQueued == 0) {
        return End(m_failed ? ExchangeResult::SendFailed : ExchangeResult::NothingChanged);
    }
    return FinishSending(port);
}

// Queues the commit line alone; m_queuedValues is not filled, and FinishSending marks nothing
// delivered for a Write.
ExchangeResult CSettingsExchange::Write(SettingsPort& port, const SendQuestion& askContinue) {
    if (IsRunning()) {
        return ExchangeResult::Ignored;
    }
    m_operation = Operation::Write;
    m_failed = false;
    m_sendFailure = SendFailure::None;
    m_linesQueued = 0;
    m_reportAfterLastLine = false;
    m_walking = true;
    QueueOutcome outcome = QueueOutcome::Retry;
    while (outcome == QueueOutcome::Retry) {
        outcome = QueueLine(port, kCommitLine, askContinue);
    }
    m_walking = false;
    if (outcome == QueueOutcome::Abandon) {
        // Nothing was queued, so no report is awaited.
        return End(ExchangeResult::WriteAbandoned);
    }
    m_linesQueued = 1;
    return FinishSending(port);
}

ExchangeResult CSettingsExchange::OnSendReport(const SettingsPort& port, bool failed) {
    if (m_operation != Operation::Send && m_operation != Operation::Write) {
        return ExchangeResult::Ignored;
    }
    // A failure sticks for the rest of the operation: a later clean report cannot clear m_failed,
    // and only the first reason is kept, so an Abandoned set during the walk is not overwritten.
    m_failed = m_failed || failed;
    if (failed && m_sendFailure == SendFailure::None) {
        m_sendFailure = SendFailure::LineFailed;
    }
    m_reportAfterLastLine = true;
    if (m_walking) {
        // The link emptied its queue while the walk still had lines to queue (it waited for the
        // operator): the rest goes out in another run, reported on its own.
        return ExchangeResult::Pending;
    }
    return FinishSending(port);
}

ExchangeResult CSettingsExchange::FinishSending(const SettingsPort& port) {
    // Every line queued after the last report still owes a report; while the link sends, the
    // run in progress will report too.
    if (!m_reportAfterLastLine || port.IsSending()) {
        // Example: three lines are queued and the port reports empty after the first while the
        // walk goes on; the next queued line clears the flag again, so only the report after line
        // three, with IsSending false, ends the Send.
        return ExchangeResult::Pending;
    }
    // Delivered marks follow only a Send in which no line failed and none was abandoned; after a
    // failed Send the edits stay unsent.
    if (!m_failed && m_operation == Operation::Send) {
        for (const auto& [number, value] : m_queuedValues) {
            m_model.MarkDelivered(number, value);
        }
    }
    return End(m_failed ? ExchangeResult::SendFailed : ExchangeResult::SendFinished);
}

ExchangeResult CSettingsExchange::Receive(SettingsPort& port, const ReceiveQuestion& askContinue,
                                          bool keepChoices) {
    if (IsRunning()) {
        return ExchangeResult::Ignored;
    }
    m_operation = Operation::Receive;
    // The start is retried once per operator answer, with no batch of attempts, and a missing
    // question abandons after the first refusal.
    while (port.StartReceive() != 0) {
        if (!askContinue || !askContinue()) {
            return End(ExchangeResult::ReceiveAbandoned);
        }
    }
    // Runs only after the port accepted the request, so an abandoned Receive leaves the model's
    // received marks as they were.
    m_model.BeginReceive(keepChoices);
    return ExchangeResult::Pending;
}

ExchangeResult CSettingsExchange::OnLine(SettingsPort& port, std::span<const std::uint8_t> line) {
    if (m_operation != Operation::Receive) {
        return ExchangeResult::Ignored;
    }
    const ParsedSettingsLine parsed = ParseSettingsLine(line);
    // Setting and end lines go to the model; empty and dropped lines are skipped and the reception
    // goes on.
    switch (parsed.kind) {
    case ParsedSettingsLine::Kind::Setting:
        m_model.SetSetting(parsed.number, parsed.value);
        return ExchangeResult::Pending;
    case ParsedSettingsLine::Kind::End:
        m_model.SetSetting(parsed.number, parsed.value); // 999 and 0 are no settings
        // The stop result is not checked: the answer is already complete and the operation ends
        // either way.
        static_cast<void>(port.StopReceive());
        return End(ExchangeResult::ReceiveFinished);
    case ParsedSettingsLine::Kind::Empty:
    case ParsedSettingsLine::Kind::Dropped:
        break;
    }
    return ExchangeResult::Pending;
}

ExchangeResult CSettingsExchange::OnReceiveFailed(SettingsPort& port) {
    if (m_operation != Operation::Receive) {
        return ExchangeResult::Ignored;
    }
    static_cast<void>(port.StopReceive());
    return End(ExchangeResult::ReceiveFailed);
}

// Only settings in kSendOrder are looked at, so an edit of any other setting never makes this
// true.
bool CSettingsExchange::HasUnsentChanges() const {
    for (const int number : kSendOrder) {
        if (const SettingValue* record = m_model.Find(number);
            record != nullptr && record->Unsent()) {
            return true;
        }
    }
    return false;
}

std::vector<int> CSettingsExchange::PartlyEditedSettings() const {
    std::vector<int> numbers;
    for (const int number : kSendOrder) {
        const SettingValue* record = m_model.Find(number);
        if (record != nullptr && record->PartlyEdited() &&
            std::find(numbers.begin(), numbers.end(), number) == numbers.end()) {
            numbers.push_back(number);
        }
    }
    return numbers;
}

// The received count covers the whole model while offeredComplete looks only at kSendOrder, so
// received can be below total while offeredComplete is true.
ReceptionCount CSettingsExchange::CountReceived() const {
    ReceptionCount count;
    count.received = m_model.ReceivedCount();
    count.total = static_cast<int>(kSettingCount);
    count.offeredComplete = std::all_of(kSendOrder.begin(), kSendOrder.end(), [this](int number) {
        const SettingValue* record = m_model.Find(number);
        return record != nullptr && record->received;
    });
    return count;
}

// Leaves m_sendFailure as it is, so LastSendFailure still gives the reason for a Send that has
// just ended through End.
void CSettingsExchange::Reset() {
    m_queuedValues.clear();
    m_operation = Operation::None;
    m_walking = false;
    m_failed = false;
    m_linesQueued = 0;
    m_reportAfterLastLine = false;
}

// Every ending path comes through here, so the result is returned only once IsRunning is false
// again.
ExchangeResult CSettingsExchange::End(ExchangeResult result) {
    Reset();
    return result;
}

} // namespace zelmor
