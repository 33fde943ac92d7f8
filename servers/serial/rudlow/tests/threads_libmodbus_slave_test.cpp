// The Modbus server through its C API against a third-party RTU slave (libmodbus) behind the relay: every
// reference read and written with the values checked on the slave's side, the slave's exceptions mapped to
// their statuses, the retry rule with the relay dropping replies, and broadcast.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/com/oleauto.h"
#include "platform/win32/registry.h"
#include "servers/serial/rudlow/tests/rudlow_relay_fixture.h"

namespace qy::rudlow::test {
namespace {

using namespace std::chrono_literals;
using serialkit::Direction;

// Each row is read twice through the same point, once synchronously and once asynchronously, and
// both paths must deliver the same bytes. A change that touches only one of them shows up here as
// a mismatch between the two halves of the loop.
TEST_F(LibmodbusSlaveTest, ReadsOfEveryReference) {
    StartWith(3, 1000);
    // Registers 0x1234 and 0x5678 stand behind three of the rows. Plain 16-bit reads give their
    // bytes low byte first. As one 32-bit value they give 0x56781234. With the B: prefix the hex
    // digits are taken as decimal ones, so the caller gets the numbers 1234 and 5678, in bytes D2
    // 04 2E 16.
    struct Row {
        const char* item;
        VARTYPE vt;
        DWORD count;
        Bytes expected;  // the caller's buffer, little-endian
    } rows[] = {
        {"1:3", VT_BOOL, 1, Bytes{1, 0}},
        {"1:4", VT_BOOL, 1, Bytes{0, 0}},
        {"1:8", VT_UI1, 1, Bytes{0x04}},  // input 10 is bit 2 of the byte from input 8
        {"3:0", VT_UI2, 2, Bytes{0x34, 0x12, 0x78, 0x56}},
        {"3:0", VT_UI4, 1, BytesOf<std::uint32_t>(0x56781234)},  // the first register is the low word
        {"B:3:0", VT_UI2, 2, BytesOf<std::uint32_t>(5678u << 16 | 1234u)},
        {"4:5", VT_UI2, 1, BytesOf<std::uint16_t>(0xBEEF)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.item);
        const DWORD point = Point("PLC", row.item, row.vt, row.count);
        // The expected bytes also set the size of the buffer asked for, so a row's expected value
        // must be as long as its count times its element size.
        const Outcome sync = ReadOnce(point, static_cast<DWORD>(row.expected.size()));
        EXPECT_EQ(sync.status, 0u);
        EXPECT_EQ(sync.data, row.expected);
        const Outcome async = ReadAsync(point, static_cast<DWORD>(row.expected.size()));
        EXPECT_EQ(async.status, 0u);
        EXPECT_EQ(async.data, row.expected);
    }
}

// Each value is checked in the slave's memory as well as by reading it back. A read back alone
// would pass if writing and reading both used the same wrong word order.
TEST_F(LibmodbusSlaveTest, WritesReachTheSlaveAndReadBack) {
    StartWith(3, 1000);
    const DWORD one = Point("PLC", "4:10", VT_UI2);
    ASSERT_EQ(WriteOnce(one, BytesOf<std::uint16_t>(0x0102)), 0u);
    EXPECT_EQ(Register(10), 0x0102);
    EXPECT_EQ(ValueOf<std::uint16_t>(ReadOnce(one, 2).data), 0x0102);

    const DWORD two = Point("PLC", "4:11", VT_UI4);
    // The low word goes to the lower address: 0x00030004 puts 0x0004 in register 11 and 0x0003 in
    // register 12.
    ASSERT_EQ(WriteOnce(two, BytesOf<std::uint32_t>(0x00030004)), 0u);
    EXPECT_EQ(Register(11), 0x0004);
    EXPECT_EQ(Register(12), 0x0003);
    EXPECT_EQ(ValueOf<std::uint32_t>(ReadOnce(two, 4).data), 0x00030004u);

    const DWORD real = Point("PLC", "4:20", VT_R4);
    // 1.5f is 0x3FC00000 in IEEE form, so with the low word first register 20 gets 0x0000 and
    // register 21 gets 0x3FC0.
    ASSERT_EQ(WriteOnce(real, BytesOf(1.5f)), 0u);
    EXPECT_EQ(Register(20), 0x0000);
    EXPECT_EQ(Register(21), 0x3FC0);
    EXPECT_EQ(ValueOf<float>(ReadOnce(real, 4).data), 1.5f);

    const DWORD bcd = Point("PLC", "B:4:22", VT_UI2);
    // BCD keeps one decimal digit in each nibble, so 9999 is the largest number one register can
    // hold. It arrives as 0x9999 and not as the binary 0x270F.
    ASSERT_EQ(WriteOnce(bcd, BytesOf<std::uint16_t>(9999)), 0u);
    EXPECT_EQ(Register(22), 0x9999);
    EXPECT_EQ(ValueOf<std::uint16_t>(ReadOnce(bcd, 2).data), 9999);
    // Five digits do not fit two bytes of BCD: sending the low four would report a value nobody asked for.
    EXPECT_EQ(WriteOnce(bcd, BytesOf<std::uint16_t>(12345)), 32825u);
    EXPECT_EQ(Register(22), 0x9999) << "nothing was sent";

    const DWORD coil = Point("PLC", "0:3", VT_BOOL);
    // Any non-zero value switches the coil on, and an on coil reads back as 1, so the -1 written
    // here does not come back as -1.
    ASSERT_EQ(WriteOnce(coil, BytesOf<std::int16_t>(-1)), 0u);
    EXPECT_EQ(Coils(3, 1), Bytes{1});
    EXPECT_EQ(ValueOf<std::int16_t>(ReadOnce(coil, 2).data), 1);
    ASSERT_EQ(WriteOnce(coil, BytesOf<std::int16_t>(0)), 0u);
    EXPECT_EQ(Coils(3, 1), Bytes{0});
    ASSERT_EQ(WriteOnce(coil, BytesOf<std::int16_t>(2)), 0u);  // non-zero, though its lowest bit is 0
    EXPECT_EQ(Coils(3, 1), Bytes{1});

    const DWORD coils = Point("PLC", "0:16", VT_UI2);
    // Coils fill the buffer from the lowest bit of the first byte: 0x5A gives coils 16 to 23 the
    // states 0 1 0 1 1 0 1 0, and 0xA5 gives coils 24 to 31 the states 1 0 1 0 0 1 0 1.
    ASSERT_EQ(WriteOnce(coils, Bytes{0x5A, 0xA5}), 0u);
    EXPECT_EQ(Coils(16, 16), (Bytes{0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1}));
    EXPECT_EQ(ReadOnce(coils, 2).data, (Bytes{0x5A, 0xA5}));
}

// One bad register spoils the whole read. In the last row register 6 alone would give 42, but
// register 7 has no decimal reading, so the status is 32825 and both elements come back as zero.
TEST_F(LibmodbusSlaveTest, ABcdRegisterHoldingNoBcdNumberReadsAsNoValue) {
    StartWith(3, 1000);
    slave.Edit([](modbus_mapping_t& m) {
        m.tab_registers[6] = 0x0042;
        m.tab_registers[7] = 0x00FA;  // a nibble above 9
    });
    struct Row {
        const char* item;
        DWORD count;
        DWORD status;
        Bytes data;
    } rows[] = {
        {"B:4:6", 1, 0, BytesOf<std::uint16_t>(42)},
        {"B:4:7", 1, 32825, Bytes{0, 0}},
        {"B:4:6", 2, 32825, Bytes{0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.item) + " x" + std::to_string(row.count));
        const Outcome read = ReadOnce(Point("PLC", row.item, VT_UI2, row.count), 2 * row.count);
        EXPECT_EQ(read.status, row.status);
        // The data is compared on failure too: the buffer must be zeroed in full, with no element
        // left half converted.
        EXPECT_EQ(read.data, row.data);
    }
}

// The registry values are written before StartWith, so they are already there when the server
// comes up. The other tests run without them and show the default order.
TEST_F(LibmodbusSlaveTest, SwapOptionsComeFromTheRegistry) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvex\\QY-Servers\\1.0\\VEXA Servers\\Rudlow", 0,
                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD any = 0;  // the values' presence counts, not their type or data
    ASSERT_EQ(RegSetValueEx(key, "Swap Registers", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&any), 4),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "Swap Floats", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1), ERROR_SUCCESS);
    RegCloseKey(key);
    StartWith(3, 1000);

    // Register 5 holds 0xBEEF. By default the caller gets EF BE, low byte first; with the swap it
    // gets BE EF.
    EXPECT_EQ(ReadOnce(Point("PLC", "4:5", VT_UI2), 2).data, (Bytes{0xBE, 0xEF}));  // wire order
    const DWORD real = Point("PLC", "4:20", VT_R4);
    // Both options are set here, yet the float changes only its word order: register 20 holds
    // 0x3FC0 and not 0xC03F, so the byte swap of plain registers is not applied on top.
    ASSERT_EQ(WriteOnce(real, BytesOf(1.5f)), 0u);
    EXPECT_EQ(Register(20), 0x3FC0);  // the first register is the high word
    EXPECT_EQ(Register(21), 0x0000);
    EXPECT_EQ(ValueOf<float>(ReadOnce(real, 4).data), 1.5f);
}

