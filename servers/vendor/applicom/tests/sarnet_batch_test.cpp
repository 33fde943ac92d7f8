// Advise batching in local mode through the C API, seen from the board's side: the getword (getbit) calls the
// stand-in recorded, with their address and count, and what each client received.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/applicom/applicom_control.h"
#include "tests/serverhost/sarnet_host.h"

namespace qy::sarnet::test {
namespace {

class SarnetBatch : public SarnetHostTest {
protected:
    void SetUp() override {
        SarnetHostTest::SetUp();
        ASSERT_EQ(Control().AddBoard(1), 0);
        std::uint16_t words[4] = {111, 222, 333, 444};
        ASSERT_EQ(Control().WriteBoard(1, 3, 10, 4, words), 0);
        ASSERT_NO_FATAL_FAILURE(Start({LocalResource("Board1", 1)}, {LocalDevice("PLC", "Board1")}));
        completion_ = AsyncCompletion();
        Control().RecordCalls(1);
    }
    // An advise of a one-word (or count-bit) point, results under userData.
    DWORD AdviseOn(const std::string& item, VARTYPE type, DWORD count, DWORD rate, DWORD userData) {
        const DWORD point = Point("PLC", item, type, count);
        buffers_.emplace_back(count * 2);
        DWORD task = 0;
        EXPECT_EQ(api().Advise(point, rate, FALSE, buffers_.back().data(), count * 2, completion_, userData, &task), 0u);
        return task;
    }
    std::vector<QyApplicomCall> Calls(const std::string& entry) {
        std::vector<QyApplicomCall> all(65536);
        all.resize(Control().CallRecord(all.data(), static_cast<unsigned>(all.size())));
        std::vector<QyApplicomCall> of;
        for (const QyApplicomCall& call : all)
            if (entry == call.entry) of.push_back(call);
        return of;
    }
    static bool Reads(const QyApplicomCall& call, std::uint32_t address, int count) {
        return call.address == address && call.count == count;
    }

