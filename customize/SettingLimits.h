#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zelmor {

namespace profile {
class ProfileFile;
}

// A setting whose limits live in the settings file: two keys, stem + "_SML" (lower) and
// stem + "_BIG" (upper).
struct LimitsStem {
    std::string_view stem; // nine characters: group, "_", item padded left with "_"
    int setting;
};

// A setting whose limits are fixed in the program and never stored.
struct BuiltInLimits {
    int setting;
    int lower;
    int upper;
};

inline constexpr std::size_t kLimitsStemCount = 156;
inline constexpr std::size_t kBuiltInLimitsCount = 58;
inline constexpr std::size_t kLimitedSettingCount = kLimitsStemCount + kBuiltInLimitsCount;

// The stems in the order their keys stand in the file.
extern const std::array<LimitsStem, kLimitsStemCount> kLimitsStems;
extern const std::array<BuiltInLimits, kBuiltInLimitsCount> kBuiltInLimits;

// Section of the settings file that holds the limits, and the defaults of absent keys.
inline constexpr std::string_view kLimitsSection = "MaintenanceDialog";
inline constexpr int kDefaultLowerLimit = 0;
inline constexpr int kDefaultUpperLimit = 65535;

// The lower and upper limit of every setting number. The file is read once when the main
// window opens and written back in full when it closes; nothing else changes the limits.
// Limits are taken as read: a lower limit above the upper one, a negative limit or one beyond
// 65535 is kept unchanged.
class CSettingLimits {
public:
    struct Limits {
        int lower = 0;
        int upper = 0;
        friend bool operator==(const Limits&, const Limits&) = default;
    };

    // Receives each setting's limits as LoadLimits applies them. The settings model connects
    // its records here so that their values are pulled into range and their exchanged values
    // follow; without a target only the store itself is updated.
    using LimitsTarget = std::function<void(int setting, int lower, int upper)>;

    // Every setting starts with both limits 0.
    CSettingLimits();

    void SetTarget(LimitsTarget target);

    // Applies the built-in limits, then reads the file's keys stem by stem ("_BIG" first, then
    // "_SML"); an absent file, section or key gives 0 lower and 65535 upper.
    void LoadLimits(const profile::ProfileFile& settingsFile);

    // Writes the 312 keys stem by stem, "_SML" before "_BIG", into the file object; other keys
    // and sections of the file stay as they are. Returns false when any write was refused
    // (every key is still tried); whether the file could be replaced shows at its Save.
    [[nodiscard]] bool SaveLimits(profile::ProfileFile& settingsFile) const;

    // The limits of `setting`, or nothing when the number is not a setting.
    [[nodiscard]] std::optional<Limits> Find(int setting) const;

private:
    void Apply(int setting, int lower, int upper);

    std::map<int, Limits> m_limits;
    LimitsTarget m_target;
};

} // namespace zelmor
