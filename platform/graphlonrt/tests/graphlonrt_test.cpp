// The run-time stand-in as a bridge and a host see it: handles that move on every resize, zero-filled
// blocks, refused resizes, occurrences fired from other threads, clean-ups run with their mode, and the
// function table's two entries.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/graphlonrt/graphlon_runtime.h"
#include "platform/graphlonrt/graphlonrt_control.h"

namespace {

// Gives each test a fresh 4-byte handle and undoes the injected faults afterwards.
class HandleTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Refusals belong to the process-wide table, not to the fixture, so one left set would
        // fail a later test's resize.
        GnrtRefuseResizeAt(0);
        GnrtRefuseResizeOfSize(-1);
        GnrtDisposeHandle(handle_);
    }
    GnHandle handle_ = AZNewHandle(4);
};

TEST_F(HandleTest, EveryResizeMovesTheBlock) {
    ASSERT_NE(handle_, nullptr);
    std::memcpy(*handle_, "abcd", 4);
    // Starts with the current size, 4, to show that an unchanged size moves the block too; 0 shows
    // that an empty block still has an address.
    for (std::int32_t size : {4, 8, 2, 0, 16}) {
        SCOPED_TRACE(size);
        // Kept only to compare addresses; after the resize it points at freed memory and must not
        // be read.
        const std::uint8_t* before = *handle_;
        ASSERT_EQ(DSSetHandleSize(handle_, size), kGnNoError);
        EXPECT_NE(*handle_, before);
        EXPECT_EQ(GnrtHandleSize(handle_), size);
    }
}

TEST_F(HandleTest, ResizesKeepOrClearTheBytes) {
    std::memcpy(*handle_, "abcd", 4);
    ASSERT_EQ(DSSetHandleSize(handle_, 6), kGnNoError);
    EXPECT_EQ(std::memcmp(*handle_, "abcd", 4), 0);
    ASSERT_EQ(DSSetHandleSize(handle_, 2), kGnNoError);
    ASSERT_EQ(DSSetHandleSize(handle_, 4), kGnNoError);
    // Going through size 2 dropped "cd", so only the first two bytes are still defined.
    EXPECT_EQ(std::memcmp(*handle_, "ab", 2), 0);
    ASSERT_EQ(DSSetHSzClr(handle_, 300), kGnNoError);
    const std::vector<std::uint8_t> zeros(300, 0);
    EXPECT_EQ(std::memcmp(*handle_, zeros.data(), 300), 0);
    GnHandle fresh = AZNewHandle(5);
    EXPECT_EQ(std::memcmp(*fresh, zeros.data(), 5), 0);
    GnrtDisposeHandle(fresh);
}

TEST_F(HandleTest, RefusalsLeaveTheHandleAsItWas) {
    const struct {
        const char* name;
        std::int64_t at;
        std::int32_t size;
        std::int32_t asked;
        std::int32_t result;
    } cases[] = {
        {"the next call", 1, -1, 8, kGnMemoryFull},
        {"a chosen size", 0, 12, 12, kGnMemoryFull},
        {"another size passes", 0, 12, 13, kGnNoError},
        {"negative size", 0, -1, -4, kGnArgumentError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings the block back to 4 bytes, which matters after the case that grew it to 13. It
        // has to come before the refusal is set, since it counts as a call and would use up "the
        // next call".
        ASSERT_EQ(DSSetHandleSize(handle_, 4), kGnNoError);
        std::memcpy(*handle_, "abcd", 4);
        GnrtRefuseResizeAt(c.at);
        GnrtRefuseResizeOfSize(c.size);
        const std::uint8_t* before = *handle_;
        EXPECT_EQ(DSSetHSzClr(handle_, c.asked), c.result);
        if (c.result != kGnNoError) {
            EXPECT_EQ(*handle_, before);
            EXPECT_EQ(GnrtHandleSize(handle_), 4);
            EXPECT_EQ(std::memcmp(*handle_, "abcd", 4), 0);
        }
        // Otherwise a refused size would stay in force for the later cases and the calls below.
        GnrtRefuseResizeOfSize(-1);
    }
    // The refusal at a call number counts calls from when it was set, and only once.
    GnrtRefuseResizeAt(2);
    EXPECT_EQ(DSSetHandleSize(handle_, 5), kGnNoError);
    // The second call since the refusal was set; it also clears the refusal, so the same size
    // passes next.
    EXPECT_EQ(DSSetHandleSize(handle_, 6), kGnMemoryFull);
    EXPECT_EQ(DSSetHandleSize(handle_, 6), kGnNoError);
    // The address of a local pointer was never entered in the table, so the lookup fails.
    std::uint8_t* stray = nullptr;
    EXPECT_EQ(DSSetHandleSize(&stray, 4), kGnArgumentError);
}

TEST(OccurrenceTest, FiredFromOtherThreadsWakeTheWaiter) {
    // Counts last for the whole process, so the exact numbers below need 77 and 78 to be fired
    // nowhere else.
    constexpr GnOccurrence kOccurrence = 77;
    std::vector<std::thread> firing;
    for (int i = 0; i < 4; ++i) firing.emplace_back([] { Occur(kOccurrence); });
    // Four threads fire once each. It does not matter whether they fire before or during the wait,
    // because the count is kept.
    EXPECT_TRUE(GnrtWaitOccurrence(kOccurrence, 4, 10000));
    for (auto& t : firing) t.join();
    EXPECT_EQ(GnrtOccurrenceCount(kOccurrence), 4u);
    EXPECT_EQ(GnrtOccurrenceCount(kOccurrence + 1), 0u);
    // The count stays at 4, so this wait runs out after 1 ms.
    EXPECT_FALSE(GnrtWaitOccurrence(kOccurrence, 5, 1));
}

// A clean-up procedure receives only its data word, so it records its calls in a global.
std::vector<std::uint32_t> cleaned;
std::int32_t Clean(std::uint32_t data) {
    cleaned.push_back(data);
    return 0;
}

TEST(CleanupTest, RunsTheRegistrationsOfOneModeOnce) {
    EXPECT_EQ(RTSetCleanupProc(nullptr, 1, 2), kGnArgumentError);
    ASSERT_EQ(RTSetCleanupProc(&Clean, 11, 2), kGnNoError);
    ASSERT_EQ(RTSetCleanupProc(&Clean, 12, 3), kGnNoError);
    ASSERT_EQ(RTSetCleanupProc(&Clean, 13, 2), kGnNoError);
    // The refused null procedure was not stored, which leaves three.
    EXPECT_EQ(GnrtCleanupCount(), 3);
    EXPECT_EQ(GnrtRunCleanups(2), 2);
    // Mode 2 runs in registration order and skips 12, which waits under mode 3.
    EXPECT_EQ(cleaned, (std::vector<std::uint32_t>{11, 13}));
    EXPECT_EQ(GnrtRunCleanups(2), 0);
    EXPECT_EQ(GnrtRunCleanups(3), 1);
    EXPECT_EQ(cleaned.back(), 12u);
}

TEST(FunctionTableTest, HoldsResizeAndOccurAtTheirOffsets) {
    decltype(&DSSetHandleSize) resize = nullptr;
    decltype(&Occur) occur = nullptr;
    std::memcpy(&resize, GNRTTable + kGnTableResizeOffset, sizeof resize);
    std::memcpy(&occur, GNRTTable + kGnTableOccurOffset, sizeof occur);
    EXPECT_EQ(resize, &DSSetHandleSize);
    EXPECT_EQ(occur, &Occur);
}

}  // namespace