    DWORD completion_ = 0;
    std::vector<std::vector<std::uint16_t>> buffers_;
};

// Rates 1000 and 1200 ms are within the window: once the batch is made (at the latest when the second advise
// seeds), every cycle is one getword of both words, and each client receives its own word.
TEST_F(SarnetBatch, AdjacentWordsWithinTheRateWindowShareOneReadPerCycle) {
    const DWORD a = AdviseOn("W10", VT_I2, 1, 1000, 1);
    const DWORD b = AdviseOn("W11", VT_I2, 1, 1200, 2);
    ASSERT_TRUE(Results::Get().WaitFor(1, 3));
    ASSERT_TRUE(Results::Get().WaitFor(2, 3));
    EndTasks({a, b});
    const std::vector<QyApplicomCall> reads = Calls("getword");
    const auto firstBatched = std::find_if(reads.begin(), reads.end(), [](const auto& c) { return Reads(c, 10, 2); });
    ASSERT_NE(firstBatched, reads.end()) << "the two words were never read together";
    EXPECT_LE(firstBatched - reads.begin(), 2) << "the batch is made by the second seed at the latest";
    for (auto call = firstBatched; call != reads.end(); ++call) EXPECT_TRUE(Reads(*call, 10, 2));
    for (const Result& r : Results::Get().Of(1)) {
        if (r.status == 0) {
            EXPECT_EQ(ValueOf<std::uint16_t>(r.data), 111);
        }
    }
    for (const Result& r : Results::Get().Of(2)) {
        if (r.status == 0) {
            EXPECT_EQ(ValueOf<std::uint16_t>(r.data), 222);
        }
    }
}

// Rates 1000 and 1300 ms are not: each word is read on its own, and each advise seeds once.
TEST_F(SarnetBatch, RatesOutsideTheWindowAreNeverMerged) {
    const DWORD a = AdviseOn("W10", VT_I2, 1, 1000, 1);
    const DWORD b = AdviseOn("W11", VT_I2, 1, 1300, 2);
    ASSERT_TRUE(Results::Get().WaitFor(1, 2));
    ASSERT_TRUE(Results::Get().WaitFor(2, 2));
    EndTasks({a, b});
    const std::vector<QyApplicomCall> reads = Calls("getword");
    EXPECT_GE(reads.size(), 4u);
    for (const QyApplicomCall& call : reads) EXPECT_EQ(call.count, 1) << call.address;
}

// A bit item of 200 bits passes the 128 bits a bit block holds: it is never merged with its neighbour.
TEST_F(SarnetBatch, ABitItemLongerThanTheBitBlockNeverMerges) {
    const DWORD a = AdviseOn("B0,200", VT_BOOL, 200, 100, 1);
    const DWORD b = AdviseOn("B200", VT_BOOL, 1, 100, 2);
    ASSERT_TRUE(Results::Get().WaitFor(1, 3));
    ASSERT_TRUE(Results::Get().WaitFor(2, 3));
    EndTasks({a, b});
    for (const QyApplicomCall& call : Calls("getbit")) {
        EXPECT_TRUE(Reads(call, 0, 200) || Reads(call, 200, 1)) << call.address << " " << call.count;
    }
}

// Three clients in one batch; stopping the middle one ends its advise with 0x8000, the batch dissolves, and
// the other two go on, merged again into one block that reads the gap along.
TEST_F(SarnetBatch, StoppingOneClientOfThreeDissolvesTheBatchAndTheOthersAreMergedAgain) {
    const DWORD a = AdviseOn("W10", VT_I2, 1, 100, 1);
    const DWORD b = AdviseOn("W11", VT_I2, 1, 100, 2);
    const DWORD c = AdviseOn("W12", VT_I2, 1, 100, 3);
    std::size_t seen = 0;
    for (int cycle = 0; cycle < 200 && seen == 0; ++cycle) {
        ASSERT_TRUE(Results::Get().WaitFor(1, static_cast<std::size_t>(cycle + 1)));
        const auto reads = Calls("getword");
        seen = static_cast<std::size_t>(std::count_if(reads.begin(), reads.end(), [](const auto& r) { return Reads(r, 10, 3); }));
    }
    ASSERT_GT(seen, 0u) << "the three words were never read together";
    ASSERT_EQ(api().Stop(b), 0u);
    ASSERT_EQ(api().Wait(b, 10'000), 0u);
    EXPECT_EQ(Results::Get().Of(2).back().status, 0x8000u);
    const std::size_t before = Calls("getword").size();
    const std::size_t firstCount = Results::Get().Of(1).size();
    const std::size_t thirdCount = Results::Get().Of(3).size();
    ASSERT_TRUE(Results::Get().WaitFor(1, firstCount + 3));
    ASSERT_TRUE(Results::Get().WaitFor(3, thirdCount + 3));
    EndTasks({a, c});
    EXPECT_EQ(api().Clear(b), 0u);
    const std::vector<QyApplicomCall> reads = Calls("getword");
    ASSERT_GT(reads.size(), before);
    EXPECT_TRUE(std::any_of(reads.begin() + static_cast<std::ptrdiff_t>(before), reads.end(),
                            [](const auto& r) { return Reads(r, 10, 3); }))
        << "the two that remain are merged again";
    for (DWORD client : {1u, 3u}) {
        const std::vector<Result> results = Results::Get().Of(client);
        EXPECT_EQ(results.back().status, 0x8000u);
        for (std::size_t i = 0; i + 1 < results.size(); ++i) {
            EXPECT_EQ(results[i].status, 0u);
            EXPECT_EQ(ValueOf<std::uint16_t>(results[i].data), client == 1 ? 111 : 333);
        }
    }
}

// Terminating the server with a batch queued gives every client its final 0x8000.
TEST_F(SarnetBatch, TerminateEndsEveryClientOfABatch) {
    AdviseOn("W10", VT_I2, 1, 50, 1);
    AdviseOn("W11", VT_I2, 1, 50, 2);
    AdviseOn("W13", VT_I2, 1, 50, 3);
    std::size_t seen = 0;
    for (int cycle = 0; cycle < 200 && seen == 0; ++cycle) {
        ASSERT_TRUE(Results::Get().WaitFor(1, static_cast<std::size_t>(cycle + 1)));
        const auto reads = Calls("getword");
        seen = static_cast<std::size_t>(std::count_if(reads.begin(), reads.end(), [](const auto& r) { return Reads(r, 10, 4); }));
    }
    ASSERT_GT(seen, 0u);
    ASSERT_EQ(Terminate(), 0u);
    for (DWORD client : {1u, 2u, 3u}) {
        const std::vector<Result> results = Results::Get().Of(client);
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results.back().status, 0x8000u) << client;
        EXPECT_EQ(std::count_if(results.begin(), results.end(), [](const Result& r) { return r.status == 0x8000u; }), 1)
            << client;
    }
}

}  // namespace
}  // namespace qy::sarnet::test
