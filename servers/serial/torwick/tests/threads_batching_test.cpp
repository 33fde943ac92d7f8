// Due advises of one device merged into one byte read, through the C API against the test controller: the
// requests the controller sees and the value each advise gets from its part of the read.
//
// Every scenario makes its advises due together without any sleep: the controller holds the reply to a
// plain read (the gate) while the advises are created, so the worker is busy until all of them are queued.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/oleauto.h"
#include "tests/serverhost/torwick_host.h"
#include "servers/serial/torwick/tests/torwick_simulator.h"
#include "tests/serialkit/pty_pair.h"
#include "tests/serverhost/advise_step.h"
#include "tests/serverhost/task_load.h"

namespace torwick_test {
namespace {

using serialkit::Hex;

constexpr DWORD kBlockerData = 0xB10C;

struct AdviseRequest {
    std::string item;
    VARTYPE vt;
    DWORD count = 1;
};

using UnitRange = std::pair<unsigned, unsigned>;

class BatchingTest : public TorwickHostTest {
protected:
    void SetUp() override {
        TorwickHostTest::SetUp();
        Results::Get().Clear();
        Start({{"COM1", pty.slavePath()}}, {{"PLC", "1", "COM1", "3:5000"}});
        blocker = Point("PLC", "%MW200", VT_UI2);
        ASSERT_EQ(api().CreateAsynchCBCompletion(Results::Record, &completion), 0u);
    }
    void TearDown() override {
        controller.Gate().Open();
        TorwickHostTest::TearDown();
    }

    // The advises, made due together behind a held read of the blocker; user data 1, 2, ... in order.
    std::vector<DWORD> AdviseWhileBusy(const std::vector<AdviseRequest>& advises) {
        std::vector<qy::test::HeldAdvise> points;
        for (const AdviseRequest& wanted : advises) {
            points.push_back({Point("PLC", wanted.item, wanted.vt, wanted.count)});
        }
        return qy::test::AdviseWhileHeld(api(), controller.Gate(), held, blocker, kBlockerData, completion, points,
                                         buffers);
    }

    // The unit ranges the controller was asked for after the blocker's read.
    std::vector<UnitRange> RangesAfterBlocker() {
        std::vector<UnitRange> ranges;
        for (const Bytes& wire : controller.Requests()) {
            const std::optional<Bytes> body = OpenFrame(wire);
            if (!body || body->size() < 8) continue;
            const UnitRange range{(*body)[4] << 8 | (*body)[5], (*body)[6] << 8 | (*body)[7]};
            if (range == UnitRange{800, 803}) {
                ranges.clear();
            } else {
                ranges.push_back(range);
            }
        }
        return ranges;
    }

