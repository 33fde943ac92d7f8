// Due advises of one S5 device merged into one fetch, through the C API against the test controller: the
// telegrams the controller sees and the value each advise gets from its part of the read.
//
// Every scenario makes its advises due together without any sleep: the controller holds the telegram of a
// plain read (the gate) while the advises are created, so the worker is busy until all of them are queued.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "tests/serverhost/quarnel_host.h"
#include "servers/serial/quarnel/tests/s5_simulator.h"
#include "tests/serialkit/pty_pair.h"
#include "tests/serverhost/task_load.h"

namespace quarnel_test {
namespace {

using serialkit::Hex;

constexpr DWORD kNeverAgain = 600'000;  // a rate no test outlives: one cycle each
constexpr DWORD kBlockerData = 0xB10C;

struct AdviseRequest {
    std::string device;
    std::string item;
    VARTYPE type;
    DWORD count = 1;
};

// A fetch as the controller saw it: area letter, the two address bytes and the unit count.
struct Fetch {
    char area;
    unsigned high, low, units;
    friend bool operator==(const Fetch&, const Fetch&) = default;
};

std::ostream& operator<<(std::ostream& out, const Fetch& f) {
    return out << f.area << ' ' << f.high << ' ' << f.low << " x" << f.units;
}

Bytes Word(std::uint16_t host) { return BytesOf(host); }

class BatchTest : public QuarnelHostTest {
protected:
    void SetUp() override {
        QuarnelHostTest::SetUp();
        Results::Get().Clear();
        Start({{"COM1", line.slavePath(), 5000}}, {{"PLC", "2", "COM1", Settings(1, 20)},
                                                   {"Small", "2", "COM1", Settings(1, 20, 1, 8)},
                                                   {"Big", "2", "COM1", Settings(1, 20, 1, 1000)},
                                                   {"Off", "2", "COM1", Settings(1, 20, 0)}});
        blocker = Point("PLC", "FB200KB", VT_UI1);
        ASSERT_EQ(api().CreateAsynchCBCompletion(Results::Record, &completion), 0u);
        for (unsigned w = 0; w < 256; ++w) {
            controller.StoreBlock('D', 5, w, {static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)});
        }
        controller.StoreBlock('D', 6, 0, Hex("06 00"));
        controller.Store('E', 0, Hex("E0"));
        controller.Store('A', 0, Hex("A0"));
        controller.Store('S', 100, Hex("01 00 01 01 01 02 01 03"));
    }
    void TearDown() override {
        controller.Gate().Open();
        QuarnelHostTest::TearDown();
    }

    // The advises, made due together behind a held read of the blocker; user data 1, 2, ... in order.
    std::vector<DWORD> AdviseWhileBusy(const std::vector<AdviseRequest>& advises) {
        std::vector<qy::test::HeldAdvise> points;
        for (const AdviseRequest& wanted : advises) {
            points.push_back({Point(wanted.device, wanted.item, wanted.type, wanted.count)});
        }
        return qy::test::AdviseWhileHeld(api(), controller.Gate(), held, blocker, kBlockerData, completion, points,
                                         buffers, 64);
    }

    // The fetches the controller received after the blocker's.
    std::vector<Fetch> FetchesAfterBlocker() {
        std::vector<Fetch> fetches;
        for (const Bytes& frame : controller.Frames()) {
            Bytes text;
            for (std::size_t i = 0; i < frame.size(); ++i) {
                text.push_back(frame[i]);
                if (frame[i] == 0x10) ++i;  // its copy
            }
            if (text.size() < 10 || text[2] != 'E') continue;
            const Fetch fetch{static_cast<char>(text[3]), text[4], text[5], unsigned{text[6]} << 8 | text[7]};
            if (fetch == Fetch{'M', 0, 200, 1}) {
                fetches.clear();
            } else {
                fetches.push_back(fetch);
            }
        }
        return fetches;
    }

