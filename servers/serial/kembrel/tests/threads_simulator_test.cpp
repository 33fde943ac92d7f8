// The Mitsubishi server through its C API against the controller simulator on a pseudo-terminal: the
// frames of reads and writes of every kind of device, per series, the acknowledgement of a good read,
// noise, refusals, sum errors, replies from another station, the offline rule, the item and device settings
// (wire addresses built from the memory type, octal digits, counts beyond the count field, short station
// and PC texts), item checks and error texts.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "tests/serverhost/kembrel_host.h"
#include "servers/serial/kembrel/tests/mitsubishi_simulator.h"
#include "tests/serialkit/pty_pair.h"

namespace kembrel_test {
namespace {

// Runs the server end to end: a test creates a point, transfers through the host fixture, and
// compares both what the caller gets back and the frames the simulated controller logged. One
// simulator sits on the master end of a pseudo-terminal and the server opens the slave end, so the
// devices share one line and one frame log and differ only in settings and series. A good read can
// return before its acknowledgement has arrived, so the tests wait for the expected number of
// frames before they count or index the log. The last tests send nothing and check only item rules
// and error texts.
constexpr DWORD kTimeout = 32828;
// Station 00 and PC FF run together: the four characters after the lead character of an
// acknowledgement.
const std::string kPeer = "00FF";

class SimulatorTest : public KembrelHostTest {
protected:
    // The base is set up first, and the server then starts on the slave path of a pseudo-terminal
    // whose master end the simulator already holds. The FX devices differ in one respect each:
    // Slow has a wait that is no multiple of ten, Short has one-character station and PC texts,
    // Bad lacks fields, and Far lies just past the longest wait of 150.
    void SetUp() override {
        KembrelHostTest::SetUp();
        Start({{"COM1", pty.slavePath(), 300}},
              {Device("PLC", "Station=00;PC=FF;Wait=0;Batch=0"),
               Device("Slow", "Station=00;PC=FF;Wait=75;Batch=0"),
               Device("Short", "Station=5;PC=F;Wait=20;Batch=0"),
               Device("Bad", "Station=0;PC=FF"),  // fields missing: the defaults, wait 5 rounded to 0
               Device("Far", "Station=00;PC=FF;Wait=151;Batch=0"),
               Device("Zero", "Station=00;PC=FF;Wait=0;Batch=0", "FX0N Series"),
               Device("Big", "Station=00;PC=FF;Wait=0;Batch=0", "A Series"),
               Device("Any", "Station=00;PC=FF;Wait=0;Batch=0", "Other")},
              {{"PLC", "Level", "11:D0200", "VT_UI2", 1}});
    }

    // The frames the controller received since `from`.
    std::vector<std::string> FramesFrom(std::size_t from) const {
        // Both iterators must come from one copy, since two calls of Frames() may give different
        // vectors. The min keeps the start inside the log, so a `from` at or past its end gives an
        // empty list.
        const std::vector<std::string> all = controller.Frames();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())),
                                        all.end());
    }
    // A synchronous read, and the frames it put on the line (its acknowledgement included).
    Outcome ReadSeen(DWORD point, DWORD size, std::vector<std::string>& frames) {
        // The count is a fair start only if no earlier acknowledgement is still on its way, as
        // that one would be taken for a frame of this read. The wait after a good read sees to it
        // that the next call starts even.
        const std::size_t before = controller.Frames().size();
        const Outcome outcome = ReadOnce(point, size);
        if (outcome.status == 0) {
            EXPECT_TRUE(controller.WaitForFrames(before + 2));  // the acknowledgement follows the read
        }
        frames = FramesFrom(before);
        return outcome;
    }

    // The order of these two members matters: the simulator is built from pty.master(), so the
    // pair must be declared first. Destruction runs the other way, and the simulator is gone
    // before its line is.
    serialkit::PtyPair pty;
    MitsubishiSimulator controller{pty.master()};
};

