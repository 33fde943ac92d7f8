// Version numbers and comparisons, whole-name tests and the silent uninstall command line.
#include <gtest/gtest.h>

#include "installer/zanfell/module_version.h"
#include "installer/zanfell/sw_modules.h"
#include "installer/zanfell/whole_tokens.h"

using namespace zanfell;

namespace {

// The versions are compared from the first number on, and the first difference decides. For the
// renumbered modules the 1.0 line follows the 1.60 line, so a new 1.0.3 is newer than an installed
// 1.60, while for the plain module the same pair is older.
TEST(ModuleVersions, CompareNumberByNumberWithTheRenumberedLine) {
    const std::string plain = "QYShared.0F1E2D3C_4B5A_4968_8776_A5B4C3D2E1F0";
    const std::string renumbered(kRenumberedModules[0]);
    struct Case {
        const char* name;
        std::string module;
        NewVersion newer;
        InstalledVersion installed;
        VersionOrder expected;
    };
    // New numbers are signed and installed ones unsigned, and a plain conversion either way would
    // turn the order round: 0x80000000 must not become negative, nor -1 the largest number. The
    // renumbered cases mark the edges of the exception: 1.75 still counts as the earlier line,
    // 1.90 and 2.0 do not.
    const Case cases[] = {
        {"nothing installed", plain, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, VersionOrder::Newer},
        {"major decides", plain, {2, 0, 0, 0, 0}, {1, 99, 0, 0, 0}, VersionOrder::Newer},
        {"same", plain, {1, 5, 0, 0, 0}, {1, 5, 0, 0, 0}, VersionOrder::Same},
        {"build decides", plain, {1, 5, 0, 0, 3}, {1, 5, 0, 0, 4}, VersionOrder::Older},
        {"installed above 2^31", plain, {1, 0, 0, 0, 0}, {0x80000000u, 0, 0, 0, 0}, VersionOrder::Older},
        {"a negative new number is below any installed one", plain, {-1, 0, 0, 0, 0}, {1, 0, 0, 0, 0},
         VersionOrder::Older},
        {"negative against nothing installed", plain, {0, -5, 0, 0, 0}, {0, 0, 0, 0, 0}, VersionOrder::Older},
        {"1.0 after the 1.60 line", renumbered, {1, 0, 3, 0, 0}, {1, 60, 0, 0, 0}, VersionOrder::Newer},
        {"1.75 before the 1.0 line", renumbered, {1, 75, 0, 0, 0}, {1, 0, 9, 0, 0}, VersionOrder::Older},
        {"1.90 is outside the line", renumbered, {1, 90, 0, 0, 0}, {1, 0, 0, 0, 0}, VersionOrder::Newer},
        {"2.0 is outside the rule", renumbered, {2, 0, 0, 0, 0}, {1, 60, 0, 0, 0}, VersionOrder::Newer},
        {"the rule is for its modules only", plain, {1, 0, 3, 0, 0}, {1, 60, 0, 0, 0}, VersionOrder::Older},
    };
    for (const Case& c : cases) EXPECT_EQ(CompareVersions(c.module, c.newer, c.installed), c.expected) << c.name;
}

TEST(ModuleVersions, NumbersParseWithBounds) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> expected;
    };
    // Leading blanks and a sign are accepted, and reading stops at the first character that is no
    // digit, so "5abc" gives 5 and a text without digits gives 0. Only a number outside 32 bits
    // gives no value. The lowest one is written as a subtraction because 2147483648 does not fit
    // an int before its sign is applied.
    const Case cases[] = {
        {"12", 12},           {"  7", 7},          {"+3", 3},        {"-4", -4},       {"5abc", 5},
        {"", 0},              {"abc", 0},          {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},         {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},  {"-2147483649", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseVersionNumber(c.text), c.expected) << '"' << c.text << '"';
}

TEST(WholeNames, ListsHoldOnlyWholeNames) {
    struct Case {
        const char* list;
        const char* name;
        bool expected;
    };
    // Feature names are compared with regard to case, so "core" does not hold "Core". "CoreExtras"
    // and "MyCore" cover a name that only begins or ends an entry.
    const Case cases[] = {
        {"ALL", "Core", true},           {"Core", "Core", true},          {"CoreExtras", "Core", false},
        {"Extras,Core", "Core", true},   {"Extras, Core;Tools", "Tools", true}, {"MyCore,Tools", "Core", false},
        {"core", "Core", false},         {"", "Core", false},             {"Core", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ListHoldsName(c.list, c.name), c.expected) << c.list << " / " << c.name;
    // The second pair differs only by one added character: equal beginnings are not enough.
    EXPECT_TRUE(SameText("{ABCDEF01-0000}", "{abcdef01-0000}"));
    EXPECT_FALSE(SameText("{ABCDEF01-0000}", "{ABCDEF01-0000}x"));
}

// Only a name the installer takes as a feature may go into another installation's settings.
TEST(WholeNames, PlainFeatureNames) {
    // The pair of 38 and 39 characters marks the length limit. Digits and periods are refused only
    // in first place, and the two UTF-8 bytes of a letter outside ASCII are refused anywhere.
    const std::pair<std::string, bool> cases[] = {
        {"Shared", true},
        {"_Core.v2", true},
        {std::string(38, 'F'), true},
        {std::string(39, 'F'), false},
        {"", false},
        {"2Shared", false},
        {".Shared", false},
        {"Shared TARGETDIR=C:", false},
        {"Shared,Extras", false},
        {"Shared;Extras", false},
        {"Shared\"", false},
        {"Sh\xC3\xA4red", false},
        {"Shared\tX", false},
    };
    for (const auto& [name, plain] : cases) EXPECT_EQ(IsPlainFeatureName(name), plain) << name;
}

TEST(WholeNames, TheUninstallProgramGetsItsSilentSwitch) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The switch goes directly behind the program, after its closing quote if it has one, and
    // before the arguments. A command line whose program is not exactly unwise32.exe stays
    // unchanged, and the call still answers 0.
    const Case cases[] = {
        {"C:\\WINDOWS\\UNWISE32.EXE C:\\APP\\INSTALL.LOG", "C:\\WINDOWS\\UNWISE32.EXE /s C:\\APP\\INSTALL.LOG"},
        {"unwise32.exe", "unwise32.exe /s"},
        {"\"C:\\Program Files\\unwise32.exe\" log", "\"C:\\Program Files\\unwise32.exe\" /s log"},
        {"C:\\APP\\SETUP.EXE /u", "C:\\APP\\SETUP.EXE /u"},
        {"C:\\APP\\myunwise32.exe log", "C:\\APP\\myunwise32.exe log"},
        {"C:\\APP\\unwise32.exe.bak log", "C:\\APP\\unwise32.exe.bak log"},
    };
    for (const Case& c : cases) {
        std::string line = c.in;
        EXPECT_EQ(CQYSWModules::MakeUnwiseSilent(&line), 0) << c.in;
        EXPECT_EQ(line, c.out);
    }
    // Only the missing text itself is an error.
    EXPECT_EQ(CQYSWModules::MakeUnwiseSilent(nullptr), E_FAIL);
}

}  // namespace
