// The server's requests and reply check against the netlib.dll stand-in, as a device will use them: what the
// slave received and holds, and what a receive leaves in the reply area.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/netlib/netlib_control.h"
#include "platform/win32/library.h"
#include "servers/serial/modbus/modbus_convert.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_path.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_request.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_settings.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_status.h"
#include "servers/vendor/modbus-plus/protocol/netlib_binding.h"

namespace qy::modbusplus {
namespace {

using Bytes = std::vector<BYTE>;

// Each test starts from a reset library and has two ways into it: the server's own requests
// through Open and Transact, and the control calls of net_, which fill slave memory, set up faults
// and show what arrived. SetUp uses ASSERT, so a library that does not load or bind keeps the test
// body from running.
class Exchange : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibrary((std::string(QY_NETLIB_DIR) + "/netlib.dll").c_str());
        ASSERT_NE(module_, nullptr);
        ASSERT_TRUE(net_.Bind(module_));
        net_.Reset();
        net_.SetTimeoutUnit(1000);  // 1 ms a step of the time-out byte
    }
    void TearDown() override {
        // gtest runs TearDown even after a fatal failure in SetUp, so the module may not have been
        // loaded.
        if (module_ == nullptr) return;
        // Must come before FreeLibrary, because net_ calls into the module.
        net_.Reset();
        FreeLibrary(module_);
    }

    // Goes through the server's path parser, so a test can open "dm.1" and find its data under
    // "DM.1". A parse error is recorded with EXPECT, as ASSERT needs a function that returns void;
    // the callers check the returned path against 0.
    std::uint32_t Open(const char* address, int adapter) {
        std::string path;
        EXPECT_EQ(ParseModbusPlusPath(address, path), 0u) << address;
        return net_.Open(path.c_str(), adapter);
    }

    // The parser asks back for the largest transfer of a reference, and the answer comes from
    // settings_, which also gives Transact its time-out.
    modbus::ModbusItemInfo Item(const char* text, VARTYPE vt, DWORD count) {
        return modbus::ParseModbusItem(text, vt, count, 2,
                                       [this](DWORD reference) { return MaxTransferFor(settings_, reference); });
    }

    // One transaction: the mapped status of the send or the receive, else the reply check's status.
    DWORD Transact(std::uint32_t path, const modbus::ModbusRequest& request) {
        const auto bytes = NetlibRequestBytes(request);
        const BYTE timeout = NetlibTimeoutByte(settings_.timeout);
        if (const DWORD sent = MapNetlibStatus(net_.Send(path, static_cast<std::int32_t>(bytes.size()), bytes.data(),
                                                          timeout));
            sent != 0) {
            return sent;
        }
        // Zeroed before the receive so that bytes of the previous reply cannot satisfy the check
        // or a test that looks at area_. A failed send returns earlier and leaves the old reply in
        // place.
        area_.fill(0);
        if (const DWORD received = MapNetlibStatus(net_.Receive(path, area_.data(), timeout)); received != 0) {
            return received;
        }
        return ModbusPlusReplyStatus(CheckModbusPlusReply(request, area_));
    }

    // The newest request as the slave received it. Requests are indexed from 0, so the last one is
    // count - 1; with no request, or no positive length from the library, the result is empty.
    Bytes LastRequest(int adapter, const char* path) {
        const int count = net_.RequestCount(adapter, path);
        Bytes bytes(256);
        const int length = count > 0 ? net_.Request(adapter, path, static_cast<unsigned>(count - 1), bytes.data(), 256)
                                      : -1;
        bytes.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        return bytes;
    }

    HMODULE module_ = nullptr;
    NetlibControl net_;
    ModbusPlusDeviceSettings settings_{2, 2, 500, 1000};
    // Filled by Transact and read by the tests afterwards. In the reply to a read the data starts
    // at offset 3, behind three header bytes with the function code at 1 and the byte count at 2.
    ReplyArea area_{};
};

