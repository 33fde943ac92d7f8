// The dtl32.dll stand-in's library threads: held transfers end late, when released, each once; once ordinal
// 35 or 75 has returned no callback and no buffer write follows for what it ended, also while completions are
// running on the library threads at that moment.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/dtl32/tests/dtl32_fixture.h"

namespace qy::dtl32::test {
namespace {

const std::string kPlc5 = ",MODIFY,AB:LOCAL/C:2,12,PLC5,0";

TEST_F(Dtl32, HeldTransfersEndLateAndOnceWhenReleased) {
    const std::int16_t stored[2] = {11, 12};
    ASSERT_EQ(control_.WriteMemory(0, 012, 'N', 7, 0, 2, const_cast<std::int16_t*>(stored)), 0);
    const std::uint32_t id = Define("N7:0,2,WORD" + kPlc5);
    control_.Hold(1);
    std::int16_t buffers[5][2] = {};
    for (std::uint32_t n = 0; n < 5; ++n) ASSERT_EQ(read_(id, buffers[n], 10, Record, n), 0u);
    EXPECT_EQ(control_.Outstanding(), 5u);
    EXPECT_EQ(control_.MostOutstanding(), 5u);
    for (std::uint32_t n = 0; n < 5; ++n) EXPECT_EQ(Outcomes()[n].calls, 0) << "held past its 10 ms limit";
    control_.Hold(0);
    for (std::uint32_t n = 0; n < 5; ++n) {
        Outcomes()[n].WaitCalled();
        EXPECT_EQ(Outcomes()[n].status, 0u) << "a late callback carries its result, not a time-out";
        EXPECT_EQ(buffers[n][1], 12);
    }
    // A barrier transfer: once it has ended the library threads have passed every earlier one.
    ASSERT_EQ(read_(id, buffers[0], 1000, Record, 10), 0u);
    Outcomes()[10].WaitCalled();
    for (std::uint32_t n = 0; n < 5; ++n) EXPECT_EQ(Outcomes()[n].calls, 1);
}

TEST_F(Dtl32, NothingFollowsHeldTransfersEndedByUndefineOrUninitialise) {
    for (const int ordinal : {35, 75}) {
        SCOPED_TRACE(ordinal);
        Network();
        const std::uint32_t id = Define("N7:0,2,WORD" + kPlc5);
        control_.Hold(1);
        std::int16_t buffers[4][2];
        std::memset(buffers, 0x5A, sizeof buffers);
        for (std::uint32_t n = 0; n < 4; ++n) ASSERT_EQ(read_(id, buffers[n], 1000, Record, n), 0u);
        ASSERT_EQ(ordinal == 35 ? undefine_(id) : uninit_(0), 0u);
        EXPECT_EQ(control_.Outstanding(), 0u);
        control_.Hold(0);
        if (ordinal == 75) {
            ASSERT_EQ(init_(100), 0u);
            ASSERT_EQ(open_(0, "AB_ETH-1", 2000), 0u);
        }
        std::int16_t barrier[2];
        ASSERT_EQ(read_(Define("N7:0,2,WORD" + kPlc5), barrier, 1000, Record, 20), 0u);
        Outcomes()[20].WaitCalled();
        for (std::uint32_t n = 0; n < 4; ++n) {
            EXPECT_EQ(Outcomes()[n].calls, 0);
            EXPECT_EQ(buffers[n][0], 0x5A5A);
        }
    }
}

std::atomic<bool> gEnded{false};
std::atomic<int> gAfterEnd{0};
std::atomic<int> gCalls{0};
// A slow completion procedure, so that some are running when the library is uninitialised.
void SlowCompletion(std::uint32_t, std::uint32_t) {
    if (gEnded.load()) ++gAfterEnd;
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    if (gEnded.load()) ++gAfterEnd;
    ++gCalls;
}

TEST_F(Dtl32, NoCallbackStartsOrRunsOnAfterUninitialiseReturnsWhileCompletionsRun) {
    control_.SetLatency(100);
    std::vector<std::array<std::int16_t, 2>> buffers(40);
    for (int round = 0; round < 20; ++round) {
        gEnded = false;
        gAfterEnd = 0;
        gCalls = 0;
        const std::uint32_t id = Define("N7:0,2,WORD" + kPlc5);
        for (std::uint32_t n = 0; n < 40; ++n) ASSERT_EQ(read_(id, buffers[n].data(), 1000, SlowCompletion, n), 0u);
        while (gCalls.load() == 0) std::this_thread::yield();  // completions are under way
        ASSERT_EQ(uninit_(0), 0u);
        gEnded = true;
        EXPECT_EQ(control_.Outstanding(), 0u);
        const int calls = gCalls.load();
        ASSERT_EQ(init_(100), 0u);
        ASSERT_EQ(open_(0, "AB_ETH-1", 2000), 0u);
        std::int16_t barrier[2];
        ASSERT_EQ(read_(Define("N7:0,2,WORD" + kPlc5), barrier, 1000, Record, 0), 0u);
        Outcomes()[0].WaitCalled();
        Outcomes()[0].calls = 0;
        EXPECT_EQ(gAfterEnd.load(), 0) << "round " << round;
        EXPECT_EQ(gCalls.load(), calls) << "round " << round;
        EXPECT_LE(calls, 40);
    }
}

}  // namespace
}  // namespace qy::dtl32::test
