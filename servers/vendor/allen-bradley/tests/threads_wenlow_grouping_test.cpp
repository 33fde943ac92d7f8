// Grouped advises through the C API in front of the dtl32.dll stand-in: which definitions the library was
// asked to transfer each cycle (its per-address counts) shows whether advises were read as one block.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "tests/serverhost/wenlow_host.h"

namespace qy::wenlow::test {
namespace {

constexpr VARTYPE kI2 = 2;
constexpr DWORD kRate = 40;

class WenlowGrouping : public WenlowHostTest {
protected:
    // Advises at kRate on the PLC-5, user data 1, 2, ...
    std::vector<DWORD> Advise(const std::vector<DWORD>& points, std::vector<HostBytes>& buffers) {
        const DWORD completion = AsyncCompletion();
        std::vector<DWORD> tasks;
        for (std::size_t i = 0; i < points.size(); ++i) {
            DWORD task = 0;
            EXPECT_EQ(api().Advise(points[i], kRate, FALSE, buffers[i].data(), static_cast<DWORD>(buffers[i].size()),
                                   completion, static_cast<DWORD>(i + 1), &task),
                      0u);
            tasks.push_back(task);
        }
        return tasks;
    }
    bool OutstandingIs(unsigned n) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (dtl_.Outstanding() != n) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the stand-in has no wait for its counts
        }
        return true;
    }
    // Waits for `more` further results of advise userData.
    void Cycles(DWORD userData, std::size_t more) {
        const std::size_t now = Results::Get().Of(userData).size();
        ASSERT_TRUE(Results::Get().WaitFor(userData, now + more)) << userData;
    }
};

// N7:0 count 10 and N7:12 count 4 at one rate: with a gap of 8 bytes allowed they are read as one block
// (the library stops seeing transfers of N7:12 while both go on delivering the controller's values); with
// 2 bytes they stay apart.
class GapLimit : public WenlowGrouping, public ::testing::WithParamInterface<const char*> {};

TEST_P(GapLimit, NeighbouringAdvisesOfOneFileAndRateShareOneReadWithinTheGap) {
    const std::string settings = GetParam();
    const bool grouped = settings.ends_with("=8");
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5(settings)}));
    Store<std::int16_t>('N', 7, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 13, 14, 15, 16});
    std::vector<HostBytes> buffers{HostBytes(20, 0), HostBytes(8, 0)};
    const std::vector<DWORD> tasks =
        Advise({Point("PLC5", "N7:0", kI2, 10), Point("PLC5", "N7:12", kI2, 4)}, buffers);
    ASSERT_NO_FATAL_FAILURE(Cycles(1, 4));
    ASSERT_NO_FATAL_FAILURE(Cycles(2, 4));
    const unsigned apart = dtl_.TransfersOf("N7:12");
    ASSERT_NO_FATAL_FAILURE(Cycles(1, 4));
    ASSERT_NO_FATAL_FAILURE(Cycles(2, 4));
    if (grouped) {
        EXPECT_EQ(dtl_.TransfersOf("N7:12"), apart) << "read within the block N7:0, count 16";
    } else {
        EXPECT_GE(dtl_.TransfersOf("N7:12"), apart + 4);
    }
    const Result last = Results::Get().Of(2).back();
    EXPECT_EQ(last.status, 0u);
    EXPECT_EQ(last.data, (HostBytes{13, 0, 14, 0, 15, 0, 16, 0}));
    EXPECT_EQ(Results::Get().Of(1).back().data[18], 10);
    EndTasks(tasks);
}

INSTANTIATE_TEST_SUITE_P(Settings, GapLimit,
                         ::testing::Values("/MaxBlockSize=64;/MaxGapSize=8", "/MaxBlockSize=64;/MaxGapSize=2"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Gap8" : "Gap2"); });

// A bit member of a word block receives its bit as 0 or 1; stopping one member dissolves the batch and the
// others go on (and are grouped again).
TEST_F(WenlowGrouping, ABitMemberReceivesItsBitAndAStoppedMemberLeavesTheOthersRunning) {
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5("/MaxBlockSize=64;/MaxGapSize=8")}));
    Store<std::int16_t>('B', 3, 0, {0, 0, 0, 0, 1 << 3, 0, 0, 0});
    std::vector<HostBytes> buffers{HostBytes(16, 0), HostBytes(2, 0xEE), HostBytes(2, 0)};
    const std::vector<DWORD> tasks = Advise(
        {Point("PLC5", "B3:0", kI2, 8), Point("PLC5", "B3:4/3", kI2, 1), Point("PLC5", "B3:6", kI2, 1)}, buffers);
    ASSERT_NO_FATAL_FAILURE(Cycles(2, 4));
    const unsigned bitReads = dtl_.TransfersOf("B3:4/3");
    ASSERT_NO_FATAL_FAILURE(Cycles(2, 4));
    EXPECT_EQ(dtl_.TransfersOf("B3:4/3"), bitReads) << "grouped";
    EXPECT_EQ(Results::Get().Of(2).back().data, (HostBytes{1, 0}));

    EndTasks({tasks[0]});
    Store<std::int16_t>('B', 3, 6, {0x66});
    ASSERT_NO_FATAL_FAILURE(Cycles(2, 3));
    ASSERT_NO_FATAL_FAILURE(Cycles(3, 3));
    EXPECT_EQ(Results::Get().Of(2).back().data, (HostBytes{1, 0}));
    EXPECT_EQ(Results::Get().Of(3).back().data, (HostBytes{0x66, 0}));
    EndTasks({tasks[1], tasks[2]});
}

