// Due advises of one Optomux unit merged into one read, through the C API, against the controller
// simulator: the frames the unit sees and the value (or status) each advise gets.
//
// Every scenario makes its advises due together without any sleep: the simulator holds the reply to a
// plain read (the gate) while the advises are created, so the worker is busy until all of them are queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "servers/serial/velbrin/tests/optomux_simulator.h"
#include "tests/serverhost/velbrin_host.h"
#include "tests/serialkit/pty_pair.h"
#include "tests/serverhost/advise_step.h"
#include "tests/serverhost/callback_results.h"
#include "tests/serverhost/task_load.h"

namespace qy::velbrin::test {
namespace {

using qy::test::Result;
using qy::test::Results;
using velbrin_test::OptomuxSimulator;
using velbrin_test::SimUnit;

constexpr int kDigital = 3;
constexpr int kAnalog = 7;
using qy::test::kNeverAgain;

std::string Frame(const std::string& body) { return ">" + body + OptomuxSimulator::Checksum(body) + "\r"; }

struct AdviseRequest {
    std::string device;
    std::string item;
    VARTYPE vt;
    DWORD rate = kNeverAgain;
};

class BatchTest : public VelbrinHostTest {
protected:
    void SetUp() override {
        VelbrinHostTest::SetUp();
        Results::Get().Clear();
        sim.Add(kDigital, SimUnit::Digital());
        sim.Add(kAnalog, SimUnit::Analog());
        Start({{"COM3", pty.slavePath(), 2000}},
              {{"Dig", std::to_string(kDigital), "COM3", Settings(0, 0)},
               Analog("Ana", std::to_string(kAnalog), "COM3", Settings(0, 1))});
        EXPECT_EQ(api().CreateAsynchCBCompletion(Results::Record, &completion_), 0u);
        blocker_ = Point("Ana", "17:15", VT_I4);
        ASSERT_EQ(ReadOnce(blocker_, 4).status, 0u);  // configures the unit, so the blocker is one frame
    }
    void TearDown() override {
        sim.Gate().Open();
        VelbrinHostTest::TearDown();
    }

    // The advises, made due together behind a held read of the blocker; user data 1, 2, ... in order, each
    // given as many bytes as its type has. The frames before the advises' are counted while the blocker's
    // reply is held.
    std::vector<DWORD> AdviseWhileBusy(const std::vector<AdviseRequest>& advises) {
        std::vector<qy::test::HeldAdvise> points;
        for (const AdviseRequest& wanted : advises) {
            const DWORD size = wanted.vt == VT_I4 || wanted.vt == VT_R4 ? 4 : 2;
            points.push_back({Point(wanted.device, wanted.item, wanted.vt), wanted.rate, size});
        }
        return qy::test::AdviseWhileHeld(api(), sim.Gate(), held_, blocker_, 0, completion_, points, buffers_, 4,
                                         [&] { mark_ = sim.Requests().size(); });
    }

    // The frames after the blocker's read.
    std::vector<std::string> FramesAfterBlocker() const {
        const std::vector<std::string> all = sim.Requests();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(mark_, all.size())), all.end());
    }

    serialkit::PtyPair pty;
    OptomuxSimulator sim{pty.master()};
    DWORD completion_ = 0;
    DWORD blocker_ = 0;
    std::size_t held_ = 0;
    std::size_t mark_ = 0;
    std::deque<Bytes> buffers_;  // each advise's buffer, alive until the server ends
};

TEST_F(BatchTest, ThreeAnalogInputsShareOneFrameInPositionOrder) {
    sim.Edit(kAnalog, [](SimUnit& u) {
        u.analogInputs[0] = "1000";
        u.analogInputs[4] = "1444";
        u.analogInputs[5] = "1555";
    });
    const std::vector<DWORD> tasks =
        AdviseWhileBusy({{"Ana", "16:0", VT_I4}, {"Ana", "16:4", VT_I4}, {"Ana", "16:5", VT_I4}});
    const std::vector<Result> results = Results::Get().FirstOfEach(3);
    const std::int32_t expected[] = {0x000, 0x444, 0x555};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i].status, 0u) << i;
        EXPECT_EQ(ValueOf<std::int32_t>(results[i].data), expected[i]) << i;
    }
    EXPECT_EQ(FramesAfterBlocker(), (std::vector<std::string>{Frame("07H0031"), Frame("07L0031")}));
    EndTasks(tasks);
}

