#pragma once

#include "link/LineDelivery.h"

#include <cstdint>
#include <memory>

namespace zelmor::link {

// What a link needs from the window that owns it. Both calls come from the link's worker
// thread; neither may wait for the owner's thread.
//
// A windowed owner adapts them to its event loop:
// - Post: queue an event carrying (message, wParam, lParam) to the window and return.
// - DeliverLine (WM_SETTINGS_LINE): queue an event carrying the shared `delivery`; when the
//   window thread has handled the line (it may call StopReceive on the link then), it calls
//   delivery->Complete(). The worker waits for that, or for Stop, before it touches the line
//   buffer again. If the link was stopped and deleted before the event is handled, the handler
//   must not touch the link (it may still read delivery->Line() and call Complete()).
// An owner without an event loop may handle the line inside DeliverLine and complete it there.
class LinkOwner {
public:
    virtual ~LinkOwner() = default;

    // A report from the worker (see LinkMessages.h). Returns at once.
    virtual void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;

    // A received settings line, the synchronous WM_SETTINGS_LINE. Returns at once; the handling
    // ends with delivery->Complete().
    virtual void DeliverLine(std::shared_ptr<LineDelivery> delivery) = 0;
};

} // namespace zelmor::link
