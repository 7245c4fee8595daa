#pragma once

#include "platform/comm/CommDriver.h"
#include "platform/comm/PortDevices.h"

#include <functional>
#include <memory>

namespace zelmor::comm {

// Makes the driver of one connection attempt. The program hands in the termios backend, tests
// their own; the port names reach the driver through `devices`.
using CommDriverFactory = std::function<std::unique_ptr<CommDriver>(const PortDevices& devices)>;

} // namespace zelmor::comm
