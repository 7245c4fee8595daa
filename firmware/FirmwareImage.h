#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zelmor::firmware {

// The image a transfer sends, taken as it is when the transfer starts: its length is fixed then,
// and nothing past that length is ever read.
class FirmwareImage {
public:
    virtual ~FirmwareImage() = default;

    // Bytes in the image, fixed at the start.
    [[nodiscard]] virtual std::uint32_t Length() const = 0;
    // The path that the user's messages name.
    [[nodiscard]] virtual const std::string& FullPath() const = 0;
    // Reads up to `into.size()` bytes: the count read, 0 at the end of the data, -1 on an error.
    [[nodiscard]] virtual std::ptrdiff_t Read(std::span<std::uint8_t> into) = 0;
};

// An image file on disk, opened for reading only.
class FirmwareFile final : public FirmwareImage {
public:
    // The file at `path`, or null when it cannot be loaded: it cannot be opened, it is not a
    // regular file (a FIFO or a device would block or never end), it holds 4 GiB or more, or its
    // size says nothing of what it holds (a file of /proc has size 0 but yields bytes). An empty
    // file opens, with Length() 0: the transfer refuses it with its own text. `error`, when
    // given, is set to the cause (an errno or a refusal of platform/files).
    [[nodiscard]] static std::unique_ptr<FirmwareImage> Open(const std::string& path,
                                                             int* error = nullptr);

    ~FirmwareFile() override;
    FirmwareFile(const FirmwareFile&) = delete;
    FirmwareFile& operator=(const FirmwareFile&) = delete;

    [[nodiscard]] std::uint32_t Length() const override { return m_length; }
    [[nodiscard]] const std::string& FullPath() const override { return m_fullPath; }
    [[nodiscard]] std::ptrdiff_t Read(std::span<std::uint8_t> into) override;

private:
    FirmwareFile(int descriptor, std::uint32_t length, std::string fullPath);

    int m_descriptor;
    std::uint32_t m_length;
    std::string m_fullPath;
};

} // namespace zelmor::firmware