TEST_F(SimulatorTest, ReadsSendTheRequestAndAcknowledgeTheReply) {
    controller.Set("D", 100, 200);
    std::vector<std::string> frames;
    const Outcome read = ReadSeen(Point("PLC", "11:D0100", VT_UI2), 2, frames);
    EXPECT_EQ(read.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(read.data), 200);
    EXPECT_EQ(frames, (std::vector<std::string>{Request("00FFWR0D010001", "2B"), AckOf(kPeer)}));
    EXPECT_EQ(controller.Acknowledged(), 1u);

    // The count travels as two hex digits and bits use BR where words use WR. Results reach the
    // caller as 16-bit words, also for bits, except for the 32-bit counters from CN200 on: two of
    // those fill 8 bytes, low byte first.
    struct Row {
        const char* item;
        VARTYPE vt;
        DWORD count;
        const char* body;  // of the request
        HostBytes expected;
    } rows[] = {
        {"0:X0020", VT_BOOL, 3, "00FFBR0X002003", Words({1, 0, 1})},
        {"0:X0017", VT_BOOL, 1, "00FFBR0X001701", Words({1})},
        {"1:Y0377", VT_BOOL, 1, "00FFBR0Y037701", Words({1})},
        {"2:M1535", VT_BOOL, 1, "00FFBR0M153501", Words({1})},
        {"5:TS012", VT_BOOL, 2, "00FFBR0TS01202", Words({0, 1})},
        {"6:TN199", VT_UI2, 1, "00FFWR0TN19901", Words({0xBEEF})},
        {"9:CN010", VT_UI2, 1, "00FFWR0CN01001", Words({7})},
        {"10:CN200", VT_UI4, 2, "00FFWR0CN20002", HostBytes{0xEF, 0xCD, 0xAB, 0x89, 0x01, 0, 0, 0}},
        {"11:D0998", VT_UI2, 2, "00FFWR0D099802", Words({0x1234, 0xFFFF})},
        {"14:D8255", VT_UI2, 1, "00FFWR0D825501", Words({3})},
    };
    // X and Y are numbered in octal, hence the leading zeros: X0020 with count 3 covers 16, 17 and
    // 18, of which 020 and 022 are set, so the read gives 1, 0, 1. TS is decimal, and setting only
    // 13 makes TS012 with count 2 give 0, 1.
    controller.Set("X", 020, 1);
    controller.Set("X", 022, 1);
    controller.Set("X", 017, 1);
    controller.Set("Y", 0377, 1);
    controller.Set("M", 1535, 1);
    controller.Set("TS", 13, 1);
    controller.Set("TN", 199, 0xBEEF);
    controller.Set("CN", 10, 7);
    controller.Set("CN", 200, 0x89ABCDEF);
    controller.Set("CN", 201, 1);
    controller.Set("D", 998, 0x1234);
    controller.Set("D", 999, 0xFFFF);
    controller.Set("D", 8255, 3);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        const Outcome outcome =
            ReadSeen(Point("PLC", row.item, row.vt, row.count), static_cast<DWORD>(row.expected.size()), frames);
        EXPECT_EQ(outcome.status, 0u);
        EXPECT_EQ(outcome.data, row.expected);
        EXPECT_EQ(frames, (std::vector<std::string>{Request(row.body, SumOf(row.body)), AckOf(kPeer)}));
    }
    // One acknowledgement from the read at the top and one for each row.
    EXPECT_EQ(controller.Acknowledged(), 1 + std::size(rows));

    // The same kind of read through the configured tag: its name alone leads to 11:D0200 and
    // VT_UI2, so the caller gives no item text or type.
    DWORD tag = 0;
    ASSERT_EQ(api().CreateTagIOPoint("Level", "PLC", &tag), 0u);
    controller.Set("D", 200, 42);
    const Outcome level = ReadOnce(tag, 2);
    EXPECT_EQ(level.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(level.data), 42);
}