TEST_F(BatchTest, DigitalMembersTakeTheirOwnBits) {
    sim.Edit(kDigital, [](SimUnit& u) { u.inputStates = 0x0008; });
    // Two advises on position 3 make a one-bit mask: each must still see its bit set.
    const std::vector<DWORD> tasks = AdviseWhileBusy(
        {{"Dig", "00:1", VT_BOOL}, {"Dig", "00:3", VT_BOOL}, {"Dig", "00:3", VT_BOOL}});
    const std::vector<Result> results = Results::Get().FirstOfEach(3);
    const std::int16_t expected[] = {0, 1, 1};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i].status, 0u) << i;
        EXPECT_EQ(ValueOf<std::int16_t>(results[i].data), expected[i]) << i;
    }
    EXPECT_EQ(FramesAfterBlocker(), (std::vector<std::string>{Frame("03A"), Frame("03H000A"), Frame("03M")}));
    EndTasks(tasks);

    Results::Get().Clear();
    const std::vector<DWORD> same = AdviseWhileBusy({{"Dig", "00:3", VT_BOOL}, {"Dig", "00:3", VT_BOOL}});
    for (const Result& result : Results::Get().FirstOfEach(2)) {
        EXPECT_EQ(result.status, 0u);
        EXPECT_EQ(ValueOf<std::int16_t>(result.data), 1);
    }
    EXPECT_EQ(FramesAfterBlocker(), std::vector<std::string>{Frame("03M")});
    EndTasks(same);
}

TEST_F(BatchTest, ABadValueFailsOnlyItsMember) {
    sim.Edit(kAnalog, [](SimUnit& u) {
        u.analogInputs[6] = "1066";
        u.missing = 0x0004;         // position 2: no module
        u.analogInputs[1] = "0000";  // under range
        u.analogInputs[0] = "1010";
    });
    const std::vector<DWORD> tasks = AdviseWhileBusy(
        {{"Ana", "16:6", VT_I4}, {"Ana", "16:2", VT_I4}, {"Ana", "16:1", VT_I4}, {"Ana", "16:0", VT_I4}});
    const std::vector<Result> results = Results::Get().FirstOfEach(4);
    EXPECT_EQ(results[0].status, 0u);
    EXPECT_EQ(ValueOf<std::int32_t>(results[0].data), 0x66);
    EXPECT_EQ(results[1].status, 33002u);
    EXPECT_EQ(ValueOf<std::int32_t>(results[1].data), 0);
    EXPECT_EQ(results[2].status, 33003u);
    EXPECT_EQ(ValueOf<std::int32_t>(results[2].data), 0);
    EXPECT_EQ(results[3].status, 0u);
    EXPECT_EQ(ValueOf<std::int32_t>(results[3].data), 0x10);
    EXPECT_EQ(FramesAfterBlocker(), (std::vector<std::string>{Frame("07H0047"), Frame("07L0047")}));
    EndTasks(tasks);
}

TEST_F(BatchTest, OnlyLikeAdvisesAreMerged) {
    sim.Edit(kAnalog, [](SimUnit& u) { u.temperatures[9] = "0190"; });
    const std::vector<DWORD> tasks = AdviseWhileBusy({{"Ana", "16:1", VT_I4},
                                                      {"Ana", "16:2", VT_I4, kNeverAgain - 1},  // another rate
                                                      {"Ana", "16:3:1", VT_I4},                 // averaging
                                                      {"Ana", "19:4", VT_I4},                   // another type
                                                      {"Ana", "33:9", VT_R4}});
    const std::vector<Result> results = Results::Get().FirstOfEach(5);
    for (const Result& result : results) {
        EXPECT_EQ(result.status, 0u);
    }
    EXPECT_EQ(ValueOf<float>(results[4].data), 25.0f);
    const std::vector<std::string> frames = FramesAfterBlocker();
    for (const char* body : {"07L0002", "07L0004", "07U0008", "07a0010", "07l0200"}) {
        EXPECT_EQ(std::count(frames.begin(), frames.end(), Frame(body)), 1) << body;
    }
    EndTasks(tasks);
}

// Advises of one rate made in a loop, with no worker held: once they are in step every frame reads all six
// positions, one frame a cycle (they used to drift apart by the microseconds between their queueings and be
// read one by one).
TEST_F(BatchTest, AdvisesMadeTogetherAreReadTogetherEveryCycle) {
    std::vector<DWORD> points;
    for (int position = 0; position < 6; ++position) {
        sim.Edit(kAnalog, [&](SimUnit& u) { u.analogInputs[position] = "1" + std::to_string(position) + "00"; });
        points.push_back(Point("Ana", "16:" + std::to_string(position), VT_I4));
    }
    qy::test::ExpectAdvisesInStep(api(), points, 60, 4, completion_, 12, buffers_, [&] { return sim.Requests(); },
                                  [](const std::string& frame) { return frame == Frame("07L003F"); });
    for (DWORD data = 1; data <= points.size(); ++data) {
        const std::vector<Result> results = Results::Get().Of(data);
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(ValueOf<std::int32_t>(results.front().data), static_cast<std::int32_t>((data - 1) * 0x100)) << data;
    }
}

}  // namespace
}  // namespace qy::velbrin::test
