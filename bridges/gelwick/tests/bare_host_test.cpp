// The proxy in a program that exports no host function table: a Graphlon host ends at the bind with the
// fatal box and exit code 1, in a child process; a Pontrel host never binds it and goes on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bridges/gelwick/gelwick_api.h"
#include "platform/pnrt/pnrt_control.h"

namespace {

// One item row, one device row, each 8 bytes wide, in plain memory standing for the host's blocks.
struct Tables {
    std::uint8_t devices[16] = {1, 0, 0, 0, 8, 0, 0, 0, 'D'};
    std::uint8_t items[16] = {1, 0, 0, 0, 8, 0, 0, 0, 'I'};
    std::uint8_t* deviceBlock = devices;
    std::uint8_t* itemBlock = items;
};

std::uint8_t Init(Tables& t) {
    const std::int16_t kinds[] = {0};
    const std::int32_t values[] = {0};
    return ProxyInitServer("WZ Test", 1, &t.deviceBlock, &t.itemBlock, kinds, kinds, 0, 0, values, values, 1, 2);
}

TEST(ProxyBareHost, GraphlonHostWithoutTheTableEndsWithTheBox) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qy::pnrt::SetPontrelHost(false);
            Tables t;
            Init(t);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "Fatal Error: GRAPHLON\\.LIB was not called from a Graphlon process\\.");
}

// The process ends through the run time's normal exit: the program's own exit handlers still run.
TEST(ProxyBareHost, TheProgramsExitHandlersRunAfterTheBox) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs("the program's exit handler ran\n", stderr); });
            qy::pnrt::SetPontrelHost(false);
            Tables t;
            Init(t);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "Fatal Error: GRAPHLON\\.LIB(.|\n)*the program's exit handler ran");
}

TEST(ProxyBareHost, PontrelHostNeverNeedsTheTable) {
    qy::pnrt::SetPontrelHost(true);
    qy::pnrt::Clear();
    Tables t;
    EXPECT_EQ(Init(t), 0);
    std::uint8_t* nameBlock = nullptr;
    std::int32_t remaining = 5;
    EXPECT_EQ(ShutdownServer(1, &nameBlock, 0, &remaining), 0);
    ASSERT_EQ(qy::pnrt::Messages().size(), 1u);
    EXPECT_EQ(qy::pnrt::Messages()[0].text, "Unable to connect to configuration database");
    ASSERT_EQ(qy::pnrt::Records().size(), 1u);
    const std::int32_t status = qy::pnrt::Records()[0].record.hostStatus;  // a packed field: copied out
    EXPECT_EQ(status, static_cast<std::int32_t>(0xFFFD802Bu));
}

}  // namespace