TEST_F(LibmodbusSlaveTest, EveryStatusHasAText) {
    StartWith(5, 1000);
    ExpectEveryStatusHasText({"servers/serial/modbus/modbus_status.h"}, {});
}

// Two kinds of failure meet here. The addresses beyond the map give 32906, the status for the
// slave's address exception, while writes to the two read-only references give 32820.
TEST_F(LibmodbusSlaveTest, ExceptionsAndRefusalsGiveTheirStatus) {
    StartWith(5, 1000);
    struct Row {
        const char* name;
        const char* item;
        VARTYPE vt;
        bool write;
        DWORD status;
    } rows[] = {
        {"register beyond the map", "4:40", VT_UI2, false, 32906},
        {"pair crossing the end of the map", "3:31", VT_UI4, false, 32906},
        {"coils beyond the map", "0:64", VT_UI1, false, 32906},
        {"write beyond the map", "4:32", VT_UI2, true, 32906},
        {"write to input registers", "3:0", VT_UI2, true, 32820},
        {"write to discrete inputs", "1:0", VT_BOOL, true, 32820},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const DWORD point = Point("PLC", row.item, row.vt);
        // The size must fit the row's type, because it is both the read buffer's length and the
        // number of zero bytes written.
        const DWORD size = row.vt == VT_UI4 ? 4 : row.vt == VT_UI1 ? 1 : 2;
        const DWORD status = row.write ? WriteOnce(point, Bytes(size, 0)) : ReadOnce(point, size).status;
        EXPECT_EQ(status, row.status);
    }
    char text[256];
    EXPECT_EQ(api().ErrorMsg(32906, text), 0u);
    EXPECT_STREQ(text, "The data address the slave received is not an allowable address.");
    // ErrorMsg reports through its return value whether it has a text: 0 for 32906, but 32805 for
    // 32913.
    EXPECT_EQ(api().ErrorMsg(32913, text), 32805u);
}

