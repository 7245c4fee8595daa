// The firmware transfer is driven by whatever the printer answers and whenever the link reports.
// Fed random replies and reports in any order, it must never hand the link a frame that is not
// the start command, the next block of the image, that block again after a NAK, or EOT once the
// image is out; it must not move on without the printer's acknowledgement, and must not call a
// load finished that did not send the whole image.
//
// Input: two bytes of image length, a content seed, the image's read piece size, a read-failure
// switch, then one event per byte.
#include "firmware/FirmwareFrames.h"
#include "firmware/FirmwareTransfer.h"
#include "fuzz/Require.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace zelmor::firmware;
using zelmor::fuzz::Require;

// An image that reads in pieces of a set size and may fail or end early at a set offset.
class FuzzImage final : public FirmwareImage {
public:
    FuzzImage(std::vector<std::uint8_t> bytes, std::size_t piece, std::optional<std::size_t> failAt,
              bool failWithError)
        : m_bytes(std::move(bytes)), m_piece(piece), m_failAt(failAt),
          m_failWithError(failWithError) {}

    [[nodiscard]] std::uint32_t Length() const override {
        return static_cast<std::uint32_t>(m_bytes.size());
    }
    [[nodiscard]] const std::string& FullPath() const override { return m_path; }
    [[nodiscard]] std::ptrdiff_t Read(std::span<std::uint8_t> into) override {
        std::size_t end = m_bytes.size();
        if (m_failAt && m_at >= *m_failAt) {
            return m_failWithError ? -1 : 0;
        }
        if (m_failAt) {
            end = std::min(end, *m_failAt);
        }
        const std::size_t count = std::min({into.size(), m_piece, end - m_at});
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at), count, into.begin());
        m_at += count;
        return static_cast<std::ptrdiff_t>(count);
    }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_piece;
    std::optional<std::size_t> m_failAt;
    bool m_failWithError;
    std::size_t m_at = 0;
    std::string m_path = "image.bin";
};

// Watches every step the transfer returns against what the printer was told and answered.
class Observer {
public:
    Observer(FirmwareTransfer& transfer, std::vector<std::uint8_t> image)
        : m_transfer(transfer), m_image(std::move(image)) {}

    // The printer's byte, fed to the transfer.
    void Reply(std::uint8_t byte) {
        const FirmwareState before = m_transfer.State();
        if (before == FirmwareState::FW_AWAIT_NAK && byte == kNak) {
            m_answered = true;
        } else if ((before == FirmwareState::FW_AWAIT_ACK ||
                    before == FirmwareState::FW_AWAIT_LAST_ACK ||
                    before == FirmwareState::FW_AWAIT_EOT_ACK) &&
                   byte == kAck) {
            m_answered = true;
            m_acknowledged = std::min<std::uint64_t>(m_nextOffset, m_image.size());
        }
        Check(m_transfer.Reply(byte));
    }

