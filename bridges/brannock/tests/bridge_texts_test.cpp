// The bridge's messages as the program reads them from its error string, and the error string left as it
// was when there is nothing to show or the host refuses to size it.
#include <gtest/gtest.h>

#include <string>

#include "bridges/brannock/bridge_texts.h"
#include "bridges/hostforms/host_forms.h"
#include "platform/graphlonrt/graphlonrt_control.h"

namespace qy::bridges {
namespace {

// Gives each test its own host string already holding "before", so an untouched string can be told
// from an emptied one.
class BridgeTextsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CopyToHostString("before", error_), 0); }
    void TearDown() override {
        // Clears any refusal a test has armed, so it cannot carry over into the next test.
        GnrtRefuseResizeAt(0);
        GnrtDisposeHandle(error_);
    }
    GnHandle error_ = AZNewHandle(0);
};

TEST_F(BridgeTextsTest, CodesShowTheBridgesOwnWording) {
    const struct {
        std::int32_t code;
        const char* text;
    } cases[] = {
        {kNullArguments, "Invalid procedure call!  One or more NULL input parameters."},
        {kServerNotRegistered, "The server name may be invalid or you may not have the necessary permissions to "
                               "access the system registry."},
        {kMissingEntryPoint, "The specified server does not support the required interface."},
        {kLoadFailed, "Failed to load the requested server dll."},
        {kBadLaunchPath, "The registered path for the server is invalid."},
        {kNoActiveDatabase, "Could not access/read a valid active moxl file from the system registry."},
        {32804, "An invalid WZ Handle was specified."},
        {32825, "The type coversion failed."},
        {32827, "The device is offline."},
        {32839, "An unknown error condition has occurred."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // One handle serves all the cases, so each text replaces a longer or shorter one and
        // leftovers from the previous case would show in the comparison.
        ASSERT_EQ(SetHostErrorText(c.code, error_), 0);
        EXPECT_EQ(ReadHostString(error_), c.text);
    }
}

TEST_F(BridgeTextsTest, NothingToShowLeavesTheErrorStringAsItWas) {
    // The codes sit at the table's edges: 5 just below its first row, 14 and 32800 at the ends of
    // the gap between the two ranges, 32813 in the hole, and 32840 just past the last row.
    for (const std::int32_t code : {0, 1, 5, 14, 32800, 32813, 32840, -1}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(SetHostErrorText(code, error_), 32800);
        EXPECT_EQ(ReadHostString(error_), "before");
    }
    // Code 32804 has a message, so only the null handle can cause this refusal.
    EXPECT_EQ(SetHostErrorText(32804, nullptr), 32800);
    // With a known code and a real handle, the refused resize is the only thing left to fail.
    GnrtRefuseResizeAt(1);
    EXPECT_EQ(SetHostErrorText(32804, error_), 32800);
    EXPECT_EQ(ReadHostString(error_), "before");
}

}  // namespace
}  // namespace qy::bridges
