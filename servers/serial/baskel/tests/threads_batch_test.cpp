// Due advises of one controller merged into one block read, through the C API, against the controller
// simulator: which advises share a read (area, rate, Max Transfer) and the value each one gets.
//
// Every scenario makes its advises due together without any sleep: the simulator holds the reply to a plain
// read (the gate) while the advises are created, so the worker is busy until all of them are queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "tests/serverhost/baskel_host.h"
#include "servers/serial/baskel/tests/hostlink_simulator.h"
#include "tests/serialkit/pty_pair.h"
#include "tests/serverhost/callback_results.h"
#include "tests/serverhost/task_load.h"

namespace qy::baskel::test {
namespace {

using baskel_test::HostLinkSimulator;
using baskel_test::SimController;
using qy::test::Result;
using qy::test::Results;

using qy::test::kNeverAgain;

std::string Framed(const std::string& text) { return text + HostLinkSimulator::Fcs(text) + "*\r"; }

struct AdviseRequest {
    std::string item;
    VARTYPE vt = VT_UI2;
    DWORD rate = kNeverAgain;
};

class BatchTest : public BaskelHostTest {
protected:
    void StartWith(int maxTransfer) {
        Results::Get().Clear();
        sim.Add(0);
        sim.Edit(0, [](SimController& c) {
            c.Area("DM")[100] = 0x1111;
            c.Area("DM")[150] = 0x2222;
            c.Area("IR")[10] = 0x0008;
        });
        Start({{"COM3", pty.slavePath(), 2000}},
              {{"PLC", "0", "COM3", Settings(maxTransfer), DeviceDef::Form::Text, {}, "No initialization"}});
        ASSERT_EQ(api().CreateAsynchCBCompletion(Results::Record, &completion_), 0u);
        blocker_ = Point("PLC", "LR:0", VT_UI2);
    }
    void TearDown() override {
        sim.Gate().Open();
        BaskelHostTest::TearDown();
    }

    // The advises, made due together behind a held read of the blocker; user data 1, 2, ... in order. The
    // frames before the advises' are counted while the blocker's reply is held.
    std::vector<DWORD> AdviseWhileBusy(const std::vector<AdviseRequest>& advises) {
        std::vector<qy::test::HeldAdvise> points;
        for (const AdviseRequest& wanted : advises) {
            points.push_back({Point("PLC", wanted.item, wanted.vt), wanted.rate});
        }
        return qy::test::AdviseWhileHeld(api(), sim.Gate(), held_, blocker_, 0, completion_, points, buffers_, 2,
                                         [&] { mark_ = sim.Requests().size(); });
    }

    std::vector<std::string> FramesAfterBlocker() const {
        const std::vector<std::string> all = sim.Requests();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(mark_, all.size())), all.end());
    }

    serialkit::PtyPair pty;
    HostLinkSimulator sim{pty.master()};
    DWORD completion_ = 0;
    DWORD blocker_ = 0;
    std::size_t held_ = 0;
    std::size_t mark_ = 0;
    std::deque<Bytes> buffers_;
};

TEST_F(BatchTest, AdvisesWithinMaxTransferShareOneBlock) {
    StartWith(100);
    const std::vector<DWORD> tasks = AdviseWhileBusy({{"DM:100"}, {"DM:150"}});
    const std::vector<Result> results = Results::Get().FirstOfEach(2);
    EXPECT_EQ(results[0].status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(results[0].data), 0x1111);
    EXPECT_EQ(results[1].status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(results[1].data), 0x2222);
    // 51 words come in two reply frames: the second is asked for with a CR.
    EXPECT_EQ(FramesAfterBlocker(), (std::vector<std::string>{Framed("@00RD01000051"), "\r"}));
    EndTasks(tasks);
}

TEST_F(BatchTest, WiderThanMaxTransferStayApart) {
    StartWith(25);
    const std::vector<DWORD> tasks = AdviseWhileBusy({{"DM:100"}, {"DM:150"}});
    const std::vector<Result> results = Results::Get().FirstOfEach(2);
    EXPECT_EQ(ValueOf<std::uint16_t>(results[1].data), 0x2222);
    EXPECT_EQ(FramesAfterBlocker(),
              (std::vector<std::string>{Framed("@00RD01000001"), Framed("@00RD01500001")}));
    EndTasks(tasks);
}

