// Grouped advises through the C API in front of the dtl32.dll stand-in: which definitions the library was
// asked to transfer each cycle (its per-address counts) shows whether advises were read as one block.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "tests/serverhost/wenlow_host.h"

namespace qy::wenlow::test {
namespace {

constexpr VARTYPE kI2 = 2;
constexpr DWORD kRate = 40;
constexpr DWORD kStopped = 0x8000;

class WenlowGrouping : public WenlowHostTest {
protected:
    // Advises at kRate on the PLC-5, user data from, from + 1, ..., each into buffers[user data - 1].
    std::vector<DWORD> Advise(const std::vector<DWORD>& points, std::vector<HostBytes>& buffers, DWORD from = 1) {
        const DWORD completion = AsyncCompletion();
        std::vector<DWORD> tasks;
        for (std::size_t i = 0; i < points.size(); ++i) {
            DWORD task = 0;
            HostBytes& buffer = buffers[from - 1 + i];
            EXPECT_EQ(api().Advise(points[i], kRate, FALSE, buffer.data(), static_cast<DWORD>(buffer.size()),
                                   completion, static_cast<DWORD>(from + i), &task),
                      0u);
            tasks.push_back(task);
        }
        return tasks;
    }
    bool OutstandingIs(unsigned n) {
        return Eventually([&] { return dtl_.Outstanding() == n; });
    }
    // With every transfer held, count reads on distinct words of N7 from N7:first, user data from userData:
    // all of them must start at once, which a device with an advise still counted as waiting (one at a time)
    // or a transaction still counted as outstanding (fewer than 3) would not do. Released, each ends well.
    void ThreeReadsStartAtOnce(int first, DWORD userData) {
        const DWORD completion = AsyncCompletion();
        std::vector<HostBytes> buffers(3, HostBytes(2, 0));
        dtl_.Hold(1);
        const unsigned reads = dtl_.Calls(dtl_ordinal::kRead);
        for (DWORD i = 0; i < 3; ++i) {
            DWORD task = 0;
            ASSERT_EQ(api().ReadA(Point("PLC5", "N7:" + std::to_string(first + static_cast<int>(i)), kI2, 1),
                                  buffers[i].data(), 2, completion, userData + i, &task),
                      0u);
        }
        EXPECT_TRUE(OutstandingIs(3));
        EXPECT_EQ(dtl_.Calls(dtl_ordinal::kRead), reads + 3);
        dtl_.Hold(0);
        for (DWORD i = 0; i < 3; ++i) {
            ASSERT_TRUE(Results::Get().WaitFor(userData + i, 1));
            EXPECT_EQ(Results::Get().Of(userData + i).front().status, 0u);
        }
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

// Advises of one rate come due together, at the multiples of their rate on the monotonic clock. Returns just
// after one: an advise whose first cycle starts now is not due again for nearly a whole period.
void JustAfterACommonDueTime(DWORD rateMs) {
    timespec now{};
    ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &now), 0);
    const std::int64_t period = std::int64_t{rateMs} * 1'000'000;
    const std::int64_t ns = std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
    const std::int64_t at = (ns / period + 1) * period + 2'000'000;
    const timespec until{static_cast<time_t>(at / 1'000'000'000), static_cast<long>(at % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
    }
}

// A new advise N7:12 is picked while its neighbour N7:0 of the same rate has just read and is not due again:
// at 500 ms the neighbour is read early with it, in one block from the first cycle on, so the library never
// sees a transfer of N7:12; at 2000 ms the neighbour waits for its own time, and N7:12 is read once alone
// before the two, due together from then on, share the block.
struct EarlyCase {
    const char* name;
    DWORD rate;
    unsigned aloneReads;
};
class EarlyNeighbour : public WenlowGrouping, public ::testing::WithParamInterface<EarlyCase> {};

TEST_P(EarlyNeighbour, ANotYetDueNeighbourJoinsOnlyAtARateOfASecondOrLess) {
    const EarlyCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5("/MaxBlockSize=64;/MaxGapSize=8")}));
    Store<std::int16_t>('N', 7, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 13, 14, 15, 16});
    const DWORD completion = AsyncCompletion();
    const DWORD first = Point("PLC5", "N7:0", kI2, 10);
    const DWORD second = Point("PLC5", "N7:12", kI2, 4);
    HostBytes firstBuffer(20, 0), secondBuffer(8, 0);
    ASSERT_NO_FATAL_FAILURE(JustAfterACommonDueTime(c.rate));
    DWORD leader = 0, neighbour = 0;
    ASSERT_EQ(api().Advise(first, c.rate, FALSE, firstBuffer.data(), 20, completion, 1, &neighbour), 0u);
    ASSERT_TRUE(Results::Get().WaitFor(1, 1));
    ASSERT_EQ(api().Advise(second, c.rate, FALSE, secondBuffer.data(), 8, completion, 2, &leader), 0u);
    for (int cycle = 0; cycle < 3; ++cycle) ASSERT_NO_FATAL_FAILURE(Cycles(2, 1));
    EXPECT_EQ(dtl_.TransfersOf("N7:12"), c.aloneReads);
    EXPECT_EQ(Results::Get().Of(2).back().data, (HostBytes{13, 0, 14, 0, 15, 0, 16, 0}));
    ASSERT_NO_FATAL_FAILURE(Cycles(1, 1));
    const Result last = Results::Get().Of(1).back();
    EXPECT_EQ(last.status, 0u);
    EXPECT_EQ(last.data[0], 1);
    EXPECT_EQ(last.data[18], 10);
    EndTasks({leader, neighbour});
}