TEST_F(Exchange, ReadsAndWritesOfEveryReferenceReachTheirSlave) {
    const std::uint32_t a = Open("dm.1", 0);
    const std::uint32_t b = Open("DM.2.5", 0);
    const std::uint32_t c = Open("DM.1", 1);  // the same route on the other adapter is another slave
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_NE(c, 0u);
    const std::uint16_t holding[2] = {0x3F80, 0x0000};  // 1.0f, high-order word first
    const std::uint16_t input = 0xBEEF;
    const std::uint8_t coils[8] = {1, 0, 0, 1, 0, 0, 0, 1};
    const std::uint8_t discrete = 1;
    // The arguments are adapter, slave path, reference type, first address, count and values, so
    // this fills 4:40 and 4:41. Registers are passed as 16-bit words, the coils and the discrete
    // input below as one byte each.
    ASSERT_EQ(net_.WriteMemory(0, "DM.1", 4, 40, 2, const_cast<std::uint16_t*>(holding)), 0);
    ASSERT_EQ(net_.WriteMemory(0, "DM.2.5", 3, 7, 1, const_cast<std::uint16_t*>(&input)), 0);
    ASSERT_EQ(net_.WriteMemory(1, "DM.1", 0, 16, 8, const_cast<std::uint8_t*>(coils)), 0);
    ASSERT_EQ(net_.WriteMemory(1, "DM.1", 1, 3, 1, const_cast<std::uint8_t*>(&discrete)), 0);

    const auto real = Item("4:40", VT_R4, 1);
    const auto request = ModbusPlusReadRequest(real);
    ASSERT_EQ(Transact(a, request), 0u);
    // The wire bytes are 3F 80 00 00. The conversion works on this copy, so area_ keeps the reply
    // as it came.
    Bytes data(ModbusPlusReplyData(request, area_).begin(), ModbusPlusReplyData(request, area_).end());
    modbus::ConvertFromWire(data, real, modbus::kModbusPlusByteOrder);
    float value = 0;
    std::memcpy(&value, data.data(), sizeof value);
    EXPECT_EQ(value, 1.0f);

    const auto word = ModbusPlusReadRequest(Item("3:7", VT_UI2, 1));
    ASSERT_EQ(Transact(b, word), 0u);
    EXPECT_EQ(area_[3], 0xBE);
    EXPECT_EQ(area_[4], 0xEF);
    // Eight coils fit one byte with the first in the lowest bit: coils 16, 19 and 23 are set,
    // which gives 0x01 + 0x08 + 0x80 = 0x89.
    const auto bits = ModbusPlusReadRequest(Item("0:16", VT_UI1, 1));
    ASSERT_EQ(Transact(c, bits), 0u);
    EXPECT_EQ(area_[3], 0x89);
    const auto one = ModbusPlusReadRequest(Item("1:3", VT_BOOL, 1));
    ASSERT_EQ(Transact(c, one), 0u);
    EXPECT_EQ(area_[3], 1);

    // Writes, checked in the slave: a coil by 5, a 2-byte register by 6, a float by 16, coils by 15.
    ASSERT_EQ(Transact(c, ModbusPlusWriteRequest(Item("0:5", VT_BOOL, 1), Bytes{0xFF, 0xFF})), 0u);
    // Function 5 at address 5: the item's true value FF FF goes out as the coil value FF 00.
    EXPECT_EQ(LastRequest(1, "DM.1"), (Bytes{0, 5, 0, 5, 0xFF, 0x00}));
    // These bytes are already in wire order, high byte first, so the register holds 0x1234.
    ASSERT_EQ(Transact(a, ModbusPlusWriteRequest(Item("4:9", VT_UI2, 1), Bytes{0x12, 0x34})), 0u);
    Bytes wire = {0x00, 0x00, 0x20, 0x41};  // 10.0f as the host holds it
    const auto realItem = Item("4:50", VT_R4, 1);
    // 10.0f is 0x41200000: the host's 00 00 20 41 becomes 41 20 00 00, stored as the registers
    // 0x4120 and 0x0000.
    modbus::ConvertToWire(wire, realItem, modbus::kModbusPlusByteOrder);
    ASSERT_EQ(Transact(a, ModbusPlusWriteRequest(realItem, wire)), 0u);
    // 0x81 sets the first and the last of coils 8 to 15.
    ASSERT_EQ(Transact(b, ModbusPlusWriteRequest(Item("0:8", VT_UI1, 1), Bytes{0x81})), 0u);

    std::uint8_t coil = 0;
    std::uint16_t registers[3] = {};
    std::uint8_t written[8] = {};
    ASSERT_EQ(net_.ReadMemory(1, "DM.1", 0, 5, 1, &coil), 0);
    ASSERT_EQ(net_.ReadMemory(0, "DM.1", 4, 9, 1, registers), 0);
    ASSERT_EQ(net_.ReadMemory(0, "DM.1", 4, 50, 2, registers + 1), 0);
    ASSERT_EQ(net_.ReadMemory(0, "DM.2.5", 0, 8, 8, written), 0);
    EXPECT_EQ(coil, 1);
    EXPECT_EQ(registers[0], 0x1234);
    EXPECT_EQ(registers[1], 0x4120);
    EXPECT_EQ(registers[2], 0x0000);
    EXPECT_EQ(Bytes(written, written + 8), (Bytes{1, 0, 0, 0, 0, 0, 0, 1}));
}