TEST_F(SimulatorTest, WritesReachTheControllerAndReadBack) {
    EXPECT_EQ(WriteOnce(Point("PLC", "11:D0100", VT_UI2), Words({0x1234})), 0u);
    // The write is the newest frame because a write, unlike a read, is not followed by an
    // acknowledgement from the server.
    EXPECT_EQ(controller.Frames().back(), Request("00FFWW0D0100011234", "FA"));
    EXPECT_EQ(controller.Get("D", 100), 0x1234u);

    // The data follow the two count digits directly; some bodies are split into two literals only
    // to show where they begin. A bit is sent as one character and any nonzero word counts as 1,
    // so the caller's 0xFFFF goes out as 1 and is read back as 1. Numbers go out with the highest
    // digit first: bytes EF CD AB 89 become 89ABCDEF.
    struct Row {
        const char* item;
        VARTYPE vt;
        DWORD count;
        HostBytes caller;
        const char* body;
        HostBytes back;  // read back
    } rows[] = {
        {"1:Y0010", VT_BOOL, 3, Words({1, 0, 0xFFFF}), "00FFBW0Y001003101", Words({1, 0, 1})},
        {"2:M0000", VT_BOOL, 1, Words({0}), "00FFBW0M000001" "0", Words({0})},
        {"10:CN234", VT_UI4, 1, HostBytes{0xEF, 0xCD, 0xAB, 0x89}, "00FFWW0CN23401" "89ABCDEF",
         HostBytes{0xEF, 0xCD, 0xAB, 0x89}},
        {"11:D0000", VT_UI2, 2, Words({0xABCD, 1}), "00FFWW0D000002" "ABCD0001", Words({0xABCD, 1})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        const DWORD point = Point("PLC", row.item, row.vt, row.count);
        EXPECT_EQ(WriteOnce(point, row.caller), 0u);
        EXPECT_EQ(controller.Frames().back(), Request(row.body, SumOf(row.body)));
        const Outcome back = ReadOnce(point, static_cast<DWORD>(row.back.size()));
        EXPECT_EQ(back.status, 0u);
        EXPECT_EQ(back.data, row.back);
    }
    // Y0010 is octal, so its three bits are 8, 9 and 10; the first and third were written as 1.
    EXPECT_EQ(controller.Get("Y", 010), 1u);
    EXPECT_EQ(controller.Get("Y", 012), 1u);
    EXPECT_EQ(controller.Get("CN", 234), 0x89ABCDEFu);

    // Input relays are read only: nothing is sent, and it is no device failure. Every frame so far is in
    // first: one write, then per row a write, a read and its acknowledgement.
    const std::size_t before = 1 + 3 * std::size(rows);
    ASSERT_TRUE(controller.WaitForFrames(before));
    // Seven attempts are more than the five failures that turn a device offline. Were these
    // refusals counted, the later ones would report 32827 instead of 32820.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(WriteOnce(Point("PLC", "0:X0000", VT_BOOL), Words({1})), 32820u);
    }
    EXPECT_EQ(controller.Frames().size(), before);
}

// The request's address comes from the memory type: the item text's letters and case are not sent.
TEST_F(SimulatorTest, TheWireAddressIsTheMemoryTypes) {
    // D and M at the same number hold different values, so the value read shows which of the two
    // was addressed: 77 can only have come from D.
    controller.Set("D", 100, 77);
    controller.Set("M", 100, 1);
    controller.Set("X", 017, 1);
    std::vector<std::string> frames;
    const Outcome mislabelled = ReadSeen(Point("PLC", "11:M0100", VT_UI2), 2, frames);
    EXPECT_EQ(mislabelled.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(mislabelled.data), 77);
    EXPECT_EQ(frames.front(), Request("00FFWR0D010001", "2B"));
    const Outcome lower = ReadSeen(Point("PLC", "0:x0017", VT_BOOL), 2, frames);
    EXPECT_EQ(lower.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(lower.data), 1);
    EXPECT_EQ(frames.front(), Request("00FFBR0X001701", SumOf("00FFBR0X001701")));
    // Four digits after a two-letter code are accepted in the item text, but the frame carries
    // three: CN0201 is sent as CN201.
    const Outcome padded = ReadSeen(Point("PLC", "10:CN0201", VT_UI4), 4, frames);
    EXPECT_EQ(padded.status, 0u);
    EXPECT_EQ(frames.front(), Request("00FFWR0CN20101", SumOf("00FFWR0CN20101")));

    // A refused point gives handle 0 and the reason in status. The digits are checked even for a
    // device of series Other, which has no address ranges.
    DWORD status = 0;
    EXPECT_EQ(Point("PLC", "0:X0018", VT_BOOL, 1, &status), 0u);  // 8 is no octal digit
    EXPECT_EQ(status, 32801u);
    EXPECT_EQ(Point("Any", "1:Y0090", VT_BOOL, 1, &status), 0u);
    EXPECT_EQ(status, 32801u);
}

