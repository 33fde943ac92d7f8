// The server's start through the C API: Applicom.dll found by its plain name, else in the registry's
// Applicom folder; 32904 when it is nowhere, 32905 for a release without every entry point (freed again, so a
// later start resolves anew); a start after a terminate loads the library again.
#include <gtest/gtest.h>

#include "tests/serverhost/sarnet_host.h"

namespace qy::sarnet::test {
namespace {

class SarnetStart : public SarnetHostTest {
protected:
    void SetUp() override {
        SarnetHostTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Configure({LocalResource("Board1", 1)}, {LocalDevice("PLC", "Board1")},
                                          {{"PLC", "Level", "W100", "VT_I2"}}));
        library_ = std::make_unique<BoundLibrary>(server_.libraryPath);
        ASSERT_TRUE(library_->bound()) << library_->missing();
    }
    // After a successful start: the configured item reads what the stand-in's board holds.
    void ExpectServing() {
        ASSERT_EQ(Control().AddBoard(1), 0);
        std::uint16_t value = 4711;
        ASSERT_EQ(Control().WriteBoard(1, 3, 100, 1, &value), 0);
        const Outcome read = ReadTagOnce("PLC", "Level", 2);
        EXPECT_EQ(read.status, 0u);
        EXPECT_EQ(ValueOf<std::uint16_t>(read.data), 4711);
    }
    // A start as the case sets it up, served and terminated when it succeeds; the stand-in let go after.
    void StartAndEnd(DWORD expected) {
        EXPECT_EQ(api().InitializeVEXAServer(), expected);
        if (expected == 0) {
            started_ = true;
            ASSERT_NO_FATAL_FAILURE(ExpectServing());
            DropControl();
            ASSERT_EQ(Terminate(), 0u);
        } else {
            EXPECT_EQ(api().TerminateVEXAServer(), 32808u) << "a failed start leaves the server not initialised";
        }
    }
};

TEST_F(SarnetStart, WhereTheLibraryIsFound) {
    struct Case {
        const char* name;
        const char* onPath;  // nullptr: no folder on PATH
        bool inRegistryFolder;
        DWORD status;
    };
    // The registry's folder last: it stays named afterwards.
    const Case cases[] = {
        {"plain name", QY_APPLICOM_DIR, false, 0},
        {"nowhere", nullptr, false, 32904},
        {"a release lacking entry points", QY_APPLICOM_SHORT_DIR, false, 32905},
        {"the registry's Applicom folder", nullptr, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseStandIns(c.onPath != nullptr ? c.onPath : "");
        if (c.inRegistryFolder) {
            ASSERT_NO_FATAL_FAILURE(UseApplicomFolder(QY_APPLICOM_DIR));
        }
        ASSERT_NO_FATAL_FAILURE(StartAndEnd(c.status));
    }
}

// A release without every entry point is not kept: the next start looks for the library again and, finding
// the whole one, serves; a start after a terminate resolves anew too (a short release found then is refused
// rather than taken for the library that was loaded before).
TEST_F(SarnetStart, EveryStartResolvesTheLibraryAnew) {
    UseStandIns(QY_APPLICOM_SHORT_DIR);
    EXPECT_EQ(api().InitializeVEXAServer(), 32905u);
    EXPECT_EQ(api().InitializeVEXAServer(), 32905u) << "not 'loaded already' over a partial table";
    UseStandIns(QY_APPLICOM_DIR);
    ASSERT_NO_FATAL_FAILURE(StartAndEnd(0));
    UseStandIns(QY_APPLICOM_SHORT_DIR);
    EXPECT_EQ(api().InitializeVEXAServer(), 32905u);
    UseStandIns(QY_APPLICOM_DIR);
    ASSERT_NO_FATAL_FAILURE(StartAndEnd(0));
}

// Every worker opens the library for its own thread before its first transfer and closes it after its last.
TEST_F(SarnetHostTest, EachResourceWorkerOpensAndClosesTheLibrary) {
    ASSERT_EQ(Control().AddBoard(1), 0);
    ASSERT_EQ(Control().AddBoard(2), 0);
    ASSERT_NO_FATAL_FAILURE(Start({LocalResource("Board1", 1), LocalResource("Board2", 2)},
                                  {LocalDevice("A", "Board1"), LocalDevice("B", "Board2")}));
    const DWORD a = Point("A", "W1", VT_I2);
    const DWORD b = Point("B", "W1", VT_I2);
    EXPECT_EQ(ReadOnce(a, 2).status, 0u);
    EXPECT_EQ(ReadOnce(b, 2).status, 0u);
    EXPECT_EQ(Control().Calls("initbus"), 2u);
    ASSERT_EQ(Terminate(), 0u);
    EXPECT_EQ(Control().Calls("exitbus"), 2u);
}

}  // namespace
}  // namespace qy::sarnet::test