// A slave with room for the largest transactions the protocol carries: reads of 125 registers or 2000 bits,
// writes of 123 registers or 1968 coils, each within what the device's settings allow.
class LargeTransferTest : public RudlowHostTest {
protected:
    void SetUp() override {
        RudlowHostTest::SetUp();
        // The values mark the far end of a full transfer: register 124 holds 0x17C, and coil 1999
        // is the last of 2000, so a reply cut short or shifted cannot match.
        slave.Edit([](modbus_mapping_t& m) {
            for (int i = 0; i < 128; ++i) m.tab_registers[i] = static_cast<std::uint16_t>(0x100 + i);
            m.tab_bits[1999] = 1;
        });
        Start({{"COM7", relay.OursPath(), 1000}},
              {{"PLC", std::to_string(kUnit), "COM7", SettingsText(2, 3, 1000, 5000, 5000, 1000, 1000)},
               {"Small", std::to_string(kUnit), "COM7", SettingsText(2, 3, 1000, 1000, 1000, 124, 100)}});
    }

    std::uint16_t Register(int index) { return HoldingRegister(slave, index); }

    // The relay comes before the slave because the slave's constructor takes the relay's peer
    // path. Members are built in this order and destroyed in reverse.
    serialkit::PtyRelay relay;
    serialkit::ModbusRtuSlave slave{
        relay.PeerPath(), kUnit,
        {.coils = 2000, .discreteInputs = 2000, .holdingRegisters = 128, .inputRegisters = 128}};
};