    serialkit::PtyPair pty;
    TorwickSimulator controller{pty.master(), 1};
    DWORD blocker = 0;
    DWORD completion = 0;
    std::size_t held = 0;
    std::deque<Bytes> buffers;  // each advise's buffer, alive until the server ends
};

TEST_F(BatchingTest, DueAdvisesShareOneReadAndEachGetsItsPart) {
    controller.Store(0, Hex("11 22"));      // %MW0
    controller.Store(4, Hex("33 44"));      // %MW2
    controller.Store(10, Hex("55 66"));     // %MW5
    controller.Store(20, Hex("10 00"));     // %MW10, %MX10.x
    controller.Store(200, Hex("77 88"));    // %MW100
    controller.Store(0x6FFE, Hex("99 AA")); // %MW14335
    controller.Store(0x7000, Hex("BB CC")); // %IW0
    struct Member {
        AdviseRequest advise;
        Bytes expected;
    };
    struct Row {
        const char* name;
        std::vector<Member> members;
        std::vector<UnitRange> ranges;
    } rows[] = {
        {"%MW0 and %MW10: one read of 22 bytes, the second part from byte 20",
         {{{"%MW0", VT_UI2}, Hex("22 11")}, {{"%MW10", VT_UI2}, Hex("00 10")}},
         {{0, 43}}},
        {"%MW0 and %MW100: 403 units apart, two reads",
         {{{"%MW0", VT_UI2}, Hex("22 11")}, {{"%MW100", VT_UI2}, Hex("88 77")}},
         {{0, 3}, {400, 403}}},
        {"%MW2 inside %MW0 x10",
         {{{"%MW0", VT_UI2, 10}, Hex("22 11 00 00 44 33")}, {{"%MW2", VT_UI2}, Hex("44 33")}},
         {{0, 39}}},
        {"%MW5 x10 overlaps %MW0 x10 by 19 units",
         {{{"%MW0", VT_UI2, 10}, Hex("22 11")}, {{"%MW5", VT_UI2, 10}, Hex("66 55")}},
         {{0, 59}}},
        {"%MW2 x10 overlaps %MW0 x10 by 31 units: two reads",
         {{{"%MW0", VT_UI2, 10}, Hex("22 11")}, {{"%MW2", VT_UI2, 10}, Hex("44 33")}},
         {{0, 39}, {8, 47}}},
        {"%IW0 and %MW0: different windows",
         {{{"%IW0", VT_UI2}, Hex("CC BB")}, {{"%MW0", VT_UI2}, Hex("22 11")}},
         {{0xE000, 0xE003}, {0, 3}}},
        {"%MX10.3 and %MX10.5: one 2-byte read, each its own bit",
         {{{"%MX10.3", VT_BOOL}, Hex("01 00")}, {{"%MX10.5", VT_BOOL}, Hex("00 00")}},
         {{40, 43}}},
        {"across the border of the M and I windows: the byte item is refused, each is read alone",
         {{{"%MW14335", VT_UI2}, Hex("AA 99")}, {{"%IW0", VT_UI2}, Hex("CC BB")}},
         {{0xDFFC, 0xDFFF}, {0xE000, 0xE003}}},
    };
    qy::test::ExpectEachRowBatched(
        api(), rows, [&](const std::vector<AdviseRequest>& advises) { return AdviseWhileBusy(advises); },
        [&] { return RangesAfterBlocker(); }, &Row::ranges);
}

// A merged read that fails gives every member the same status; each advise is still there afterwards.
TEST_F(BatchingTest, AFailedMergedReadFailsEveryMember) {
    controller.ArmError(32, 0, 2);  // the blocker's read and the merged one
    const std::vector<DWORD> tasks = AdviseWhileBusy({{"%MW0", VT_UI2}, {"%MW4", VT_UI2}});
    for (DWORD data : {1u, 2u}) {
        ASSERT_TRUE(Results::Get().WaitFor(data, 1));
        EXPECT_EQ(Results::Get().Of(data).front().status, 32928u);
    }
    EXPECT_EQ(RangesAfterBlocker(), (std::vector<UnitRange>{{0, 19}}));
    qy::test::EndTasks(api(), tasks);
}

// Advises of one rate made in a loop on an idle line: once they are in step every request reads %MW0 to %MW4
// (units 0 to 19) for all five, one request a cycle.
TEST_F(BatchingTest, AdvisesMadeTogetherAreReadTogetherEveryCycle) {
    std::vector<DWORD> points;
    for (int word = 0; word < 5; ++word) points.push_back(Point("PLC", "%MW" + std::to_string(word), VT_UI2));
    qy::test::ExpectAdvisesInStep(api(), points, 60, 2, completion, 12, buffers, [&] { return controller.Requests(); },
                                  [](const Bytes& wire) {
                                      const std::optional<Bytes> body = OpenFrame(wire);
                                      return body && body->size() >= 8 &&
                                             UnitRange{(*body)[4] << 8 | (*body)[5], (*body)[6] << 8 | (*body)[7]} ==
                                                 UnitRange{0, 19};
                                  });
}

}  // namespace
}  // namespace torwick_test