// The faults are set up one after another on a single open path, and the closing status 0 shows
// that none of them lingers or makes the path unusable.
TEST_F(Exchange, FaultsOfTheSlaveAndTheLibraryGiveTheirStatus) {
    const std::uint32_t path = Open("DM.3", 0);
    ASSERT_NE(path, 0u);
    const auto read = ModbusPlusReadRequest(Item("4:0", VT_UI2, 2));

    ASSERT_EQ(net_.SetException(0, "DM.3", 2), 0);
    EXPECT_EQ(Transact(path, read), 32906u);
    // Byte 1 is the function code: the reply to a function 3 read now claims 4 and no longer
    // matches its request.
    ASSERT_EQ(net_.AlterNextReply(0, "DM.3", 1, 4), 0);
    EXPECT_EQ(Transact(path, read), 32826u);
    // Byte 2 is the byte count: two registers need 4, and the reply says 2.
    ASSERT_EQ(net_.AlterNextReply(0, "DM.3", 2, 2), 0);
    EXPECT_EQ(Transact(path, read), 32826u);
    // Status 40 comes from the send, so Transact returns before any receive.
    ASSERT_EQ(net_.InjectStatus("send", 1, 40), 0);
    EXPECT_EQ(Transact(path, read), 32940u);
    ASSERT_EQ(net_.InjectStatus("receive", 1, 255), 0);
    EXPECT_EQ(Transact(path, read), 32941u);
    ASSERT_EQ(net_.SetSilent(0, "DM.3", 1), 0);
    EXPECT_EQ(Transact(path, read), 32828u);
    ASSERT_EQ(net_.SetSilent(0, "DM.3", 0), 0);
    EXPECT_EQ(Transact(path, read), 0u);
}