// Station, PC number and wait as the device's settings give them: one-character texts padded with 0, the
// wait in tens, a text that does not parse giving the defaults.
TEST_F(SimulatorTest, DeviceSettingsShapeTheRequest) {
    // The wait is the single digit before the device code: Slow's 75 is rounded down to 70 and
    // sent as 7, Short's 20 as 2. Short's station and PC go out as 05 and 0F.
    struct Row {
        const char* device;
        const char* body;
    } rows[] = {
        {"Slow", "00FFWR7D010001"},   // 75 ms: 70, sent as 7
        {"Short", "050FWR2D010001"},  // station "5", PC "F"
        {"Bad", "00FFWR0D010001"},
        {"Far", "00FFWR0D010001"},    // 151 ms is out of range: 0
    };
    controller.Set("D", 100, 9);
    std::size_t frames = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device);
        const Outcome outcome = ReadOnce(Point(row.device, "11:D0100", VT_UI2), 2);
        // The simulator is station 00, PC FF: only those are answered (and acknowledged).
        const bool answered = std::string(row.device) != "Short";
        EXPECT_EQ(outcome.status, answered ? 0u : kTimeout);
        // The count so far is also the index of this row's request in the log. Slow leaves a
        // request and an acknowledgement, so Short's request is at 2; Short leaves only that one,
        // so Bad's is at 3.
        const std::size_t request = frames;
        frames += answered ? 2 : 1;
        ASSERT_TRUE(controller.WaitForFrames(frames));
        EXPECT_EQ(controller.Frames()[request], Request(row.body, SumOf(row.body)));
    }
}

TEST_F(SimulatorTest, NoiseRefusalsAndDamagedReplies) {
    controller.Set("D", 100, 200);
    const DWORD point = Point("PLC", "11:D0100", VT_UI2);
    // Nine stray characters before the answer are tolerated and the tenth fails the transfer, for
    // reads and writes alike. A reply that is cut short is told only by the timeout, while
    // refusals, wrong sums and wrong stations have codes of their own.
    struct Row {
        const char* name;
        Fault fault;
        bool write;
        DWORD status;
    } rows[] = {
        {"nine noise characters before STX", {Fault::Kind::Noise, 9}, false, 0},
        {"ten noise characters before STX", {Fault::Kind::Noise, 10}, false, 32921},
        {"nine noise characters before ACK", {Fault::Kind::Noise, 9}, true, 0},
        {"ten noise characters before ACK", {Fault::Kind::Noise, 10}, true, 32921},
        {"a read refused", {Fault::Kind::Nak, 0, "06"}, false, 32919},
        {"a write refused", {Fault::Kind::Nak, 0, "07"}, true, 32919},
        {"a sum error", {Fault::Kind::BadSum}, false, 32916},
        {"a reply from another station", {Fault::Kind::OtherStation}, false, 32920},
        {"an acknowledgement from another station", {Fault::Kind::OtherStation}, true, 32920},
        {"a reply cut short", {Fault::Kind::Cut}, false, kTimeout},
        {"no reply", {Fault::Kind::Silent}, false, kTimeout},
    };
    std::size_t frames = controller.Frames().size();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t acknowledged = controller.Acknowledged();
        controller.Arm(row.fault);
        if (row.write) {
            EXPECT_EQ(WriteOnce(point, Words({200})), row.status);
        } else {
            const Outcome outcome = ReadOnce(point, 2);
            EXPECT_EQ(outcome.status, row.status);
            // A failed read must hand the caller zeros, not the 200 that the controller holds.
            EXPECT_EQ(ValueOf<std::uint16_t>(outcome.data), row.status == 0 ? 200 : 0);
        }
        // The next transfer is good again; only good reads are acknowledged, each by the frame after it.
        const Outcome next = ReadOnce(point, 2);
        EXPECT_EQ(next.status, 0u);
        EXPECT_EQ(ValueOf<std::uint16_t>(next.data), 200);
        const bool goodRead = row.status == 0 && !row.write;
        // A good read makes two frames, a write or a failed read one, and the good read after it
        // two more. A row with a sum error thus adds 3 frames and 1 acknowledgement, the first row
        // 4 and 2.
        frames += (goodRead ? 2 : 1) + 2;
        ASSERT_TRUE(controller.WaitForFrames(frames));
        EXPECT_EQ(controller.Acknowledged(), acknowledged + (goodRead ? 2 : 1));
    }
}