// On a device that groups, the manager starts no transaction while advises wait to be grouped and one is
// outstanding, and no more than 3 while none wait: what the library was asked to start shows it.
TEST_F(WenlowGrouping, AGroupingDeviceStartsFewerTransactionsWhileAdvisesWait) {
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5("/MaxBlockSize=64;/MaxGapSize=8")}));
    const DWORD completion = AsyncCompletion();
    dtl_.Hold(1);
    std::vector<HostBytes> buffers(6, HostBytes(2, 0));
    DWORD first = 0;
    ASSERT_EQ(api().ReadA(Point("PLC5", "N7:0", kI2, 1), buffers[0].data(), 2, completion, 1, &first), 0u);
    ASSERT_TRUE(OutstandingIs(1));
    DWORD advise = 0;
    ASSERT_EQ(api().Advise(Point("PLC5", "N7:50", kI2, 1), 600'000, FALSE, buffers[1].data(), 2, completion, 2,
                           &advise),
              0u);
    DWORD second = 0;
    ASSERT_EQ(api().ReadA(Point("PLC5", "N7:60", kI2, 1), buffers[2].data(), 2, completion, 3, &second), 0u);
    // The advise waits to be grouped until it is picked, and the read behind it waits with it: only the
    // first read is out.
    EXPECT_FALSE(Results::Get().WaitFor(3, 1, std::chrono::milliseconds(100)));
    EXPECT_EQ(dtl_.Calls(dtl_ordinal::kRead), 1u);
    dtl_.Hold(0);
    for (DWORD i : {1u, 2u, 3u}) ASSERT_TRUE(Results::Get().WaitFor(i, 1)) << i;

    // Nothing waits now (the advise was picked): 3 transactions at a time, the others queued.
    dtl_.Hold(1);
    const unsigned reads = dtl_.Calls(dtl_ordinal::kRead);
    for (DWORD i = 3; i < 6; ++i) {
        DWORD task = 0;
        ASSERT_EQ(api().ReadA(Point("PLC5", "N7:" + std::to_string(70 + i), kI2, 1), buffers[i].data(), 2, completion,
                              i + 1, &task),
                  0u);
    }
    DWORD last = 0;
    HostBytes lastBuffer(2, 0);
    ASSERT_EQ(api().ReadA(Point("PLC5", "N7:90", kI2, 1), lastBuffer.data(), 2, completion, 7, &last), 0u);
    ASSERT_TRUE(OutstandingIs(3));
    EXPECT_FALSE(Results::Get().WaitFor(7, 1, std::chrono::milliseconds(100)));
    EXPECT_EQ(dtl_.Calls(dtl_ordinal::kRead), reads + 3);
    dtl_.Hold(0);
    for (DWORD i : {4u, 5u, 6u, 7u}) ASSERT_TRUE(Results::Get().WaitFor(i, 1)) << i;
    EndTasks({advise});
}

// An A-file (character) advise is never grouped.
TEST_F(WenlowGrouping, CharacterAdvisesAreNeverGrouped) {
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5("/MaxBlockSize=64;/MaxGapSize=8")}));
    std::vector<HostBytes> buffers{HostBytes(2, 0), HostBytes(2, 0)};
    const std::vector<DWORD> tasks =
        Advise({Point("PLC5", "A9:0", 16, 2), Point("PLC5", "A9:1", 16, 2)}, buffers);
    ASSERT_NO_FATAL_FAILURE(Cycles(1, 3));
    ASSERT_NO_FATAL_FAILURE(Cycles(2, 3));
    const unsigned second = dtl_.TransfersOf("A9:1");
    ASSERT_NO_FATAL_FAILURE(Cycles(2, 3));
    EXPECT_GE(dtl_.TransfersOf("A9:1"), second + 3);
    EndTasks(tasks);
}

}  // namespace
}  // namespace qy::wenlow::test
