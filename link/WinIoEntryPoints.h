#pragma once

#include <cstdint>

// The functions of the WinIo library as the parallel port calls them. Both builds of the library
// (plugins/winio) export exactly these, with C linkage; the loader looks them up by name.
//
// The first four are what any WinIo library offers. The last two are ours and optional: a
// library without them still drives the port, with its own choice of device and no reason
// given when it cannot.
namespace zelmor::link::winio {

// Grants access to the port registers: non-zero when at least one port could be claimed.
using InitializeFn = std::uint32_t (*)();
// Gives the ports back.
using ShutdownFn = void (*)();
// Reads `size` (always 1) bytes of the register at `port` into `*value`: non-zero on success.
using GetPortValFn = std::uint32_t (*)(std::uint16_t port, std::uint32_t* value, std::uint8_t size);
// Writes the low `size` (always 1) bytes of `value` to the register at `port`: non-zero on
// success.
using SetPortValFn = std::uint32_t (*)(std::uint16_t port, std::uint32_t value, std::uint8_t size);
// Before InitializeWinIo: use only the port at `base` (0x378, 0x278 or 0x3BC), through
// `device` (a ppdev path such as "/dev/parport0"; null or empty for the library's default).
// Non-zero when `base` is one of the three.
using SelectPortFn = std::uint32_t (*)(std::uint16_t base, const char* device);
// Why the last InitializeWinIo returned 0, as readable text; never null.
using GetErrorFn = const char* (*)();

inline constexpr const char* kInitializeName = "InitializeWinIo";
inline constexpr const char* kShutdownName = "ShutdownWinIo";
inline constexpr const char* kGetPortValName = "GetPortVal";
inline constexpr const char* kSetPortValName = "SetPortVal";
inline constexpr const char* kSelectPortName = "SelectWinIoPort";
inline constexpr const char* kGetErrorName = "GetWinIoError";

} // namespace zelmor::link::winio
