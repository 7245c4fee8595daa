#pragma once

#include "platform/comm/DeviceCatalogue.h"

namespace zelmor::comm {

// The system's serial and parallel devices as libudev reports them: subsystem "tty" (with the
// UART type of serial core ports and the USB device's ids and strings read from sysfs, so that
// they are known even where no udev daemon runs) and subsystem "ppdev". The stable links come
// from the udev database and are absent without one.
class UdevDeviceSource : public DeviceSource {
public:
    [[nodiscard]] std::vector<DeviceRecord> Scan() const override;
};

} // namespace zelmor::comm