// With late replies on, an answer misses its own receive and turns up at the next one on the same
// path. The reply check can notice that when the function code or the byte count differs; for
// equal shapes the path has to be closed and opened again.
TEST_F(Exchange, AStaleReplyOfAnotherShapeIsRefusedAndReopeningThePathShedsALateOne) {
    const std::uint32_t path = Open("DM.4", 0);
    ASSERT_NE(path, 0u);
    const auto two = ModbusPlusReadRequest(Item("4:0", VT_UI2, 2));
    const auto one = ModbusPlusReadRequest(Item("4:0", VT_UI2, 1));
    const auto write = ModbusPlusWriteRequest(Item("4:0", VT_UI2, 1), Bytes{0, 9});

    ASSERT_EQ(net_.SetLateReplies(0, "DM.4", 1), 0);
    EXPECT_EQ(Transact(path, two), 32828u);
    EXPECT_EQ(Transact(path, one), 32826u);  // the reply to the two-register read comes in its place
    EXPECT_EQ(Transact(path, one), 0u);

    ASSERT_EQ(net_.SetLateReplies(0, "DM.4", 1), 0);
    EXPECT_EQ(Transact(path, one), 32828u);
    EXPECT_EQ(Transact(path, write), 32826u);  // a read's reply is no write's echo
    // Starts at a value the write does not produce, so a ReadMemory that stored nothing would
    // show.
    std::uint16_t reg = 0xFFFF;
    ASSERT_EQ(net_.ReadMemory(0, "DM.4", 4, 0, 1, &reg), 0);
    EXPECT_EQ(reg, 9);  // the slave did write: only the echo was lost

    // A late reply of the same shape as the next request's cannot be told from its own; a path opened anew
    // after a time-out has no reply from before.
    ASSERT_EQ(net_.SetLateReplies(0, "DM.4", 1), 0);
    EXPECT_EQ(Transact(path, one), 32828u);
    EXPECT_EQ(net_.Close(path), 0);
    const std::uint32_t fresh = Open("DM.4", 0);
    ASSERT_NE(fresh, 0u);
    // Changed after the timed-out read, when the register still held 9: an old reply on the new
    // path would leave 00 09 in area_, not 01 02.
    reg = 0x0102;
    ASSERT_EQ(net_.WriteMemory(0, "DM.4", 4, 0, 1, &reg), 0);
    EXPECT_EQ(Transact(fresh, one), 0u);
    EXPECT_EQ(area_[3], 0x01);
    EXPECT_EQ(area_[4], 0x02);
}

// Drives the server's own binding and uses net_ as the witness: both load the same library file
// and share its state, so net_ sees the register written and the path opened through api.
TEST_F(Exchange, TheLibraryBindsByItsFourOrdinalsOrNotAtAll) {
    NetlibApi api;
    ASSERT_EQ(LoadNetlib(api, (std::string(QY_NETLIB_DIR) + "/netlib.dll").c_str()), 0u);
    ASSERT_NE(api.module, nullptr);
    const std::uint32_t path = api.open("DM.9", 1);
    ASSERT_NE(path, 0u);
    // Function 6 writes 0xABCD to register 2, and the slave answers by echoing the six bytes.
    const BYTE request[] = {0, 6, 0, 2, 0xAB, 0xCD};
    ASSERT_EQ(api.send(path, 6, request, 1), 0);
    ASSERT_EQ(api.receive(path, area_.data(), 1), 0);
    EXPECT_EQ(Bytes(area_.begin(), area_.begin() + 6), Bytes(request, request + 6));
    std::uint16_t reg = 0;
    ASSERT_EQ(net_.ReadMemory(1, "DM.9", 4, 2, 1, &reg), 0);
    EXPECT_EQ(reg, 0xABCD);
    EXPECT_EQ(api.close(path), 0);
    EXPECT_EQ(net_.OpenPaths(), 0u);
    FreeNetlib(api);
    EXPECT_EQ(api.module, nullptr);
    EXPECT_EQ(api.open, nullptr);

    // No such library, and a library without the ordinals.
    NetlibApi none;
    EXPECT_EQ(LoadNetlib(none, (std::string(QY_NETLIB_DIR) + "/missing.dll").c_str()), 32830u);
    EXPECT_EQ(none.module, nullptr);
    // The module that contains LoadLibrary certainly exists, so this refusal is about the ordinals
    // and not the path. Nothing half-bound may stay behind, and FreeNetlib is then called on an
    // api that holds no module.
    const std::string platform = ModulePathOf(reinterpret_cast<const void*>(&LoadLibrary));
    ASSERT_FALSE(platform.empty());
    EXPECT_EQ(LoadNetlib(none, platform.c_str()), 32830u);
    EXPECT_EQ(none.module, nullptr);
    EXPECT_EQ(none.send, nullptr);
    FreeNetlib(none);
}

}  // namespace
}  // namespace qy::modbusplus
