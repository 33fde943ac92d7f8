// Due advises of one slave grouped into one transaction, through the C API, against the slave simulator:
// which advises share a transaction (area, reference run, rate, Max Transfer in bytes), the bytes it reads
// and the value each member gets, and a member that stops.
//
// Every scenario makes its advises due together without any sleep: the simulator holds its answer to a
// plain read's enquiry (the gate) while the advises are created, so the worker is busy until all of them
// are queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "servers/serial/hollend/tests/directnet_simulator.h"
#include "tests/serverhost/hollend_host.h"
#include "tests/serialkit/pty_pair.h"
#include "tests/serverhost/callback_results.h"
#include "tests/serverhost/task_load.h"

namespace qy::hollend::test {
namespace {

using hollend_test::DirectNetSimulator;
using hollend_test::SimSlave;
using hollend_test::SimTransaction;
using qy::test::Result;
using qy::test::Results;

using qy::test::kNeverAgain;
constexpr DWORD kStopped = 0x8000;

struct AdviseRequest {
    std::string item;
    VARTYPE vt = VT_UI2;
    DWORD rate = kNeverAgain;
};

struct Read {
    char type;
    std::size_t reference;
    std::size_t bytes;
    bool operator==(const Read&) const = default;
};

class GroupingTest : public HollendHostTest {
protected:
    void StartWith(int maxTransfer) {
        Results::Get().Clear();
        sim.AddSlave(1);
        sim.Edit(1, [](SimSlave& s) {
            s.SetWord(0x401, 0x1111);
            s.SetWord(0x402, 0x2222);
            s.SetWord(0x403, 0x3333);
            s.bits2[257] = 0x08;  // X3
            s.bits2[258] = 0xA5;  // X10-X17
            s.bits2[259] = 0x3C;  // X20-X27
            s.SetWord(3840, 0x7377);
            s.SetWord(4097, 0x1000);
        });
        Start({{"COM3", pty.slavePath(), 2000}}, {{"PLC", "1", "COM3", Settings(3, maxTransfer)}});
        ASSERT_EQ(api().CreateAsynchCBCompletion(Results::Record, &completion_), 0u);
        blocker_ = Point("PLC", "TV:0", VT_UI2);
    }
    void TearDown() override {
        sim.Gate().Open();
        HollendHostTest::TearDown();
    }

    // The advises, made due together behind a held read of the blocker; user data 1, 2, ... in order. The
    // transactions before the advises' are counted while the blocker's is held.
    std::vector<DWORD> AdviseWhileBusy(const std::vector<AdviseRequest>& advises) {
        std::vector<qy::test::HeldAdvise> points;
        for (const AdviseRequest& wanted : advises) {
            points.push_back({Point("PLC", wanted.item, wanted.vt), wanted.rate});
        }
        return qy::test::AdviseWhileHeld(api(), sim.Gate(), held_, blocker_, 0, completion_, points, buffers_, 2, [&] {
            mark_ = sim.Transactions().size() + 1;  // the held read's own transaction comes first
        });
    }

    std::vector<Read> ReadsAfterBlocker() const {
        std::vector<Read> reads;
        const std::vector<SimTransaction> all = sim.Transactions();
        for (std::size_t i = mark_; i < all.size(); ++i) reads.push_back({all[i].type, all[i].reference, all[i].bytes});
        return reads;
    }