TEST_F(SimulatorTest, FiveFailuresInARowThenOfflineUntilAGoodTransfer) {
    const DWORD point = Point("PLC", "11:D0100", VT_UI2);
    // Seven silences cover exactly the seven reads below. The device reports offline from the
    // sixth on but is still tried, which is how the eighth read can succeed. The sum error after
    // it shows its own code again, so the good read has reset the count.
    controller.Arm({Fault::Kind::Silent}, 7);
    for (const DWORD expected : {kTimeout, kTimeout, kTimeout, kTimeout, kTimeout, 32827u, 32827u}) {
        EXPECT_EQ(ReadOnce(point, 2).status, expected);
    }
    EXPECT_EQ(ReadOnce(point, 2).status, 0u);
    controller.Arm({Fault::Kind::BadSum});
    EXPECT_EQ(ReadOnce(point, 2).status, 32916u);
}

// Counts beyond the two count digits are refused; within them a series-0 reply far longer than an FX
// item's is read whole.
TEST_F(SimulatorTest, CountsBeyondTheCountFieldAreRefused) {
    // Two hex digits end at FF, so 255 is the largest count that can be sent. This holds for
    // series Other too, although that series sets no tight limit of its own.
    DWORD status = 0;
    EXPECT_EQ(Point("Any", "11:D0000", VT_UI2, 256, &status), 0u);
    EXPECT_EQ(status, 32909u);
    EXPECT_EQ(Point("Any", "0:X0000", VT_BOOL, 300, &status), 0u);
    EXPECT_EQ(status, 32909u);
    // Each counter gets its own value, so a reply that is shifted or cut would show in the last
    // element.
    for (long i = 0; i < 255; ++i) {
        controller.Set("CN", 200 + i, 0x01020304u + static_cast<std::uint32_t>(i));
    }
    const std::size_t before = controller.Frames().size();
    // 255 counters of eight digits make 2040 data characters, against 256 for the 32 counters an
    // FX item may have. The caller gets 255 * 4 = 1020 bytes, and the last value starts at byte
    // 1016.
    const Outcome wide = ReadOnce(Point("Any", "10:CN200", VT_UI4, 255), 255 * 4);
    ASSERT_EQ(wide.status, 0u);
    ASSERT_TRUE(controller.WaitForFrames(before + 2));
    ASSERT_EQ(wide.data.size(), 255u * 4);
    std::uint32_t last = 0;
    std::memcpy(&last, wide.data.data() + 254 * 4, 4);
    EXPECT_EQ(last, 0x01020304u + 254);
    EXPECT_EQ(controller.Frames()[before], Request("00FFWR0CN200FF", SumOf("00FFWR0CN200FF")));
}

