#pragma once

namespace zelmor::link {

// The points where the owner's thread and the worker hand the link's shared state to each
// other. A hook handed to the link is told when a thread reaches one, so that a test can hold
// that thread there and let the other one run.
enum class HandOff {
    // Owner: a queuing operation has put its frame and is about to publish the state that makes
    // the worker send it.
    FramePut,
    // Worker, Sending: a frame was written and the queue was found empty; the swap to Idle is
    // next.
    QueueFoundEmpty,
    // Worker, ReceiveLines: a complete line is about to be registered for Stop to cancel.
    LineRegistering,
    // Worker, ReceiveLines: the line is registered and the stop request was looked at; the
    // wait for the owner is next.
    LineRegistered,
    // Owner, AnswerNextReply: the answer is stored; publishing it to the listening worker is
    // next.
    AnswerStored,
    // Worker, FirmwareListen or FirmwareAnswerReady: a reply byte was read; deciding whether an
    // answer goes out is next.
    ReplyRead,
};

// Told of every hand-off point that a thread of the link reaches. It runs on that thread and may
// block it; it must not call the link.
class HandOffHook {
public:
    virtual ~HandOffHook() = default;
    virtual void Reached(HandOff point) = 0;
};

} // namespace zelmor::link
