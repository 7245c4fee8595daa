// Conversion speed: an 8 MiB image given as S3 records (about 20 MB of text), converted by the
// program's converter and by `srec_cat IN -o OUT -binary` in the same run. Prints both times and
// their ratio. Run by scripts/bench (section rom-convert); never by the tests.
#include "romtools/RomConverter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Passed to posix_spawnp so each child gets this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Takes the words by value so data() yields the writable char pointers argv needs, ending with the
// null pointer posix_spawnp requires. True only when the program starts, is waited for and exits
// with status 0.
bool RunProgram(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // srec_cat warns about the missing start address record on every run; only times matter.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Only the child's descriptor 2 is reopened on /dev/null; the bench's own stderr is untouched.
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp looks argv[0] up on PATH, so srec_cat must be installed there.
    const int spawned = ::posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Keeps the fastest of the runs. A failing run returns −1 at once, which main's exit check treats
// as failure; with runs of 0 or less the result stays 1e300.
template <class F>
double BestMilliseconds(int runs, F&& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        if (!work()) {
            return -1;
        }
        best =
            std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // atoi gives 0 for a non-numeric argument, which leaves no timed runs.
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    // A folder per process id keeps simultaneous runs apart; it is removed on every exit after
    // creation.
    fs::path dir = fs::temp_directory_path() / ("zelmor-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string image = (dir / "image.bin").string();
    const std::string text = (dir / "image.s3").string();
    const std::string ours = (dir / "records.bin").string();
    const std::string theirs = (dir / "srec_cat.bin").string();

    constexpr std::size_t kImageSize = 8u << 20;
    std::vector<char> bytes(kImageSize);
    // A fixed seed makes every run convert the same image.
    std::mt19937 random(8);
    for (char& b : bytes) {
        b = static_cast<char>(random());
    }
    std::ofstream(image, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // srec_cat turns the binary into S3 text with 4-byte addresses, the input both converters then
    // read.
    if (!RunProgram({"srec_cat", image, "-binary", "-o", text, "-motorola", "-address-length=4"})) {
        std::fprintf(stderr, "rom-convert: srec_cat could not write the S3 file\n");
        fs::remove_all(dir);
        return 1;
    }

    zelmor::RomConverter converter;
    zelmor::ConvertOutcome outcome;
    // Each call returns a closure that holds verify by value and writes outcome on every run, so
    // the count read afterwards comes from the last checked run.
    const auto convert = [&](bool verify) {
        return [&, verify] {
            outcome =
                converter.Convert({text, ours, zelmor::RomFormat::SRecord, verify, std::nullopt});
            return outcome.result == zelmor::ConvertResult::Done;
        };
    };
    const double checked = BestMilliseconds(runs, convert(true));
    const std::uint64_t records = outcome.records;
    const double unchecked = BestMilliseconds(runs, convert(false));
    const double srecCat = BestMilliseconds(runs, [&] {
        return RunProgram({"srec_cat", text, "-o", theirs, "-binary"});
    });

    // Only srec_cat's output size is compared with the image, not its bytes.
    const bool sameImage = fs::file_size(theirs) == kImageSize;
    // 124 data bytes per record, rounded up: 8388608 = 124 × 67650 + 8, so 67651 records.
    const std::uint64_t expectedRecords = (kImageSize + 123) / 124;
    std::printf("rom-convert: 8 MiB image as S3 records, %.1f MB of text, best of %d runs\n",
                static_cast<double>(fs::file_size(text)) / 1e6, runs);
    std::printf("  zelmor, checksum test on:   %8.1f ms  (%llu records%s)\n", checked,
                static_cast<unsigned long long>(records),
                records == expectedRecords ? "" : ", WRONG COUNT");
    std::printf("  zelmor, checksum test off:  %8.1f ms\n", unchecked);
    std::printf("  srec_cat IN -o OUT -binary: %8.1f ms%s\n", srecCat,
                sameImage ? "" : "  (unexpected output size)");
    std::printf("  ratio zelmor/srec_cat:      %8.3f (checksum test on), %.3f (off)\n",
                checked / srecCat, unchecked / srecCat);
    fs::remove_all(dir);
    // Exit status 0 needs both timings positive and the right record count.
    return checked > 0 && srecCat > 0 && records == expectedRecords ? 0 : 1;
}