TEST_F(BatchTest, AreasAndRatesNeverShareAndBitsKeepTheirBit) {
    StartWith(100);
    const std::vector<DWORD> tasks =
        AdviseWhileBusy({{"DM:100"}, {"HR:100"}, {"DM:101", VT_UI2, kNeverAgain - 1}, {"IR:8"}, {"IR:10:3", VT_BOOL}});
    const std::vector<Result> results = Results::Get().FirstOfEach(5);
    for (const Result& r : results) EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(results[0].data), 0x1111);
    EXPECT_EQ(ValueOf<std::int16_t>(results[4].data), 1);  // the third word of IR:8, bit 3 only
    const std::vector<std::string> frames = FramesAfterBlocker();
    EXPECT_EQ(frames.size(), 4u);
    EXPECT_NE(std::find(frames.begin(), frames.end(), Framed("@00RR00080003")), frames.end());
    EndTasks(tasks);
}

TEST_F(BatchTest, AMemberStoppedMidCycleEndsWithItAndTheOthersGoOnAlone) {
    StartWith(100);
    constexpr DWORD kRate = 50;
    sim.Gate().Arm(1);  // after the blocker, the batch's first read is held too
    const std::vector<DWORD> tasks = AdviseWhileBusy({{"DM:100", VT_UI2, kRate}, {"DM:150", VT_UI2, kRate}});
    ASSERT_TRUE(sim.Gate().WaitHeld(2));
    ASSERT_EQ(FramesAfterBlocker(), std::vector<std::string>{Framed("@00RD01000051")});
    EXPECT_EQ(api().Stop(tasks[0]), 0u);
    sim.Gate().Release();
    // The stopped member's final result comes from the cycle that was running.
    EXPECT_EQ(api().Wait(tasks[0], 10'000), 0u);
    const std::vector<Result> stopped = Results::Get().Of(1);
    ASSERT_FALSE(stopped.empty());
    EXPECT_EQ(stopped.back().status, 0x8000u);
    EXPECT_EQ(api().Clear(tasks[0]), 0u);
    // The other member got its value from that cycle and goes on being advised, reading on its own.
    ASSERT_TRUE(Results::Get().WaitFor(2, 3));
    for (const Result& r : Results::Get().Of(2)) {
        EXPECT_EQ(r.status, 0u);
        EXPECT_EQ(ValueOf<std::uint16_t>(r.data), 0x2222);
    }
    const std::vector<std::string> frames = FramesAfterBlocker();
    EXPECT_NE(std::find(frames.begin(), frames.end(), Framed("@00RD01500001")), frames.end());
    EXPECT_EQ(std::count(frames.begin(), frames.end(), Framed("@00RD01000051")), 1);
    EndTasks({tasks[1]});
}

TEST_F(BatchTest, ABatchAndAnAdviseMadeLaterMergeIntoOneReadPerCycle) {
    StartWith(25);
    constexpr DWORD kRate = 50;
    std::vector<DWORD> tasks = AdviseWhileBusy({{"DM:100", VT_UI2, kRate}, {"DM:101", VT_UI2, kRate}});
    ASSERT_TRUE(Results::Get().WaitFor(2, 1));
    // Made while the first two are carried by their batch: read alone once, then due at the batch's instants.
    tasks.push_back(qy::test::AdviseOn(api(), Point("PLC", "DM:105", VT_UI2), kRate, completion_, 3, 2, buffers_));
    ASSERT_TRUE(Results::Get().WaitFor(3, 6));
    qy::test::ExpectOnlyMergedFromItsFirst(FramesAfterBlocker(), Framed("@00RD01000006"));
    for (const Result& r : Results::Get().Of(3)) EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(Results::Get().Of(1).back().data), 0x1111);
    EndTasks(tasks);
}

TEST_F(BatchTest, MaxTransferBelowTwoSwitchesBatchingOff) {
    StartWith(1);
    const std::vector<DWORD> tasks = AdviseWhileBusy({{"DM:100"}, {"DM:100"}});
    Results::Get().FirstOfEach(2);
    EXPECT_EQ(FramesAfterBlocker().size(), 2u);
    EndTasks(tasks);
}

}  // namespace
}  // namespace qy::baskel::test