    void Check(const FirmwareStep& step) {
        if (step.progress) {
            Require(*step.progress <= m_transfer.Length(), "progress stays within the image");
            Require(*step.progress >= m_progress, "progress never goes back within a load");
            Require(*step.progress <= m_acknowledged,
                    "progress counts only bytes the printer acknowledged");
            m_progress = *step.progress;
        }
        if (step.call == LinkCall::StartFirmware) {
            FirmwareFrame start{};
            const std::size_t size = BuildStartCommand(start);
            Require(std::ranges::equal(m_transfer.Frame(), std::span(start.data(), size)),
                    "a load starts with the start command");
            m_lastFrame.clear();
            m_nextOffset = 0;
            m_progress = 0;
            m_acknowledged = 0;
            m_answered = false;
            m_eotSent = false;
        }
        if (step.call == LinkCall::SendFirmwareFrame) {
            CheckFrame(step.resend);
        }
        if (step.end && step.end->text == FirmwareText::SendFinished) {
            Require(m_eotSent && m_answered, "a load is finished only once EOT is acknowledged");
            Require(m_nextOffset >= m_image.size(), "a finished load sent the whole image");
        }
        if (step.end) {
            Require(!m_transfer.IsRunning() || step.end->afterwards == Afterwards::Nothing,
                    "an ended load no longer runs");
            if (step.end->afterwards == Afterwards::EndTransfer) {
                m_transfer.CloseImage();
            }
        }
    }

private:
    void CheckFrame(bool resend) {
        const std::vector<std::uint8_t> frame(m_transfer.Frame().begin(), m_transfer.Frame().end());
        if (resend) {
            Require(!m_lastFrame.empty() && frame == m_lastFrame,
                    "a NAK brings the same frame again");
            return;
        }
        Require(m_answered, "a new frame goes out only after the printer asked for it");
        m_answered = false;
        FirmwareFrame expected{};
        std::size_t size = 0;
        if (m_nextOffset >= m_image.size() && !m_lastFrame.empty()) {
            size = BuildEndOfTransfer(expected);
            m_eotSent = true;
        } else {
            const std::size_t count =
                std::min<std::size_t>(kBlockDataSize, m_image.size() - m_nextOffset);
            const auto number = static_cast<std::uint8_t>(m_nextOffset / kBlockDataSize + 1);
            size =
                BuildDataBlock(expected, number, std::span(m_image.data() + m_nextOffset, count));
            m_nextOffset += kBlockDataSize;
        }
        Require(frame == std::vector<std::uint8_t>(expected.begin(), expected.begin() + size),
                "each new frame is the image's next block, or EOT after the last");
        m_lastFrame = frame;
    }

    FirmwareTransfer& m_transfer;
    std::vector<std::uint8_t> m_image;
    std::vector<std::uint8_t> m_lastFrame; // the last data block or EOT handed over
    std::size_t m_nextOffset = 0;          // image offset of the next block to send
    std::uint64_t m_progress = 0;
    std::uint64_t m_acknowledged = 0;
    bool m_answered = false; // the printer asked for a new frame since the last one
    bool m_eotSent = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) {
        return 0;
    }
    const std::size_t length = (data[0] | std::size_t{data[1]} << 8) % 40000;
    std::vector<std::uint8_t> image(length);
    for (std::size_t i = 0; i < length; ++i) {
        image[i] = static_cast<std::uint8_t>(i * 131 + data[2]);
    }
    const std::size_t piece = data[3] % 130 == 0 ? length + 1 : data[3] % 130;
    std::optional<std::size_t> failAt;
    if (data[4] < 32) {
        failAt = (std::size_t{data[4]} * 977) % (length + 1);
    }
    const bool failWithError = data[4] % 2 == 1;
    const bool unopenable = data[4] == 255;

    FirmwareTransfer transfer([&](const std::string&) -> std::unique_ptr<FirmwareImage> {
        if (unopenable) {
            return nullptr;
        }
        return std::make_unique<FuzzImage>(image, piece, failAt, failWithError);
    });
    // With a failing read the image the printer may see is the part before the failure.
    Observer observer(transfer, image);
    observer.Check(transfer.Start("image.bin"));

    for (std::size_t at = 5; at < size; ++at) {
        const std::uint8_t event = data[at];
        const unsigned arg = event >> 3;
        switch (event & 7) {
        case 0:
            observer.Reply(kAck);
            break;
        case 1:
            observer.Reply(kNak);
            break;
        case 2:
            observer.Reply(kCan);
            break;
        case 3:
            if (at + 1 < size) {
                observer.Reply(data[++at]);
            }
            break;
        case 4:
            observer.Check(transfer.BlockSent());
            break;
        case 5:
            observer.Check(transfer.LinkError());
            break;
        case 6:
            observer.Check(arg == 0   ? transfer.Stop()
                           : arg < 16 ? transfer.Refused()
                                      : transfer.Start("image.bin"));
            break;
        case 7:
            // A printer that takes block after block.
            for (unsigned i = 0; i < (arg + 1) * 8 && transfer.IsRunning(); ++i) {
                observer.Check(transfer.BlockSent());
                observer.Reply(transfer.State() == FirmwareState::FW_AWAIT_NAK ? kNak : kAck);
            }
            break;
        }
    }
    return 0;
}