TEST_F(SimulatorTest, ItemChecks) {
    // The range check covers the last element, not just the first: D0998 with count 2 ends at 999
    // and passes, with count 3 it would end at 1000. An unknown device has a code of its own,
    // 32812.
    struct Row {
        const char* device;
        const char* item;
        VARTYPE vt;
        DWORD count;
        DWORD status;
    } rows[] = {
        {"PLC", "11:D0998", VT_UI2, 2, 0},       {"PLC", "11:D0998", VT_UI2, 3, 32911},
        {"PLC", "10:CN0200", VT_UI4, 1, 0},      {"PLC", "10:CN0200", VT_UI2, 1, 32912},
        {"PLC", "10:CN200", VT_UI4, 33, 32909},  {"PLC", "11:D100", VT_UI2, 1, 32801},
        {"PLC", "15:D0100", VT_UI2, 1, 32801},   {"Zero", "8:CS200", VT_BOOL, 1, 32908},
        {"Zero", "11:D0255", VT_UI2, 11, 32911}, {"Big", "11:D0000", VT_UI2, 2, 32909},
        {"Any", "13:D9999", VT_R8, 99, 0},       {"Nobody", "11:D0100", VT_UI2, 1, 32812},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.device) + " " + row.item);
        DWORD status = 0;
        Point(row.device, row.item, row.vt, row.count, &status);
        EXPECT_EQ(status, row.status);
    }

    // This call judges the item text without the limits of a series, and it takes a tag name as
    // well. Inputs come back with access 0, the writable types with 2, and a refused text sets
    // both results to 0.
    struct Check {
        const char* item;
        DWORD status;
        VARTYPE vt;
        WORD access;
    } checks[] = {
        {"0:X0017", 0, VT_BOOL, 0},   {"1:Y0000", 0, VT_BOOL, 2}, {"10:CN200", 0, VT_UI4, 2},
        {"6:TN000", 0, VT_UI2, 2},    {"0:X0019", 32801, 0, 0},   {"11:D9999", 0, VT_UI2, 2},  // no range here
        {"Level", 0, VT_UI2, 2},      {"", 32800, 0, 0},
    };
    for (const Check& check : checks) {
        SCOPED_TRACE(check.item);
        // The 99s are no valid answer, so a call that left either result untouched would fail the
        // comparison.
        VARTYPE vt = 99;
        WORD access = 99;
        EXPECT_EQ(api().ValidateIOPoint("PLC", check.item, 1, &vt, &access), check.status);
        EXPECT_EQ(vt, check.vt);
        EXPECT_EQ(access, check.access);
    }
}

TEST_F(SimulatorTest, EveryStatusHasAText) {
    ExpectEveryStatusHasText({"servers/serial/kembrel/protocol/mitsubishi_status.h"}, {});
}

TEST_F(SimulatorTest, ErrorTexts) {
    std::array<char, 256> text{};
    EXPECT_EQ(api().ErrorMsg(32916, text.data()), 0u);
    EXPECT_STREQ(text.data(), "The device returned a packet with an invalid checksum.");
    EXPECT_EQ(api().ErrorMsg(32921, text.data()), 0u);
    EXPECT_STREQ(text.data(), "The device returned noise and failed to acknowledge the communication.");
    EXPECT_EQ(api().ErrorMsg(32907, text.data()), 0u);
    EXPECT_STREQ(text.data(), "Invalid wait for message time.  Value must be between 0 and 15, representing wait "
                              "times of 0 through 150 milliseconds.");
    EXPECT_EQ(api().ErrorMsg(32919, text.data()), 0u);
    EXPECT_STREQ(text.data(), "The device refused the request (NAK).");
    // A code with no text is itself an error, 32805; 32922 is the first number past the last code
    // tested above.
    EXPECT_EQ(api().ErrorMsg(32922, text.data()), 32805u);
}

}  // namespace
}  // namespace kembrel_test
