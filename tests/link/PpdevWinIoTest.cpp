// The WinIo library for real hardware, on a machine without a parallel port: it loads, claims
// nothing and says why.

#include "link/LinkFrame.h"
#include "link/ParallelPort.h"
#include "tests/link/LinkTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

using zelmor::link::CParallelPort;
using zelmor::link::CWinIoLibrary;
using zelmor::test::TraceCapture;

namespace {

// Folder of the real library, taken from the build-time path ZELMOR_WINIO_REAL.
std::filesystem::path RealFolder() {
    return std::filesystem::path(ZELMOR_WINIO_REAL).parent_path();
}

TEST(PpdevWinIo, OffersEveryEntryPoint) {
    const CWinIoLibrary library(RealFolder());
    EXPECT_TRUE(library.IsComplete()) << library.Problem();
    EXPECT_NE(library.selectPort, nullptr);
    EXPECT_NE(library.getError, nullptr);
}

TEST(PpdevWinIo, ADeviceThatCannotBeClaimedGivesZeroAndItsCause) {
    struct Case {
        const char* device;
        const char* cause;
    };
    const Case cases[] = {
        {"/nonexistent/parport9", "/nonexistent/parport9: cannot open: No such file"},
        {"/dev/null", "/dev/null: not a parallel port that can be claimed"},
    };
    const CWinIoLibrary library(RealFolder());
    ASSERT_TRUE(library.IsComplete());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // Selecting a device succeeds; the failure shows only at initialize, which returns 0 and
        // leaves the cause in getError.
        ASSERT_NE(library.selectPort(0x378, c.device), 0u);
        EXPECT_EQ(library.initialize(), 0u);
        EXPECT_NE(std::string(library.getError()).find(c.cause), std::string::npos)
            << library.getError();
        // 0x5A is a marker: a refused read must leave it as it was.
        std::uint32_t value = 0x5A;
        EXPECT_EQ(library.getPortVal(0x379, &value, 1), 0u) << "no register without a claim";
        EXPECT_EQ(value, 0x5Au);
        EXPECT_EQ(library.setPortVal(0x378, 0x55, 1), 0u);
    }
    EXPECT_EQ(library.selectPort(0x3F8, "/dev/parport0"), 0u) << "not a parallel port base";
}

TEST(PpdevWinIo, WithoutParportDevicesTheDefaultsClaimNothing) {
    // The test only holds where none of the default devices exists, so it skips otherwise.
    for (const char* device : {"/dev/parport0", "/dev/parport1", "/dev/parport2"}) {
        if (std::filesystem::exists(device)) {
            GTEST_SKIP() << device << " exists on this machine";
        }
    }
    const CWinIoLibrary library(RealFolder());
    ASSERT_TRUE(library.IsComplete());
    for (const std::uint16_t base : {0x378, 0x278, 0x3BC}) {
        // A null device lets each base use its default device, which here is absent, so every
        // initialize fails.
        ASSERT_NE(library.selectPort(base, nullptr), 0u);
        EXPECT_EQ(library.initialize(), 0u);
    }
    // The port goes through the same path and reports the default device's cause in the trace.
    CParallelPort port{CWinIoLibrary(RealFolder())};
    TraceCapture trace;
    EXPECT_EQ(port.Open("LPT1"), CParallelPort::kOpenFailed);
    EXPECT_NE(trace.Text().find("/dev/parport0: cannot open"), std::string::npos) << trace.Text();
}

} // namespace