INSTANTIATE_TEST_SUITE_P(Rates, EarlyNeighbour,
                         ::testing::Values(EarlyCase{"Rate500", 500, 0}, EarlyCase{"Rate2000", 2000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A client that keeps the first result of advise 1 until the test lets it go: that advise's result stays in
// delivery (the results behind it wait on the callback thread).
struct SlowClient {
    static SlowClient& Get() {
        static SlowClient client;
        return client;
    }
    static void Record(DWORD task, DWORD status, void* buffer, DWORD size, double time, DWORD userData) {
        Results::Record(task, status, buffer, size, time, userData);
        SlowClient& client = Get();
        std::unique_lock lock(client.mutex);
        if (userData == 1) client.let.wait(lock, [&] { return !client.holding; });
    }
    void Hold(bool hold) {
        {
            std::lock_guard lock(mutex);
            holding = hold;
        }
        let.notify_all();
    }
    std::mutex mutex;
    std::condition_variable let;
    bool holding = false;
};

// N7:0 at 1000 ms has read three times while its client still holds the first result: the two results behind
// it fill both its slots.
// A new neighbour N7:12 picked then reads alone, and N7:0 is not read early into its block, where it would
// only have reported an overflow; released, N7:0 goes on without one.
TEST_F(WenlowGrouping, AnAdviseWhoseResultsAreStillWithItsClientIsNotReadEarly) {
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5("/MaxBlockSize=64;/MaxGapSize=8")}));
    Store<std::int16_t>('N', 7, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 13, 14, 15, 16});
    DWORD completion = 0;
    ASSERT_EQ(api().CreateAsynchCBCompletion(&SlowClient::Record, &completion), 0u);
    const DWORD first = Point("PLC5", "N7:0", kI2, 10);
    const DWORD second = Point("PLC5", "N7:12", kI2, 4);
    HostBytes firstBuffer(20, 0), secondBuffer(8, 0);
    SlowClient::Get().Hold(true);
    ASSERT_NO_FATAL_FAILURE(JustAfterACommonDueTime(1000));
    DWORD neighbour = 0, leader = 0;
    ASSERT_EQ(api().Advise(first, 1000, FALSE, firstBuffer.data(), 20, completion, 1, &neighbour), 0u);
    ASSERT_TRUE(Eventually([&] { return dtl_.TransfersOf("N7:0") == 3 && dtl_.Outstanding() == 0; }));
    ASSERT_EQ(api().Advise(second, 1000, FALSE, secondBuffer.data(), 8, completion, 2, &leader), 0u);
    ASSERT_TRUE(Eventually([&] { return dtl_.Calls(dtl_ordinal::kRead) == 4; }));
    SlowClient::Get().Hold(false);
    EXPECT_EQ(dtl_.TransfersOf("N7:12"), 1u) << "read alone";
    ASSERT_TRUE(Results::Get().WaitFor(1, 4));
    ASSERT_TRUE(Results::Get().WaitFor(2, 2));
    for (const Result& result : Results::Get().Of(1)) EXPECT_EQ(result.status, 0u);
    EXPECT_EQ(Results::Get().Of(2).back().data, (HostBytes{13, 0, 14, 0, 15, 0, 16, 0}));
    EndTasks({leader, neighbour});
}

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