// The read maximum is checked when the point is made, the write maximum only when something is
// written. A point of 125 registers is therefore accepted and readable, but writing it whole gives
// 32899; one of 126 is refused by Point itself.
TEST_F(LargeTransferTest, ReadsAndWritesEachHaveTheirOwnMaximum) {
    DWORD status = 0;
    const DWORD registers = Point("PLC", "4:0", VT_UI2, 125, &status);
    ASSERT_EQ(status, 0u) << "125 registers are one read";
    const Outcome read = ReadOnce(registers, 250);
    ASSERT_EQ(read.status, 0u);
    // Bytes 248 and 249 are the last of the 125 registers.
    EXPECT_EQ(ValueOf<std::uint16_t>(Bytes(read.data.begin() + 248, read.data.end())), 0x100 + 124);
    EXPECT_EQ(WriteOnce(registers, Bytes(250, 0)), 32899u) << "but more than one write carries";
    EXPECT_EQ(Register(0), 0x100) << "nothing was sent";
    EXPECT_EQ(WriteOnce(Point("PLC", "4:0", VT_UI2, 123), Bytes(246, 0)), 0u);
    EXPECT_EQ(Register(122), 0);
    Point("PLC", "4:0", VT_UI2, 126, &status);
    EXPECT_EQ(status, 32899u);

    const DWORD coils = Point("PLC", "0:0", VT_UI1, 250, &status);
    ASSERT_EQ(status, 0u) << "2000 coils are one read";
    const Outcome bits = ReadOnce(coils, 250);
    ASSERT_EQ(bits.status, 0u);
    // Coil 1999 is bit 7 of byte 249, since 249 * 8 + 7 = 1999.
    EXPECT_EQ(bits.data[249], 0x80);
    EXPECT_EQ(WriteOnce(coils, Bytes(250, 0)), 32899u);
    EXPECT_EQ(WriteOnce(Point("PLC", "0:0", VT_UI1, 246), Bytes(246, 0)), 0u) << "1968 coils are one write";
    const DWORD inputs = Point("PLC", "1:0", VT_UI1, 250, &status);
    ASSERT_EQ(status, 0u) << "2000 discrete inputs are one read";
    EXPECT_EQ(ReadOnce(inputs, 250).status, 0u);

    // Never above the device's own maximum, in either direction.
    Point("Small", "4:0", VT_UI2, 125, &status);
    EXPECT_EQ(status, 32899u);
    // 124 registers are just what Small may read, but still one more than the 123 a write can
    // carry.
    const DWORD small = Point("Small", "4:0", VT_UI2, 124, &status);
    ASSERT_EQ(status, 0u);
    EXPECT_EQ(WriteOnce(small, Bytes(248, 0)), 32899u);
}

// With a retry count of 2, the first two lost replies give 32828 and the later ones 32827. An
// offline device is still asked on the next read, which is how the good reply brings it back.
TEST_F(LibmodbusSlaveTest, RetryCountFailuresThenOfflineUntilAGoodReply) {
    StartWith(2, 150);
    const DWORD point = Point("PLC", "4:5", VT_UI2);
    relay.SetRules({{.direction = Direction::ToOurs, .fault = serialkit::Fault::Drop}});
    EXPECT_EQ(ReadOnce(point, 2).status, 32828u);
    EXPECT_EQ(ReadOnce(point, 2).status, 32828u);
    EXPECT_EQ(ReadOnce(point, 2).status, 32827u);
    EXPECT_EQ(ReadOnce(point, 2).status, 32827u);
    relay.SetRules({});
    const Outcome good = ReadOnce(point, 2);
    EXPECT_EQ(good.status, 0u);
    EXPECT_EQ(ValueOf<std::uint16_t>(good.data), 0xBEEF);
    // The good reply also starts the count afresh: the next loss is a first failure again, 32828
    // and not 32827.
    relay.SetRules({{.direction = Direction::ToOurs, .fault = serialkit::Fault::Drop}});
    EXPECT_EQ(ReadOnce(point, 2).status, 32828u);
}

TEST_F(LibmodbusSlaveTest, BroadcastWritesWithoutAReplyAndRefusesReadsAtOnce) {
    StartWith(3, 1000);
    // Comparing the bytes sent before and after shows that the read is refused without touching
    // the line.
    const std::size_t sentBefore = relay.Received(Direction::ToPeer).size();
    const DWORD read = Point("All", "4:7", VT_UI2);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadOnce(read, 2).status, 32821u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);  // well inside the 1000 ms time-out
    EXPECT_EQ(relay.Received(Direction::ToPeer).size(), sentBefore);

    const std::size_t served = slave.Served();
    EXPECT_EQ(WriteOnce(read, BytesOf<std::uint16_t>(0x0042)), 0u);
    // The write succeeds without any answer, so its status does not tell when the slave has
    // handled it. The register may be checked only after the slave has counted one more request.
    ASSERT_TRUE(slave.WaitForServed(served + 1));
    EXPECT_EQ(Register(7), 0x0042);
    EXPECT_EQ(relay.Received(Direction::ToOurs).size(), 0u);  // the slave never answered
}

}  // namespace
}  // namespace qy::rudlow::test
