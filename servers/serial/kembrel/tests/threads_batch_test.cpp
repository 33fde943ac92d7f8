// Due advises of one Mitsubishi device merged into one read, through the C API against the controller
// simulator: which advises share a read (memory type, the series' count limit, batching on, series not 0),
// the requests the controller sees and the values each advise gets from its part of the read.
//
// Every scenario makes its advises due together without any sleep: the controller holds the reply to a
// plain read (the gate) while the advises are created, so the worker is busy until all of them are queued.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/oleauto.h"
#include "tests/serverhost/kembrel_host.h"
#include "servers/serial/kembrel/tests/mitsubishi_simulator.h"
#include "tests/serialkit/pty_pair.h"
#include "tests/serverhost/task_load.h"

namespace kembrel_test {
namespace {

constexpr DWORD kBlockerData = 0xB10C;
const std::string kBlockerAddress = "D0900";

struct AdviseRequest {
    std::string device;
    std::string item;
    VARTYPE vt = VT_UI2;
    DWORD count = 1;
};

// A request's address field and count, as the controller saw it.
using Asked = std::pair<std::string, std::string>;

class BatchTest : public KembrelHostTest {
protected:
    void SetUp() override {
        KembrelHostTest::SetUp();
        Results::Get().Clear();
        Start({{"COM1", pty.slavePath(), 5000}},
              {Device("FX", "Station=00;PC=FF;Wait=0;Batch=1"), Device("Off", "Station=00;PC=FF;Wait=0;Batch=0"),
               Device("A", "Station=00;PC=FF;Wait=0;Batch=1", "A Series"),
               Device("Any", "Station=00;PC=FF;Wait=0;Batch=1", "Other")});
        blocker = Point("FX", "11:" + kBlockerAddress, VT_UI2);
        ASSERT_EQ(api().CreateAsynchCBCompletion(Results::Record, &completion), 0u);
    }
    void TearDown() override {
        controller.Gate().Open();
        KembrelHostTest::TearDown();
    }

    // The advises, made due together behind a held read of the blocker; user data 1, 2, ... in order.
    std::vector<DWORD> AdviseWhileBusy(const std::vector<AdviseRequest>& advises) {
        std::vector<qy::test::HeldAdvise> points;
        for (const AdviseRequest& wanted : advises) {
            points.push_back({Point(wanted.device, wanted.item, wanted.vt, wanted.count)});
        }
        return qy::test::AdviseWhileHeld(api(), controller.Gate(), held, blocker, kBlockerData, completion, points,
                                         buffers);
    }

    // The requests the controller was asked after the blocker's last read.
    std::vector<Asked> AskedAfterBlocker() {
        std::vector<Asked> asked;
        for (const std::string& frame : controller.Frames()) {
            if (frame.size() < 17 || frame[0] != '\x05') continue;
            const Asked one{frame.substr(8, 5), frame.substr(13, 2)};
            if (one.first == kBlockerAddress) {
                asked.clear();
            } else {
                asked.push_back(one);
            }
        }
        return asked;
    }