// Stopping an advise while its read is outstanding, and two neighbouring advises while they wait to be
// grouped behind that read, leaves the device counting nothing: three reads then start at once.
TEST_F(WenlowGrouping, StoppingWaitingAndOutstandingAdvisesLeavesNothingCounted) {
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5("/MaxBlockSize=64;/MaxGapSize=8")}));
    std::vector<HostBytes> buffers{HostBytes(2, 0), HostBytes(20, 0), HostBytes(8, 0)};
    dtl_.Hold(1);
    std::vector<DWORD> tasks = Advise({Point("PLC5", "N7:150", kI2, 1)}, buffers);
    ASSERT_TRUE(OutstandingIs(1));
    const std::vector<DWORD> waiting = Advise({Point("PLC5", "N7:0", kI2, 10), Point("PLC5", "N7:12", kI2, 4)},
                                              buffers, 2);
    tasks.insert(tasks.end(), waiting.begin(), waiting.end());
    EXPECT_EQ(dtl_.Calls(dtl_ordinal::kRead), 1u) << "they wait behind the first";
    for (DWORD task : tasks) EXPECT_EQ(api().Stop(task), 0u);
    dtl_.Hold(0);
    for (DWORD task : tasks) {
        EXPECT_EQ(api().Wait(task, qy::test::kInfinite), 0u);
        EXPECT_EQ(api().Clear(task), 0u);
    }
    for (DWORD i : {1u, 2u, 3u}) EXPECT_EQ(Results::Get().Of(i).back().status, kStopped) << i;
    EXPECT_EQ(dtl_.Calls(dtl_ordinal::kRead), 1u);
    ASSERT_NO_FATAL_FAILURE(ThreeReadsStartAtOnce(160, 10));
}

// Terminate while two neighbouring advises wait to be grouped behind a read the library holds: no block is
// defined and nothing is started after it began, each task ends once with 0x8000, the library is left with no
// transfer, and the server started again starts three reads at once.
TEST_F(WenlowGrouping, TerminateWhileAdvisesWaitGroupsNothingAndLeavesNothingCounted) {
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5("/MaxBlockSize=64;/MaxGapSize=8")}));
    const DWORD completion = AsyncCompletion();
    dtl_.Hold(1);
    HostBytes readBuffer(2, 0);
    DWORD read = 0;
    ASSERT_EQ(api().ReadA(Point("PLC5", "N7:100", kI2, 1), readBuffer.data(), 2, completion, 3, &read), 0u);
    ASSERT_TRUE(OutstandingIs(1));
    std::vector<HostBytes> buffers{HostBytes(20, 0), HostBytes(8, 0)};
    Advise({Point("PLC5", "N7:0", kI2, 10), Point("PLC5", "N7:12", kI2, 4)}, buffers);
    const unsigned definitions = dtl_.Calls(dtl_ordinal::kDefine);
    EXPECT_EQ(dtl_.Calls(dtl_ordinal::kRead), 1u) << "the advises wait behind the read";

    EXPECT_EQ(Terminate(), 0u);
    EXPECT_EQ(dtl_.Calls(dtl_ordinal::kDefine), definitions) << "no block defined";
    EXPECT_EQ(dtl_.Calls(dtl_ordinal::kRead), 1u);
    EXPECT_EQ(dtl_.Outstanding(), 0u);
    dtl_.Hold(0);
    for (DWORD i : {1u, 2u, 3u}) {
        const std::vector<Result> told = Results::Get().Of(i);
        ASSERT_EQ(told.size(), 1u) << i;
        EXPECT_EQ(told.front().status, kStopped) << i;
    }
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(ThreeReadsStartAtOnce(150, 10));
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
