/*
 * Every change and every Snapshot take m_lock, so the drawing thread always copies whole figures.
 * The test pause hooks run inside that lock, at the points the header names.
 */
#include "cli/PortJournal.h"

namespace zelmor::cli {

// A value outside the enum is named "failed".
std::string_view EndCauseName(EndCause cause) {
    switch (cause) {
    case EndCause::Done:
        return "done";
    case EndCause::OpenFailed:
        return "open-failed";
    case EndCause::Silent:
        return "silent";
    case EndCause::Refused:
        return "refused";
    case EndCause::Cancelled:
        return "cancelled";
    case EndCause::LineFailed:
        return "line-failed";
    case EndCause::Interrupted:
        return "interrupted";
    case EndCause::File:
        return "file";
    case EndCause::Failed:
        return "failed";
    }
    return "failed";
}

void PortJournal::Start(std::uint64_t total) {
    std::lock_guard lock(m_lock);
    m_figures.started = true;
    if (m_pause) {
        m_pause("start");
    }
    m_figures.total = total;
    // done is reset, so a second Start counts from zero again.
    m_figures.done = 0;
}

void PortJournal::Progress(std::uint64_t done) {
    std::lock_guard lock(m_lock);
    m_figures.done = done;
    if (m_pause) {
        m_pause("progress");
    }
}

void PortJournal::AddNak() {
    std::lock_guard lock(m_lock);
    ++m_figures.naks;
}

void PortJournal::AddBytes(std::uint64_t bytes) {
    std::lock_guard lock(m_lock);
    // Adds to done, whereas Progress sets it outright.
    m_figures.done += bytes;
}

void PortJournal::NoteCause(EndCause cause) {
    std::lock_guard lock(m_lock);
    // A separate flag is needed because Done, the field's default, can also be noted as a cause.
    if (!m_causeNoted) {
        m_causeNoted = true;
        m_figures.cause = cause;
    }
}

void PortJournal::NoteMessage(std::string_view message) {
    std::lock_guard lock(m_lock);
    m_figures.message = std::string(message);
}

void PortJournal::End(bool ok, double seconds) {
    std::lock_guard lock(m_lock);
    m_figures.ended = true;
    if (m_pause) {
        m_pause("end");
    }
    m_figures.seconds = seconds;
    // Success overrides any noted cause. A failure keeps the noted cause: Silent stays Silent.
    // Without a noted cause, or with Done noted, a failure becomes Failed.
    if (ok) {
        m_figures.cause = EndCause::Done;
    } else if (!m_causeNoted || m_figures.cause == EndCause::Done) {
        m_figures.cause = EndCause::Failed;
    }
}

PortJournal::Figures PortJournal::Snapshot() const {
    std::lock_guard lock(m_lock);
    return m_figures;
}

} // namespace zelmor::cli