    serialkit::PtyPair pty;
    MitsubishiSimulator controller{pty.master()};
    DWORD blocker = 0;
    DWORD completion = 0;
    std::size_t held = 0;
    std::deque<HostBytes> buffers;  // each advise's buffer, alive until the server ends
};

TEST_F(BatchTest, DueAdvisesShareOneReadAndEachGetsItsPart) {
    for (long d = 100; d < 105; ++d) controller.Set("D", d, static_cast<std::uint32_t>(0x1000 + d));
    controller.Set("D", 200, 0x2222);
    controller.Set("D", 1000, 0x3333);
    controller.Set("CN", 200, 0x11223344);
    controller.Set("CN", 201, 0x55667788);
    controller.Set("X", 07, 1);
    controller.Set("M", 159, 1);
    struct Member {
        AdviseRequest advise;
        HostBytes expected;
    };
    struct Row {
        const char* name;
        std::vector<Member> members;
        std::vector<Asked> asked;
    } rows[] = {
        {"D100 x2 and D102 x3: one read of 5, the second from byte 4",
         {{{"FX", "11:D0100", VT_UI2, 2}, Words({0x1064, 0x1065})},
          {{"FX", "11:D0102", VT_UI2, 3}, Words({0x1066, 0x1067, 0x1068})}},
         {{"D0100", "05"}}},
        {"D200 does not join them: 101 words pass the limit of 64",
         {{{"FX", "11:D0100", VT_UI2, 2}, Words({0x1064, 0x1065})},
          {{"FX", "11:D0102", VT_UI2, 3}, Words({0x1066})},
          {{"FX", "11:D0200", VT_UI2, 1}, Words({0x2222})}},
         {{"D0100", "05"}, {"D0200", "01"}}},
        {"a member below the first widens the range downwards",
         {{{"FX", "11:D0103", VT_UI2, 2}, Words({0x1067, 0x1068})}, {{"FX", "11:D0100", VT_UI2}, Words({0x1064})}},
         {{"D0100", "05"}}},
        {"data and file registers are other memory types",
         {{{"FX", "11:D0100", VT_UI2}, Words({0x1064})}, {{"FX", "12:D1000", VT_UI2}, Words({0x3333})}},
         {{"D0100", "01"}, {"D1000", "01"}}},
        {"32-bit counters: the second gets 4 bytes from offset 4",
         {{{"FX", "10:CN0200", VT_UI4}, HostBytes{0x44, 0x33, 0x22, 0x11}},
          {{"FX", "10:CN0201", VT_UI4}, HostBytes{0x88, 0x77, 0x66, 0x55}}},
         {{"CN200", "02"}}},
        {"input relays X0 and X7: one read of 8 bits",
         {{{"FX", "0:X0000", VT_BOOL}, Words({0})}, {{"FX", "0:X0007", VT_BOOL}, Words({1})}},
         {{"X0000", "08"}}},
        {"M0 and M159 within 160 bits, M160 beyond",
         {{{"FX", "2:M0000", VT_BOOL}, Words({0})},
          {{"FX", "2:M0159", VT_BOOL}, Words({1})},
          {{"FX", "2:M0160", VT_BOOL}, Words({0})}},
         {{"M0000", "A0"}, {"M0160", "01"}}},
        {"batching off",
         {{{"Off", "11:D0100", VT_UI2}, Words({0x1064})}, {{"Off", "11:D0101", VT_UI2}, Words({0x1065})}},
         {{"D0100", "01"}, {"D0101", "01"}}},
        {"a model of series 0 never batches",
         {{{"Any", "11:D0100", VT_UI2}, Words({0x1064})}, {{"Any", "11:D0101", VT_UI2}, Words({0x1065})}},
         {{"D0100", "01"}, {"D0101", "01"}}},
        {"the A series: one value per read, so only the same address shares",
         {{{"A", "11:D0100", VT_UI2}, Words({0x1064})},
          {{"A", "11:D0101", VT_UI2}, Words({0x1065})},
          {{"A", "11:D0100", VT_UI2}, Words({0x1064})}},
         {{"D0100", "01"}, {"D0101", "01"}}},
    };
    qy::test::ExpectEachRowBatched(
        api(), rows, [&](const std::vector<AdviseRequest>& advises) { return AdviseWhileBusy(advises); },
        [&] { return AskedAfterBlocker(); }, &Row::asked);
}

// A merged read that fails gives every member the same status; each advise is still there afterwards.
TEST_F(BatchTest, AFailedMergedReadFailsEveryMember) {
    controller.Arm({Fault::Kind::Noise, 0});  // the blocker's read goes through
    controller.Arm({Fault::Kind::Nak, 0, "06"});
    const std::vector<DWORD> tasks = AdviseWhileBusy({{"FX", "11:D0100"}, {"FX", "11:D0104"}});
    for (DWORD data : {1u, 2u}) {
        ASSERT_TRUE(Results::Get().WaitFor(data, 1));
        EXPECT_EQ(Results::Get().Of(data).front().status, 32919u);
    }
    EXPECT_EQ(AskedAfterBlocker(), (std::vector<Asked>{{"D0100", "05"}}));
    qy::test::EndTasks(api(), tasks);
}

}  // namespace
}  // namespace kembrel_test
