// The Optomux server through its C API against the controller simulator on a pseudo-terminal: reads and
// writes of every kind of point, the frames on the line, the power-up-clear recovery, the unit's negative
// acknowledgements and bad checksums, and the item and device checks a host meets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "servers/serial/velbrin/tests/optomux_simulator.h"
#include "tests/serverhost/velbrin_host.h"
#include "tests/serialkit/pty_pair.h"

namespace qy::velbrin::test {
namespace {

using velbrin_test::OptomuxSimulator;
using velbrin_test::SimUnit;

constexpr int kDigital = 10;  // written "0a" in writes, "0A" in reads
constexpr int kAnalog = 7;

// The checksum is taken over the body alone, without the leading ">". For "0aK0008" the character
// codes add up to 0x1A4 and the low byte gives the "A4" that ends the frame spelled out in the
// digital test.
std::string Frame(const std::string& body) { return ">" + body + OptomuxSimulator::Checksum(body) + "\r"; }

// The server is not started in a SetUp here: each test calls StartWith or Start itself, because
// retry counts and device rows differ from test to test, and no point can be made before that.
class SimulatorTest : public VelbrinHostTest {
protected:
    // Puts one digital and one analog unit on the line before the server starts. Settings takes
    // the retry count, then the device type (0 digital, 1 analog). A negative analogRetries means
    // the analog unit gets the same count as the digital one.
    void StartWith(int retries, int analogRetries = -1) {
        sim.Add(kDigital, SimUnit::Digital());
        sim.Add(kAnalog, SimUnit::Analog());
        Start({{"COM3", pty.slavePath(), 300}},
              {{"Dig", std::to_string(kDigital), "COM3", Settings(retries, 0)},
               Analog("Ana", std::to_string(kAnalog), "COM3", Settings(analogRetries < 0 ? retries : analogRetries, 1))});
    }
    // The frames received since the mark.
    std::vector<std::string> Since(std::size_t mark) const {
        // One local copy supplies both iterators, so they belong to the same vector.
        const std::vector<std::string> all = sim.Requests();
        // The clamp turns a mark beyond the end into an empty result instead of an iterator past
        // the end.
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
    }

