// dtl32.dll bound by ordinal: a missing library or ordinal is a clear failure with its reason and no partial
// table; a bound table reaches the stand-in that the control interface of the same file sees, and the
// library's texts and driver table come through bounded, whatever the library writes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dtl32/dtl32_control.h"
#include "servers/vendor/allen-bradley/protocol/ab_status.h"
#include "servers/vendor/allen-bradley/protocol/dtl_api.h"

namespace qy::ab {
namespace {

// Both kinds of failure give 32810, so only the failure text tells a library that cannot be loaded
// from one that lacks an ordinal.
TEST(DtlBinding, WhereTheLibraryIsFoundAndWhatItMustExport) {
    struct Case {
        const char* name;
        std::string path;
        DWORD status;
        const char* failure;
    };
    const Case cases[] = {
        {"bare name, beside the platform", "dtl32.dll", 0, ""},
        {"full path", QY_DTL32_PATH, 0, ""},
        {"nowhere", "/nonexistent/dtl32.dll", 32810, "/nonexistent/dtl32.dll cannot be loaded"},
        {"a release lacking ordinal 13", std::string(QY_DTL32_SHORT_DIR) + "/dtl32.dll", 32810,
         "lacks ordinal 13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a fresh object: one that is already loaded answers 0 for whatever path
        // comes next.
        DtlLibrary library;
        EXPECT_EQ(library.Load(c.path.c_str()), c.status);
        EXPECT_EQ(library.Loaded(), c.status == 0);
        // Searching for an empty text succeeds at position 0, so this line checks nothing for the
        // two good rows; the empty failure text is checked for them below.
        EXPECT_NE(library.Failure().find(c.failure), std::string::npos) << library.Failure();
        if (c.status == 0) {
            EXPECT_TRUE(library.Failure().empty());
            EXPECT_NE(library.Api().Wait, nullptr);
            EXPECT_NE(library.Api().IdSignal, nullptr);
        } else {
            EXPECT_EQ(library.Api().Init, nullptr) << "no partial table is left";
        }
    }
}

// Only a complete load counts as loaded. Were the object marked loaded after the first attempt,
// the second would return 0 while the functions were still missing.
TEST(DtlBinding, AFailedLoadIsTriedAnewAndALoadedOneKept) {
    DtlLibrary library;
    const std::string shortPath = std::string(QY_DTL32_SHORT_DIR) + "/dtl32.dll";
    EXPECT_EQ(library.Load(shortPath.c_str()), 32810u);
    EXPECT_EQ(library.Load(shortPath.c_str()), 32810u) << "not 'loaded already' over a partial table";
    ASSERT_EQ(library.Load(QY_DTL32_PATH), 0u);
    EXPECT_EQ(library.Load("/nonexistent/dtl32.dll"), 0u) << "loaded already: nothing is looked for";
    // Unloading clears the table as well, so that no pointer into a released library is left
    // behind.
    library.Unload();
    EXPECT_FALSE(library.Loaded());
    EXPECT_EQ(library.Api().Read, nullptr);
}

class DtlBound : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(library_.Load(QY_DTL32_PATH), 0u) << library_.Failure();
        // Loading the same path again gives the module library_ already uses and adds a reference,
        // which TearDown gives back with its own FreeLibrary.
        module_ = LoadLibrary(QY_DTL32_PATH);
        ASSERT_TRUE(control_.Bind(module_));
        control_.Reset();
    }
    void TearDown() override {
        control_.Reset();
        FreeLibrary(module_);
    }
    DtlLibrary library_;
    HMODULE module_ = nullptr;
    Dtl32Control control_;
};

TEST_F(DtlBound, ServerTextsComeFromTheLibrary) {
    // A library that fills the whole 128-byte buffer, with no terminator, from a text that repeats.
    std::string filled;
    while (filled.size() < 128) filled += "N, 0123456789";
    // The piece is 13 characters long, so ten copies make 130 and are cut to 128. The description
    // starts after the first comma and blank, at position 3, which leaves 125 characters with the
    // later commas kept.
    filled.resize(128);
    struct Case {
        const char* name;
        DWORD code;
        const char* override;  // the library's text for code - 32896, nullptr: its own
        bool unterminated;
        DWORD status;
        std::string text;
    };
    // A code is the library status plus 32896: 33046 is status 150 and 33157 is status 261. Codes
    // outside the unit range, and a status without a text such as 777, give 32805.
    const Case cases[] = {
        {"status 150", 33046, nullptr, false, 0, "The station is not known on this driver."},
        {"status 261", 33157, nullptr, false, 0, "The remote station did not acknowledge the command."},
        {"a text without comma", 33046, "JUST A NAME", false, 0, "JUST A NAME"},
        {"a status without text", 32896 + 777, nullptr, false, 32805, ""},
        {"below the unit range", 32828, nullptr, false, 32805, ""},
        {"above the unit range", 33793, nullptr, false, 32805, ""},
        {"an over-long unterminated text", 33046, "N, 0123456789", true, 0, filled.substr(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control_.SetStatusText(c.code - 32896, c.override);
        control_.TextsUnterminated(c.unterminated ? 1 : 0);
        // The old content shows that a failed lookup empties the text instead of leaving it.
        std::string text = "old";
        EXPECT_EQ(LoadServerErrorText(library_.Api(), c.code, text), c.status);
        EXPECT_EQ(text, c.text);
        control_.SetStatusText(c.code - 32896, nullptr);
    }
}

TEST_F(DtlBound, TheDriverTableAsTheLibraryFillsIt) {
    ASSERT_EQ(library_.Api().Init(64000), 0u);
    std::vector<std::string> configured;
    for (int i = 0; i < 20; ++i) configured.push_back("AB_KT-" + std::to_string(i));
    std::vector<const char*> names;
    for (const std::string& n : configured) names.push_back(n.c_str());
    ASSERT_EQ(control_.SetDrivers(names.data(), 20), 0);
    control_.DriverListFault(1000, 1);
    BYTE table[kMaxDrivers * kDriverEntryBytes];
    DWORD count = 0;
    ASSERT_EQ(library_.Api().DriverList(table, &count, 2000), 0u);
    // The library's count arrives unbounded, so ReadDriverTable has to limit it to the 16 entries
    // that the table holds.
    EXPECT_EQ(count, 1000u);
    const std::vector<std::string> read = ReadDriverTable(table, sizeof table, count);
    ASSERT_EQ(read.size(), 16u);
    EXPECT_EQ(read[15], "AB_KT-15" + std::string(28, '#')) << "36 bytes, no further";
    // This ends the fault, so the same entry now stops at its terminator.
    control_.DriverListFault(-1, 0);
    ASSERT_EQ(library_.Api().DriverList(table, &count, 2000), 0u);
    const std::vector<std::string> plain = ReadDriverTable(table, sizeof table, count);
    EXPECT_EQ(plain[15], "AB_KT-15");
    // The position in the table is the number that DriverOpen expects, so the search result is
    // passed on unchanged.
    const LONG index = FindDriver(plain, "AB_KT-7");
    ASSERT_EQ(index, 7);
    EXPECT_EQ(library_.Api().DriverOpen(static_cast<DWORD>(index), "AB_KT-7", 2000), 0u);
    // Number and name have to belong together: entry 3 is AB_KT-3, so the library answers status
    // 158, which becomes 32896 + 158 = 33054.
    EXPECT_EQ(DtlStatusToError(library_.Api().DriverOpen(3, "AB_KT-7", 2000)), 33054u);
}

}  // namespace
}  // namespace qy::ab