    serialkit::PtyPair pty;
    DirectNetSimulator sim{pty.master()};
    DWORD completion_ = 0;
    DWORD blocker_ = 0;
    std::size_t held_ = 0;
    std::size_t mark_ = 0;
    std::deque<Bytes> buffers_;
};

TEST_F(GroupingTest, NeighbouringWordsShareOneTransaction) {
    StartWith(100);
    const std::vector<DWORD> tasks = AdviseWhileBusy({{"DW:2000"}, {"DW:2001"}});
    const std::vector<Result> results = Results::Get().FirstOfEach(2);
    EXPECT_EQ(results[0].status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(results[0].data), 0x1111);
    EXPECT_EQ(results[1].status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(results[1].data), 0x2222);
    // Two words are four bytes: no more is read than the members cover.
    EXPECT_EQ(ReadsAfterBlocker(), (std::vector<Read>{{'1', 0x401, 4}}));
    EndTasks(tasks);
}

TEST_F(GroupingTest, RatesRunsAndMaxTransferKeepAdvisesApart) {
    StartWith(3);  // below two words
    std::vector<DWORD> tasks = AdviseWhileBusy({{"DW:2000"}, {"DW:2001"}, {"DW:2002", VT_UI2, kNeverAgain - 1}});
    const std::vector<Result> results = Results::Get().FirstOfEach(3);
    EXPECT_EQ(ValueOf<std::uint16_t>(results[2].data), 0x3333);
    EXPECT_EQ(ReadsAfterBlocker().size(), 3u);
    EndTasks(tasks);
}

TEST_F(GroupingTest, NoGroupAcrossAGapInTheReferences) {
    StartWith(1000);
    // DW:7377 is reference 3840, DW:10000 reference 4097: 516 bytes apart, but 3841-4096 do not exist.
    const std::vector<DWORD> tasks = AdviseWhileBusy({{"DW:7377"}, {"DW:10000"}});
    const std::vector<Result> results = Results::Get().FirstOfEach(2);
    EXPECT_EQ(results[0].status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(results[0].data), 0x7377);
    EXPECT_EQ(results[1].status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(results[1].data), 0x1000);
    EXPECT_EQ(ReadsAfterBlocker(), (std::vector<Read>{{'1', 3840, 2}, {'1', 4097, 2}}));
    EndTasks(tasks);
}

TEST_F(GroupingTest, MaxTransferOneGroupsNothing) {
    StartWith(1);
    const std::vector<DWORD> tasks = AdviseWhileBusy({{"DW:2000"}, {"DW:2000"}});
    Results::Get().FirstOfEach(2);
    EXPECT_EQ(ReadsAfterBlocker().size(), 2u);
    EndTasks(tasks);
}

TEST_F(GroupingTest, BitAreaMembersGetTheirOwnBytesAndBits) {
    StartWith(100);
    // X:0 and X:10 (bytes), bit X3, and a word through the native form on X10-X27 (working type bytes, two
    // of them): every member is placed by its byte, not by its bit number.
    const std::vector<DWORD> tasks = AdviseWhileBusy(
        {{"X:0", VT_UI1}, {"X:10", VT_UI1}, {"X:3", VT_BOOL}, {"32:258", VT_UI2}});
    const std::vector<Result> results = Results::Get().FirstOfEach(4);
    for (const Result& r : results) EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(results[0].data[0], 0x08);
    EXPECT_EQ(results[1].data[0], 0xA5);
    EXPECT_EQ(ValueOf<std::int16_t>(results[2].data), 1);
    EXPECT_EQ(ValueOf<std::uint16_t>(results[3].data), 0x3CA5);
    EXPECT_EQ(ReadsAfterBlocker(), (std::vector<Read>{{'2', 257, 3}}));
    EndTasks(tasks);
}

TEST_F(GroupingTest, AGroupAndAnAdviseMadeLaterMergeIntoOneTransactionPerCycle) {
    StartWith(100);
    constexpr DWORD kRate = 50;
    std::vector<DWORD> tasks = AdviseWhileBusy({{"DW:2000", VT_UI2, kRate}, {"DW:2001", VT_UI2, kRate}});
    ASSERT_TRUE(Results::Get().WaitFor(2, 1));
    // Made while the first two are carried by their group: read alone once, then due at the group's instants.
    tasks.push_back(qy::test::AdviseOn(api(), Point("PLC", "DW:2002", VT_UI2), kRate, completion_, 3, 2, buffers_));
    ASSERT_TRUE(Results::Get().WaitFor(3, 6));
    qy::test::ExpectOnlyMergedFromItsFirst(ReadsAfterBlocker(), Read{'1', 0x401, 6});
    for (const Result& r : Results::Get().Of(3)) EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(Results::Get().Of(3).back().data), 0x3333);
    EXPECT_EQ(ValueOf<std::uint16_t>(Results::Get().Of(1).back().data), 0x1111);
    EndTasks(tasks);
}

TEST_F(GroupingTest, AStoppedMemberEndsAndTheOthersRunOn) {
    StartWith(100);
    const std::vector<DWORD> tasks = AdviseWhileBusy({{"DW:2000", VT_UI2, 20}, {"DW:2001", VT_UI2, 20},
                                                      {"DW:2002", VT_UI2, 20}});
    Results::Get().FirstOfEach(3);
    EXPECT_EQ(ReadsAfterBlocker().front(), (Read{'1', 0x401, 6}));
    ASSERT_EQ(api().Stop(tasks[1]), 0u);
    ASSERT_EQ(api().Wait(tasks[1], 10'000), 0u);
    EXPECT_EQ(api().Clear(tasks[1]), 0u);
    const std::size_t first = Results::Get().Of(1).size();
    const std::size_t third = Results::Get().Of(3).size();
    ASSERT_TRUE(Results::Get().WaitFor(1, first + 3));
    ASSERT_TRUE(Results::Get().WaitFor(3, third + 3));
    EXPECT_EQ(Results::Get().Of(2).back().status, kStopped);
    for (DWORD data : {1u, 3u}) {
        const std::vector<Result> results = Results::Get().Of(data);
        for (const Result& r : results) EXPECT_EQ(r.status, 0u) << data;
        EXPECT_EQ(ValueOf<std::uint16_t>(results.back().data), data == 1 ? 0x1111 : 0x3333);
    }
    EndTasks({tasks[0], tasks[2]});
}

}  // namespace
}  // namespace qy::hollend::test
