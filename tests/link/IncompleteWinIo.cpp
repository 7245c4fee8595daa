// A WinIo library that lacks SetPortVal: the port must refuse it as a whole.

#include <cstdint>

#define WINIO_EXPORT extern "C" __attribute__((visibility("default")))

WINIO_EXPORT std::uint32_t InitializeWinIo() {
    return 1;
}

WINIO_EXPORT void ShutdownWinIo() {}

WINIO_EXPORT std::uint32_t GetPortVal(std::uint16_t, std::uint32_t* value, std::uint8_t) {
    *value = 0xFF;
    return 1;
}
