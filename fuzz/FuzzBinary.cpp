// A raw binary image is any file at all: the reader must deliver it whole, each byte at its own
// offset, in one run from 0, whatever size the caller's buffer has.
#include "fuzz/ImageBytes.h"
#include "fuzz/MemoryFile.h"
#include "fuzz/Require.h"
#include "romtools/BinaryReader.h"

#include <cstdint>
#include <vector>

using namespace zelmor::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    file.Fill(data, size);
    std::vector<PlacedByte> expected;
    for (std::size_t i = 0; i < size; ++i) {
        expected.push_back({i, data[i]});
    }
    for (const int capacity : {1 + static_cast<int>(size % 61), 1 << 16}) {
        zelmor::CBinaryReader reader;
        Require(reader.Open(file.Path()) == 0, "a readable file opens");
        Require(reader.length() == size, "the length is the file's");
        Require(reader.Open(file.Path()) == -1, "an open reader refuses a second open");
        const auto delivered = DeliveredBytes(reader, capacity, size);
        Require(delivered == expected, "every byte is delivered once, at its offset");
        Require(reader.position() == size, "the whole file has been read");
        Require(reader.Close() == 1, "an open reader closes");
    }
    return 0;
}