    serialkit::PtyPair line;
    S5Simulator controller{line.master(), Procedure::k3964R};
    DWORD blocker = 0;
    DWORD completion = 0;
    std::size_t held = 0;
    std::deque<Bytes> buffers;  // each advise's buffer, alive until the server ends
};

TEST_F(BatchTest, DueAdvisesShareOneReadAndEachGetsItsPart) {
    struct Member {
        AdviseRequest advise;
        Bytes expected;
    };
    struct Row {
        const char* name;
        std::vector<Member> members;
        std::vector<Fetch> fetches;
    } rows[] = {
        {"DW0 and DW2: one read of three words, the second part from byte 4",
         {{{"PLC", "DB5DW0KF", VT_I2}, Word(0)}, {{"PLC", "DB5DW2KF", VT_I2}, Word(2)}},
         {{'D', 5, 0, 3}}},
        {"DW1 met before DW2 would grow the range by one unit: read alone",
         {{{"PLC", "DB5DW0KF", VT_I2}, Word(0)},
          {{"PLC", "DB5DW1KF", VT_I2}, Word(1)},
          {{"PLC", "DB5DW2KF", VT_I2}, Word(2)}},
         {{'D', 5, 0, 3}, {'D', 5, 1, 1}}},
        {"DW1 met after DW2 lies inside the range",
         {{{"PLC", "DB5DW0KF", VT_I2}, Word(0)},
          {{"PLC", "DB5DW2KF", VT_I2}, Word(2)},
          {{"PLC", "DB5DW1KF", VT_I2}, Word(1)}},
         {{'D', 5, 0, 3}}},
        {"other formats are not merged",
         {{{"PLC", "DB5DW0KF", VT_I2}, Word(0)}, {{"PLC", "DB5DW0KH", VT_UI2}, Word(0)}},
         {{'D', 5, 0, 1}, {'D', 5, 0, 1}}},
        {"other areas are not merged",
         {{{"PLC", "IB0KB", VT_UI1}, Hex("E0")}, {{"PLC", "QB0KB", VT_UI1}, Hex("A0")}},
         {{'E', 0, 0, 1}, {'A', 0, 0, 1}}},
        {"the last word of one block and the first of the next are not neighbours",
         {{{"PLC", "DB5DW255KF", VT_I2}, Word(255)}, {{"PLC", "DB6DW0KF", VT_I2}, Word(0x0600)}},
         {{'D', 5, 255, 1}, {'D', 6, 0, 1}}},
        {"MaxTransfer 8: four words at most",
         {{{"Small", "DB5DW0KF", VT_I2}, Word(0)},
          {{"Small", "DB5DW10KF", VT_I2}, Word(10)},
          {{"Small", "DB5DW2KF", VT_I2}, Word(2)}},
         {{'D', 5, 0, 3}, {'D', 5, 10, 1}}},
        {"MaxTransfer 1000 counts as 128 bytes: 64 words",
         {{{"Big", "DB5DW0KF", VT_I2}, Word(0)},
          {{"Big", "DB5DW64KF", VT_I2}, Word(64)},
          {{"Big", "DB5DW62KF", VT_I2}, Word(62)}},
         {{'D', 5, 0, 63}, {'D', 5, 64, 1}}},
        {"batching off",
         {{{"Off", "DB5DW0KF", VT_I2}, Word(0)}, {{"Off", "DB5DW2KF", VT_I2}, Word(2)}},
         {{'D', 5, 0, 1}, {'D', 5, 2, 1}}},
        {"absolute words: members found by word, not by byte",
         {{{"PLC", "AB100KF", VT_I2}, Word(0x0100)}, {{"PLC", "AB102KF", VT_I2}, Word(0x0102)}},
         {{'S', 0, 100, 3}}},
        {"floats of two words each",
         // Words 4-5 hold 00 04 00 05: exponent 0, fraction 0x040005 x 2^-23.
         {{{"PLC", "DB5DW4KG", VT_R4}, BytesOf(std::ldexp(262149.0f, -23))},
          {{"PLC", "DB5DW8KG", VT_R4}, BytesOf(std::ldexp(524297.0f, -23))}},
         {{'D', 5, 4, 6}}},
    };
    qy::test::ExpectEachRowBatched(
        api(), rows, [&](const std::vector<AdviseRequest>& advises) { return AdviseWhileBusy(advises); },
        [&] { return FetchesAfterBlocker(); }, &Row::fetches);
}

TEST_F(BatchTest, AnAdviseThatIsNotDueStaysInTheQueue) {
    const DWORD early = Point("PLC", "DB5DW2KF", VT_I2);
    BYTE buffer[2] = {};
    DWORD waiting = 0;
    ASSERT_EQ(api().Advise(early, kNeverAgain, FALSE, buffer, sizeof buffer, completion, 9, &waiting), 0u);
    ASSERT_TRUE(Results::Get().WaitFor(9, 1));
    const std::vector<DWORD> tasks = AdviseWhileBusy({{"PLC", "DB5DW0KF", VT_I2}});
    ASSERT_TRUE(Results::Get().WaitFor(1, 1));
    EXPECT_EQ(FetchesAfterBlocker(), (std::vector<Fetch>{{'D', 5, 0, 1}}));
    EXPECT_EQ(Results::Get().Of(9).size(), 1u);
    EndTasks(tasks);
    EndTasks({waiting});
}

// A merged read that fails gives every member the same status; each advise is still there afterwards.
TEST_F(BatchTest, AFailedMergedReadFailsEveryMember) {
    controller.ArmError(0x0A, 2);  // the blocker's read and the merged one
    const std::vector<DWORD> tasks = AdviseWhileBusy({{"PLC", "DB5DW0KF", VT_I2}, {"PLC", "DB5DW2KF", VT_I2}});
    for (DWORD data : {1u, 2u}) {
        ASSERT_TRUE(Results::Get().WaitFor(data, 1));
        EXPECT_EQ(Results::Get().Of(data).front().status, 32916u);
    }
    EXPECT_EQ(FetchesAfterBlocker(), (std::vector<Fetch>{{'D', 5, 0, 3}}));
    EndTasks(tasks);
}

}  // namespace
}  // namespace quarnel_test