    // Must stay declared before the simulator, whose initializer takes the master side from it;
    // members are built in this order and destroyed in reverse, so the simulator goes first.
    serialkit::PtyPair pty;
    OptomuxSimulator sim{pty.master()};
};

TEST_F(SimulatorTest, DigitalPointsAndTheirFrames) {
    StartWith(0);
    // Bit n stands for position n, so 0x0004 turns on position 2 alone: 00:2 must read 1 and 00:1
    // must read 0.
    sim.Edit(kDigital, [](SimUnit& u) { u.inputStates = 0x0004; });
    const DWORD input = Point("Dig", "00:2", VT_BOOL);
    const Outcome first = ReadOnce(input, 2);
    EXPECT_EQ(first.status, 0u);
    // The whole history is compared here, not the part after a mark, so no other transfer may be
    // added ahead of this first read.
    EXPECT_EQ(ValueOf<std::int16_t>(first.data), 1);
    // Power-up clear and the position's configuration come first, once.
    EXPECT_EQ(sim.Requests(), (std::vector<std::string>{Frame("0AA"), Frame("0AH0004"), Frame("0AM")}));
    EXPECT_EQ(ValueOf<std::int16_t>(ReadOnce(Point("Dig", "00:1", VT_BOOL), 2).data), 0);

    const DWORD output = Point("Dig", "01:3", VT_BOOL);
    std::size_t mark = sim.Requests().size();
    // -1 is the usual VARIANT true, 0xFFFF as 16 bits, and has to switch the output on just as 1
    // does.
    ASSERT_EQ(WriteOnce(output, BytesOf<std::int16_t>(-1)), 0u);
    // The first write to an output position configures it before switching it; 0x0008 is the mask
    // of position 3. The write frame is given in full, checksum included, so this check does not
    // lean on the simulator's own Checksum.
    EXPECT_EQ(Since(mark), (std::vector<std::string>{Frame("0AI0008"), ">0aK0008A4\r"}));
    sim.Edit(kDigital, [](SimUnit& u) { EXPECT_EQ(u.outputStates, 0x0008); });
    EXPECT_EQ(ValueOf<std::int16_t>(ReadOnce(output, 2).data), 1);
    ASSERT_EQ(WriteOnce(output, BytesOf<std::int16_t>(0)), 0u);
    EXPECT_EQ(ValueOf<std::int16_t>(ReadOnce(output, 2).data), 0);

    mark = sim.Requests().size();
    // Two different refusals: 2 is not a value a digital output takes (33000), while an input
    // takes no write at all (32998).
    EXPECT_EQ(WriteOnce(output, BytesOf<std::int16_t>(2)), 33000u);
    EXPECT_EQ(WriteOnce(input, BytesOf<std::int16_t>(1)), 32998u);
    EXPECT_EQ(Since(mark), std::vector<std::string>{});  // refused writes send nothing

    sim.Edit(kDigital, [](SimUnit& u) {
        // 0x0021 sets the latches of positions 0 and 5; only position 5 is read below.
        u.latches = 0x0021;
        u.durations[5] = 0x1234;
        u.events[6] = 0x0042;
    });
    const DWORD latch = Point("Dig", "04:5:1", VT_I2);  // read and clear
    // The two reads must stay in this order: the first returns the latch and clears it, so the
    // second sees 0. The event counter of position 6 is checked the same way, 0x42 and then 0.
    EXPECT_EQ(ValueOf<std::int16_t>(ReadOnce(latch, 2).data), 1);
    EXPECT_EQ(ValueOf<std::int16_t>(ReadOnce(latch, 2).data), 0);
    EXPECT_EQ(ValueOf<std::int32_t>(ReadOnce(Point("Dig", "02:5", VT_I4), 4).data), 0x1234);
    const DWORD events = Point("Dig", "03:6:1", VT_I4);
    EXPECT_EQ(ValueOf<std::int32_t>(ReadOnce(events, 4).data), 0x42);
    EXPECT_EQ(ValueOf<std::int32_t>(ReadOnce(events, 4).data), 0);
    // A nonzero duration is put back first, so that the 0 found afterwards shows the write reached
    // the unit. Zero is the value accepted for this item here; 3 is refused with 33001.
    sim.Edit(kDigital, [](SimUnit& u) { u.durations[5] = 9; });
    ASSERT_EQ(WriteOnce(Point("Dig", "02:5", VT_I4), BytesOf<std::int32_t>(0)), 0u);
    sim.Edit(kDigital, [](SimUnit& u) { EXPECT_EQ(u.durations[5], 0); });
    EXPECT_EQ(WriteOnce(Point("Dig", "02:5", VT_I4), BytesOf<std::int32_t>(3)), 33001u);
}

// A digital output made with any 2-byte type: the values the write command takes reach the unit as they
// are (on for 1 and 0xFFFF, off for 0); any other value is refused and nothing goes on the line.
TEST_F(SimulatorTest, DigitalOutputWritesOfEveryTwoByteType) {
    StartWith(0);
    struct Row {
        VARTYPE vt;
        std::uint16_t value;
        DWORD status;
        const char* sent;  // the write frame's body, or nothing
        // The unit's output mask once the row is done. Rows build on each other: a refused write
        // must leave what the row before it set, as with VT_I2 and 2, which still finds 0x0008
        // from the 0xFFFF row. Reordering rows can therefore change the expected masks.
        std::uint16_t outputs;
    } rows[] = {
        {VT_I2, 1, 0, "0aK0008", 0x0008},      {VT_I2, 0, 0, "0aL0008", 0},
        {VT_I2, 0xFFFF, 0, "0aK0008", 0x0008}, {VT_I2, 2, 33000, nullptr, 0x0008},
        {VT_UI2, 0, 0, "0aL0008", 0},          {VT_UI2, 0xFFFF, 0, "0aK0008", 0x0008},
        {VT_UI2, 0, 0, "0aL0008", 0},          {VT_UI2, 1, 0, "0aK0008", 0x0008},
        {VT_UI2, 65534, 33000, nullptr, 0x0008}, {VT_BOOL, 0, 0, "0aL0008", 0},
        {VT_BOOL, 0xFFFF, 0, "0aK0008", 0x0008},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "type " << row.vt << " value " << row.value);
        const DWORD output = Point("Dig", "01:3", row.vt);
        ASSERT_NE(output, 0u);
        ASSERT_EQ(ReadOnce(output, 2).status, 0u);  // the position is configured before the mark
        const std::size_t mark = sim.Requests().size();
        EXPECT_EQ(WriteOnce(output, BytesOf<std::uint16_t>(row.value)), row.status);
        // A row without a sent body expects an empty list, which proves that the value was refused
        // before anything reached the line.
        const std::vector<std::string> expected =
            row.sent == nullptr ? std::vector<std::string>{}
                                : std::vector<std::string>{">" + std::string(row.sent) +
                                                           OptomuxSimulator::Checksum(row.sent) + "\r"};
        EXPECT_EQ(Since(mark), expected);
        sim.Edit(kDigital, [&](SimUnit& u) { EXPECT_EQ(u.outputStates, row.outputs); });
    }
}

TEST_F(SimulatorTest, AnalogPointsWithRangesAndMissingModules) {
    StartWith(0);
    // The first digit of an input reply tells its state: "1800" is a good 0x800, "0000" is under
    // range (33003) and "2000" over range (33004). The mask 0x0020 takes away the module at
    // position 5 (33002). Temperatures count in sixteenths of a degree: "0190" is 400, and 400 /
    // 16 gives 25.0. "EEF0" must come back as under range.
    sim.Edit(kAnalog, [](SimUnit& u) {
        u.analogInputs[2] = "1800";
        u.analogInputs[3] = "0000";
        u.analogInputs[4] = "2000";
        u.missing = 0x0020;
        u.temperatures[8] = "0190";
        u.temperatures[9] = "EEF0";
        u.minimums[1] = "1005";
    });
    struct Row {
        const char* item;
        DWORD status;
        std::int32_t value;
    } rows[] = {
        {"16:2", 0, 0x800}, {"16:3", 33003, 0}, {"16:4", 33004, 0}, {"16:5", 33002, 0}, {"19:1", 0, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.item);
        const Outcome read = ReadOnce(Point("Ana", row.item, VT_I4), 4);
        EXPECT_EQ(read.status, row.status);
        EXPECT_EQ(ValueOf<std::int32_t>(read.data), row.value);  // a failed read gives zeros
    }
    const Outcome warm = ReadOnce(Point("Ana", "35:8", VT_R4), 4);
    EXPECT_EQ(warm.status, 0u);
    EXPECT_EQ(ValueOf<float>(warm.data), 25.0f);
    EXPECT_EQ(ReadOnce(Point("Ana", "35:9", VT_R4), 4).status, 33003u);
    sim.Edit(kAnalog, [](SimUnit& u) {
        EXPECT_EQ(u.probes[8], 3);
        // Bits 8 and 9 are the two temperature positions; position 9 counts as configured although
        // its value failed. The mask is needed because the reads in the table above configured
        // other inputs too.
        EXPECT_EQ(u.inputs & 0x0300, 0x0300);
    });

    const DWORD output = Point("Ana", "17:6", VT_I4);
    ASSERT_EQ(WriteOnce(output, BytesOf<std::int32_t>(0xABC)), 0u);
    sim.Edit(kAnalog, [](SimUnit& u) {
        EXPECT_EQ(u.analogOutputs[6], 0xABC);
        EXPECT_EQ(u.outputs & 0x0040, 0x0040);
    });
    EXPECT_EQ(ValueOf<std::int32_t>(ReadOnce(output, 4).data), 0xABC);
    const std::size_t mark = sim.Requests().size();
    // 0x1000 is one above 0xFFF, the largest 12-bit value. It is refused without a frame, and the
    // output keeps 0xABC.
    EXPECT_EQ(WriteOnce(output, BytesOf<std::int32_t>(0x1000)), 33004u);
    EXPECT_EQ(Since(mark), std::vector<std::string>{});
    sim.Edit(kAnalog, [](SimUnit& u) { EXPECT_EQ(u.analogOutputs[6], 0xABC); });

    const std::size_t before = sim.Requests().size();
    ASSERT_EQ(WriteOnce(Point("Ana", "16:2:1", VT_I4), BytesOf<std::int32_t>(16)), 0u);
    // The frame holds the position mask and then the sample count, both in hexadecimal: 0004 is
    // position 2 and 0010 is 16 samples. The ":1" makes the item writable; plain 16:2 refuses the
    // same value below.
    EXPECT_EQ(Since(before), std::vector<std::string>{">07T00040010" + OptomuxSimulator::Checksum("07T00040010") + "\r"});
    sim.Edit(kAnalog, [](SimUnit& u) { EXPECT_EQ(u.averagingSamples[2], 16); });
    EXPECT_EQ(WriteOnce(Point("Ana", "16:2", VT_I4), BytesOf<std::int32_t>(16)), 32998u);
    EXPECT_EQ(WriteOnce(Point("Ana", "20:1", VT_I4), BytesOf<std::int32_t>(1)), 32999u);
}

TEST_F(SimulatorTest, PowerUpClearRecovery) {
    // No retry for the digital unit and one for the analog unit, so both outcomes of the recovery
    // can be seen in one test.
    StartWith(0, 1);
    sim.Edit(kAnalog, [](SimUnit& u) { u.analogInputs[2] = "1123"; });
    const DWORD point = Point("Ana", "16:2", VT_I4);
    ASSERT_EQ(ReadOnce(point, 4).status, 0u);
    // The unit was read successfully just before, so the server takes it for configured and learns
    // of the restart only from the reply to its next command.
    sim.PowerCycle(kAnalog);
    const std::size_t mark = sim.Requests().size();
    const Outcome read = ReadOnce(point, 4);
    EXPECT_EQ(read.status, 0u);
    EXPECT_EQ(ValueOf<std::int32_t>(read.data), 0x123);
    const std::string again = Frame("07L0004");
    // The first read is turned down, the unit is cleared and position 2 configured again, and the
    // one retry then repeats the read. The host sees only the good value.
    EXPECT_EQ(Since(mark), (std::vector<std::string>{again, Frame("07A"), Frame("07H0004"), again}));

    // With no retry the request for a clear is the read's status, the unit configured again all the same;
    // the next read needs nothing more.
    sim.Edit(kDigital, [](SimUnit& u) { u.inputStates = 0x0002; });
    const DWORD input = Point("Dig", "00:1", VT_BOOL);
    ASSERT_EQ(ReadOnce(input, 2).status, 0u);
    sim.PowerCycle(kDigital);
    // An "N" reply's code is added to 32896, so this status is code 0, the request for a power-up
    // clear.
    EXPECT_EQ(ReadOnce(input, 2).status, 32896u);
    const std::size_t later = sim.Requests().size();
    const Outcome recovered = ReadOnce(input, 2);
    EXPECT_EQ(recovered.status, 0u);
    EXPECT_EQ(ValueOf<std::int16_t>(recovered.data), 1);
    // A lone read frame shows that the clear and the configuration were already done during the
    // failed read.
    EXPECT_EQ(Since(later), std::vector<std::string>{Frame("0AM")});
}

TEST_F(SimulatorTest, NegativeAcknowledgementsChecksumsAndTerminators) {
    // Two retries allow three attempts, which sets the frame counts in the table: two refusals
    // still leave a good third attempt, three use them all up.
    StartWith(2);
    sim.Edit(kDigital, [](SimUnit& u) { u.inputStates = 0x0001; });
    const DWORD point = Point("Dig", "00:0", VT_BOOL);
    // Gets the clear and the configuration out of the way, so that each row counts only frames of
    // its own read.
    ASSERT_EQ(ReadOnce(point, 2).status, 0u);
    struct Row {
        const char* name;
        int nakCode;
        std::size_t naks;
        std::size_t badChecksums;
        DWORD status;
        std::size_t frames;
    } rows[] = {
        {"unit's checksum failed twice", 2, 2, 0, 0, 3},
        {"unit's checksum failed three times", 2, 3, 0, 32898, 3},
        {"watchdog: no retry", 6, 1, 0, 32902, 1},
        {"code beyond the table", 0x21, 1, 0, 32896 + 0x21, 1},
        {"our checksum once", 0, 0, 1, 0, 2},
        {"our checksum every time", 0, 0, 3, 32904, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row's read uses up exactly the faults injected for it; a count larger than its
        // attempts would leak into the next row.
        if (row.naks > 0) sim.InjectNak(row.nakCode, row.naks);
        if (row.badChecksums > 0) sim.InjectBadChecksum(row.badChecksums);
        const std::size_t mark = sim.Requests().size();
        const Outcome read = ReadOnce(point, 2);
        EXPECT_EQ(read.status, row.status);
        // The input is on, so a 0 here can only be the zeroed data of a failed read.
        EXPECT_EQ(ValueOf<std::int16_t>(read.data), row.status == 0 ? 1 : 0);
        EXPECT_EQ(Since(mark).size(), row.frames);
    }
    sim.UseDotTerminator(true);
    EXPECT_EQ(ReadOnce(point, 2).status, 0u);
    // Position 4 is used here for the first time, so its configuration is also answered with the
    // dot terminator.
    EXPECT_EQ(WriteOnce(Point("Dig", "01:4", VT_BOOL), BytesOf<std::int16_t>(1)), 0u);

    char text[256];
    ASSERT_EQ(api().ErrorMsg(32902, text), 0u);
    EXPECT_STREQ(text, "The communication's link genereated a watchdog timeout error.");
    ASSERT_EQ(api().ErrorMsg(32910, text), 0u);  // an "N" code the unit names no text for
    EXPECT_STREQ(text, "The Optomux unit refused the command with an error code that has no text of its own.");
    // 33152 is 32896 + 256, one past the highest code a reply can carry, so it has no text.
    EXPECT_EQ(api().ErrorMsg(33152, text), 32805u);
    ASSERT_EQ(api().ErrorMsg(32819, text), 0u);
    EXPECT_STREQ(text, "The I/O point definition string is not valid.");
    ASSERT_EQ(api().ErrorMsg(32842, text), 0u);
    EXPECT_STREQ(text, "Tags created with CreateTagIOPoint cannot be destroyed.");
    ASSERT_EQ(api().ErrorMsg(32837, text), 0u);
    EXPECT_STREQ(text, "The VEXA operation is not implemented.");
}

TEST_F(SimulatorTest, NoReplyFromAnAbsentUnitIsATimeOut) {
    // The simulator is given no unit at all, so nothing answers address 33; the three retries must
    // still end in a time-out status.
    Start({{"COM3", pty.slavePath(), 100}}, {{"Gone", "33", "COM3", Settings(3, 0)}});
    EXPECT_EQ(ReadOnce(Point("Gone", "00:1", VT_BOOL), 2).status, 32828u);
}

TEST_F(SimulatorTest, ItemChecksThroughValidateAndCreate) {
    StartWith(0);
    // Validation checks the device name and the item's form but not whether the unit's type suits
    // the item: 16:4:1 passes on the digital unit here and is refused with 33009 by the creation
    // rows below.
    struct Validate {
        const char* device;
        const char* item;
        DWORD status;
        VARTYPE vt;
        WORD access;
    } validate[] = {
        {"Dig", "16:4:1", 0, VT_I4, 2},  {"Dig", "41:0", 0, VT_R4, 0},   {"Dig", "05:0", 33009, 0, 0},
        {"Dig", "00:xyz", 33010, 0, 0},  {"Ana", "00:3", 0, VT_BOOL, 0}, {"Ana", "04:3", 0, VT_I2, 2},
        {"Nobody", "00:1", 33007, 0, 0}, {"Dig", "", 32800, 0, 0},
    };
    for (const auto& row : validate) {
        SCOPED_TRACE(row.item);
        // Starting at 99 shows that both outputs are written even on failure, where zeros are
        // expected.
        VARTYPE vt = 99;
        WORD access = 99;
        EXPECT_EQ(api().ValidateIOPoint(row.device, row.item, 1, &vt, &access), row.status);
        EXPECT_EQ(vt, row.vt);
        EXPECT_EQ(access, row.access);
    }
    // The position is one hexadecimal digit: "A" is position 10, while "16" is out of range. An
    // empty item gives 33006 here but 32800 from validation.
    struct Create {
        const char* device;
        const char* item;
        VARTYPE vt;
        DWORD count;
        DWORD status;
    } create[] = {
        {"Dig", "00:1", VT_BOOL, 2, 33013}, {"Dig", "", VT_BOOL, 1, 33006},    {"Dig", "16:4:1", VT_I4, 1, 33009},
        {"Ana", "16:4:1", VT_I4, 1, 0},     {"Dig", "01:16", VT_BOOL, 1, 33010}, {"Dig", "01:A", VT_BOOL, 1, 0},
        {"Dig", "02:1", VT_I2, 1, 33012},   {"Ana", "16:1", VT_R4, 1, 33012},  {"Ana", "33:1", VT_I4, 1, 33012},
        {"Ana", "33:1", VT_R4, 1, 0},       {"Dig", "02:1", VT_I4, 1, 0},
    };
    for (const auto& row : create) {
        SCOPED_TRACE(row.item);
        DWORD point = 0;
        EXPECT_EQ(api().CreateIOPoint(row.device, row.item, row.count, row.vt, &point), row.status);
    }
}

TEST_F(SimulatorTest, DeviceAndItemRows) {
    // The same two settings come in two binary forms: this text as bytes, and the Record row's
    // eight bytes, read as little-endian 32-bit 4 and 1. Both must load as an analog unit.
    const std::string record = "Retry Count=4;Device Type=1";
    Start({{"COM3", pty.slavePath(), 300}},
          {Analog("Analog7", "7", "COM3", Settings(3, 1)),
           {"Garbled", "8", "COM3", "Retry Count=x"},
           {"Type2", "9", "COM3", Settings(0, 2)},
           {"Retry11", "9", "COM3", Settings(11, 0)},
           {"Address256", "256", "COM3", Settings(0, 0)},
           {"Record", "9", "COM3", "", DeviceDef::Form::Bytes, Bytes{4, 0, 0, 0, 1, 0, 0, 0}, "Analog"},
           {"TextBytes", "9", "COM3", "", DeviceDef::Form::Bytes, Bytes(record.begin(), record.end()), "Analog"},
           // The row's protocol text and the settings' type must agree: an analog unit without settings
           // would otherwise load as digital. Another protocol text leaves the settings alone to decide.
           Analog("AnalogBare", "9", "COM3", ""),
           {"DigitalRowAnalogSettings", "9", "COM3", Settings(0, 1)},
           {"OtherText", "9", "COM3", Settings(0, 1), DeviceDef::Form::Text, {}, "Optomux"}},
          {{"Analog7", "Avg", "16:4:1", "VT_I4"}, {"Analog7", "Typo", "16:4:1", "VT_I44"}});
    // Creating a point shows how a row was loaded, since 16:4 suits only an analog unit and 00:4
    // only a digital one. 33005 marks settings out of range (type 2, retry count 11, address 256)
    // and 33008 a row whose protocol text and type disagree.
    struct Row {
        const char* device;
        const char* item;
        VARTYPE vt;
        DWORD status;
    } rows[] = {
        {"Analog7", "16:4", VT_I4, 0},     {"Analog7", "00:4", VT_BOOL, 33009},  // an analog unit
        {"Garbled", "00:4", VT_BOOL, 0},   {"Garbled", "16:4", VT_I4, 33009},    // digital, retry count 0
        {"Type2", "00:4", VT_BOOL, 33005}, {"Retry11", "00:4", VT_BOOL, 33005},
        {"Address256", "00:4", VT_BOOL, 33005},
        {"Record", "16:4", VT_I4, 0},      {"TextBytes", "16:4", VT_I4, 0},
        {"AnalogBare", "16:4", VT_I4, 33008}, {"AnalogBare", "00:4", VT_BOOL, 33008},
        {"DigitalRowAnalogSettings", "16:4", VT_I4, 33008}, {"OtherText", "16:4", VT_I4, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.device);
        DWORD status = 0;
        Point(row.device, row.item, row.vt, 1, &status);
        EXPECT_EQ(status, row.status);
    }
    DWORD tag = 0;
    EXPECT_EQ(api().CreateTagIOPoint("Avg", "Analog7", &tag), 0u);
    // The misspelled type "VT_I44" costs only its own item; the tag beside it still works.
    EXPECT_EQ(api().CreateTagIOPoint("Typo", "Analog7", &tag), 32812u);  // refused when loaded: no point
    DWORD point = 0;
    EXPECT_EQ(api().CreateIOPoint("Analog7", "16:4:1", 1, VT_ERROR, &point), 33012u);
}

// Every status the server can return has a text: the unit's codes and every "N" reply's code.
TEST_F(SimulatorTest, EveryStatusHasAText) {
    StartWith(0);
    // The range ends at 33151, just below the 33152 that another test expects to have no text.
    ExpectEveryStatusHasText({"servers/serial/velbrin/protocol/optomux_status.h"}, {{32896, 32896 + 0xFF}});
}

}  // namespace
}  // namespace qy::velbrin::test
