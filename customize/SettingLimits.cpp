/*
 * Keeps the lower and upper limit of each limited setting in a map, and loads or saves the limits
 * that are stored in the settings file. Two tables decide which numbers are known: stems, whose
 * limits come from keys of the limits section, and built-ins, fixed here. The constructor enters
 * every known number with 0 and 0; LoadLimits then applies the built-ins and afterwards each
 * stem's file values, storing each pair and passing it to the target set by SetTarget, so the
 * target must be set before loading to see any limits. SaveLimits writes only the stems back.
 */
#include "customize/SettingLimits.h"

#include "platform/profile/ProfileFile.h"
#include "platform/profile/ProfileSection.h"

#include <utility>

namespace zelmor {

// Its size is fixed by kLimitsStemCount: extra initializers do not compile, while missing ones
// leave value-initialized entries that the load and save loops still visit. Entry order is the
// order the keys are written in.
const std::array<LimitsStem, kLimitsStemCount> kLimitsStems = {{
    // Mechanical values; MECA_PPWD is the paper width, edited on the page.
    {"MECA_BKFD", 22},
    {"MECA_PWFD", 23},
    {"MECA_ATFD", 24},
    {"MECA_CTFD", 25},
    {"MECA_HOT0", 26},
    {"MECA_HOT1", 27},
    {"MECA_PTH0", 28},
    {"MECA_PTH1", 29},
    {"MECA__PNE", 30},
    {"MECA_PPWD", 15},
    // Head energizing, eight groups of four.
    {"HEAD_FED0", 46},
    {"HEAD_FED1", 47},
    {"HEAD_FED2", 48},
    {"HEAD_FED3", 49},
    {"HEAD__VP0", 52},
    {"HEAD__VP1", 53},
    {"HEAD__VP2", 54},
    {"HEAD__VP3", 55},
    {"HEAD__EO0", 57},
    {"HEAD__EO1", 58},
    {"HEAD__EO2", 59},
    {"HEAD__EO3", 60},
    {"HEAD_EOH0", 62},
    {"HEAD_EOH1", 63},
    {"HEAD_EOH2", 64},
    {"HEAD_EOH3", 65},
    {"HEAD_RAV0", 67},
    {"HEAD_RAV1", 68},
    {"HEAD_RAV2", 69},
    {"HEAD_RAV3", 70},
    {"HEAD_RCM0", 72},
    {"HEAD_RCM1", 73},
    {"HEAD_RCM2", 74},
    {"HEAD_RCM3", 75},
    {"HEAD_RIC0", 77},
    {"HEAD_RIC1", 78},
    {"HEAD_RIC2", 79},
    {"HEAD_RIC3", 80},
    {"HEAD_RED0", 82},
    {"HEAD_RED1", 83},
    {"HEAD_RED2", 84},
    {"HEAD_RED3", 85},
    // Temperature.
    {"TEMP_HIGH", 91},
    {"TEMP__LOW", 92},
    {"TEMP_MHIG", 93},
    {"TEMP_MMID", 94},
    {"TEMP_MLOW", 95},
    // Hardware.
    {"HARD_CTFD", 104},
    {"HARD_PWR0", 106},
    {"HARD_PWR1", 107},
    {"HARD_MKRG", 108},
    {"HARD_PNRG", 110},
    {"HARD_PERG", 112},
    // Correction values.
    {"AJST__PRE", 135},
    {"AJST_MAIN", 136},
    {"AJST___PF", 137},
    {"AJST_CUTR", 138},
    {"AJST_FORM", 139},
    {"AJST_PWER", 140},
    {"AJST_MARK", 141},
    {"AJST_HEAD", 142},
    {"AJST__PNE", 143},
    {"AJST__DOT", 144},
    {"AJST_PRNT", 145},
    // Wait times.
    {"TIME_WAIT", 150},
    {"TIME_AUTO", 151},
    {"TIME_FORM", 152},
    {"TIME_POFF", 153},
    {"TIME_HLDS", 154},
    {"TIME_HLDE", 155},
    {"TIME_CUTR", 156},
    {"TIME_SERI", 157},
    {"TIME_PARA", 158},
    {"TIME_MOTR", 159},
    // Trapezoidal drive: strobe delay.
    {"DRIV_WAIT", 160},
    {"DRIV_LINE", 161},
    // Trapezoidal drive: low speed steps.
    {"DRIV_SL00", 190},
    {"DRIV_SL01", 191},
    {"DRIV_SL02", 192},
    {"DRIV_SL03", 193},
    {"DRIV_SL04", 194},
    {"DRIV_SL05", 195},
    {"DRIV_SL06", 196},
    {"DRIV_SL07", 197},
    {"DRIV_SL08", 198},
    {"DRIV_SL09", 199},
    {"DRIV_SL10", 200},
    {"DRIV_SL11", 201},
    {"DRIV_SL12", 202},
    {"DRIV_SL13", 203},
    {"DRIV_SL14", 204},
    {"DRIV_SL15", 205},
    {"DRIV_SL16", 206},
    {"DRIV_SL17", 207},
    {"DRIV_SL18", 208},
    {"DRIV_SL19", 209},
    {"DRIV_SL20", 210},
    {"DRIV_SL21", 211},
    {"DRIV_SL22", 212},
    {"DRIV_SL23", 213},
    // Trapezoidal drive: medium speed steps.
    {"DRIV_MD00", 215},
    {"DRIV_MD01", 216},
    {"DRIV_MD02", 217},
    {"DRIV_MD03", 218},
    {"DRIV_MD04", 219},
    {"DRIV_MD05", 220},
    {"DRIV_MD06", 221},
    {"DRIV_MD07", 222},
    {"DRIV_MD08", 223},
    {"DRIV_MD09", 224},
    {"DRIV_MD10", 225},
    {"DRIV_MD11", 226},
    {"DRIV_MD12", 227},
    {"DRIV_MD13", 228},
    {"DRIV_MD14", 229},
    {"DRIV_MD15", 230},
    {"DRIV_MD16", 231},
    {"DRIV_MD17", 232},
    {"DRIV_MD18", 233},
    {"DRIV_MD19", 234},
    {"DRIV_MD20", 235},
    {"DRIV_MD21", 236},
    {"DRIV_MD22", 237},
    {"DRIV_MD23", 238},
    // Paper-selection multipliers.
    {"PAPR_PW00", 240},
    {"PAPR_PW01", 241},
    {"PAPR_PW02", 242},
    {"PAPR_PW03", 243},
    {"PAPR_PW04", 244},
    {"PAPR_PW05", 245},
    {"PAPR_PW06", 246},
    {"PAPR_PW07", 247},
    {"PAPR_PW08", 248},
    {"PAPR_PW09", 249},
    // Black mark.
    {"BLCK_WIDE", 255},
    {"BLCK_PAGE", 256},
    {"BLCK_HDMG", 257},
    {"BLCK_BTMG", 258},
    {"BLCK_CTST", 259},
    {"BLCK_HDST", 260},
    // Presenter.
    {"PRZN_MODE", 270},
    {"PRZN_FEED", 271},
    {"PRZN_TURN", 272},
    {"PRZN_REVE", 273},
    {"PRZN_COLE", 274},
    {"PRZN_SENS", 275},
    {"PRZN_CTST", 276},
    {"PRZN_PCUT", 277},
    // Page layout.
    {"PAGE_MODE", 280},
    {"PAGE___UP", 281},
    {"PAGE__LOW", 282},
    {"PAGE_HEAD", 283},
    {"PAGE__CUT", 284},
    {"PAGE_SIZE", 285},
    {"PAGE_LEFT", 286},
    {"PAGE_RIGT", 287},
}};

// Same sizing rule with kBuiltInLimitsCount. These numbers get no keys; a number listed here and
// among the stems would end up with the file's limits, because LoadLimits applies the stems
// second.
const std::array<BuiltInLimits, kBuiltInLimitsCount> kBuiltInLimits = {{
    // Memory switches 1 to 4.
    {1, 0, 255},
    {2, 0, 255},
    {3, 0, 255},
    {4, 0, 255},
    // Printer interface: baud rate, data length, stop bits, parity, flow control.
    {6, 0, 6},
    {7, 0, 1},
    {8, 0, 1},
    {9, 0, 2},
    {10, 0, 1},
    // Mechanical option lists.
    {16, 0, 0},
    {17, 0, 0},
    {18, 0, 0},
    {19, 0, 0},
    {20, 0, 0},
    {21, 0, 0},
    {33, 0, 0},
    // List values without a control.
    {31, 0, 0},
    {32, 0, 0},
    // Character option lists.
    {36, 0, 1},
    {37, 0, 1},
    {38, 0, 16},
    {39, 0, 25},
    // Flags without a control.
    {101, 0, 1},
    {102, 0, 1},
    {103, 0, 1},
    // Counter resets.
    {120, 0, 0},
    {121, 0, 0},
    {122, 0, 0},
    {123, 0, 0},
    {124, 0, 0},
    {125, 0, 0},
    {126, 0, 0},
    {127, 0, 0},
    {128, 0, 0},
    // Flags without a control.
    {165, 0, 1},
    {166, 0, 1},
    {167, 0, 1},
    {168, 0, 1},
    {169, 0, 1},
    {170, 0, 1},
    {171, 0, 1},
    {172, 0, 1},
    {173, 0, 1},
    {174, 0, 1},
    {175, 0, 1},
    {176, 0, 1},
    {177, 0, 1},
    {178, 0, 1},
    {179, 0, 1},
    {180, 0, 1},
    {181, 0, 1},
    {182, 0, 1},
    {183, 0, 1},
    {184, 0, 1},
    {185, 0, 1},
    {186, 0, 1},
    {187, 0, 1},
    {188, 0, 1},
}};

namespace {

constexpr std::string_view kLowerSuffix = "_SML";
constexpr std::string_view kUpperSuffix = "_BIG";

// Example: stem "MECA_PPWD" with "_BIG" gives the key "MECA_PPWD_BIG".
std::string Key(std::string_view stem, std::string_view suffix) {
    std::string key(stem);
    key += suffix;
    return key;
}

} // namespace

CSettingLimits::CSettingLimits() {
    // Entering every known number here lets Find tell a setting from an unknown number before
    // anything is loaded; a number in both tables is entered once.
    for (const BuiltInLimits& builtIn : kBuiltInLimits) {
        m_limits[builtIn.setting] = {};
    }
    for (const LimitsStem& stem : kLimitsStems) {
        m_limits[stem.setting] = {};
    }
}

void CSettingLimits::SetTarget(LimitsTarget target) {
    // Replaces any earlier target; an empty function stops the calls, since Apply tests it before
    // calling.
    m_target = std::move(target);
}

void CSettingLimits::Apply(int setting, int lower, int upper) {
    // The store is updated before the target runs, so a target that calls Find already sees the
    // new pair.
    m_limits[setting] = {lower, upper};
    if (m_target) {
        m_target(setting, lower, upper);
    }
}

void CSettingLimits::LoadLimits(const profile::ProfileFile& settingsFile) {
    CProfileSection section;
    // The built-in pass below does not read the section; only the stem pass does.
    section.SetSection(kLimitsSection, settingsFile);
    for (const BuiltInLimits& builtIn : kBuiltInLimits) {
        Apply(builtIn.setting, builtIn.lower, builtIn.upper);
    }
    for (const LimitsStem& stem : kLimitsStems) {
        // Each stem makes one target call after all the built-ins' calls, so the target receives
        // numbers in table order.
        const int upper = section.GetInt(Key(stem.stem, kUpperSuffix), kDefaultUpperLimit);
        const int lower = section.GetInt(Key(stem.stem, kLowerSuffix), kDefaultLowerLimit);
        Apply(stem.setting, lower, upper);
    }
}

bool CSettingLimits::SaveLimits(profile::ProfileFile& settingsFile) const {
    CProfileSection section;
    section.SetSection(kLimitsSection, settingsFile);
    bool allWritten = true;
    for (const LimitsStem& stem : kLimitsStems) {
        // at cannot throw here, because the constructor entered every stem's number.
        const Limits& limits = m_limits.at(stem.setting);
        // The write sits to the left of && so it still runs after an earlier failure; one refused
        // key makes the result false without skipping the remaining keys.
        allWritten = section.WriteInt(Key(stem.stem, kLowerSuffix), limits.lower) && allWritten;
        allWritten = section.WriteInt(Key(stem.stem, kUpperSuffix), limits.upper) && allWritten;
    }
    return allWritten;
}

std::optional<CSettingLimits::Limits> CSettingLimits::Find(int setting) const {
    // Returns a copy of the stored pair; a number in neither table, e.g. 5, gives nothing.
    const auto found = m_limits.find(setting);
    if (found == m_limits.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace zelmor
