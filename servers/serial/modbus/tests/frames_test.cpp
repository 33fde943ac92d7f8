// The CRC and the request frames, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/oleauto.h"
#include "servers/serial/modbus/modbus_crc.h"
#include "servers/serial/modbus/modbus_device_settings.h"
#include "servers/serial/modbus/modbus_request.h"
#include "servers/serial/modbus/tests/wire_bytes.h"
#include "framework/base/status_error.h"

namespace qy::modbus {
namespace {

using modbus_test::Frame;
using modbus_test::Hex;

TEST(ModbusCrc, WorkedExamples) {
    // Slave 1, read 10 holding registers from offset 0.
    EXPECT_EQ(ModbusCrc(Hex("01 03 00 00 00 0A")), 0xCDC5);
    EXPECT_EQ(Frame("01 03 00 00 00 0A"), Hex("01 03 00 00 00 0A C5 CD"));  // the test's own CRC agrees
    // With no bytes to work on, the CRC is still its starting value.
    EXPECT_EQ(ModbusCrc({}), 0xFFFF);
    Bytes frame = Hex("11 03 00 6B 00 03");
    AppendCrc(frame);
    EXPECT_EQ(frame, Hex("11 03 00 6B 00 03 76 87"));
    EXPECT_TRUE(CrcMatches(frame));
    // One bit changed in the offset, 6B to 6A, with the CRC left as it was.
    frame[3] ^= 0x01;
    EXPECT_FALSE(CrcMatches(frame));
    // FF FF is the CRC of nothing, so the arithmetic alone would match; a frame without any
    // content must still be refused.
    EXPECT_FALSE(CrcMatches(Hex("FF FF")));
}

// Parses against the byte limits of default settings: 200 for registers and 125 for bits.
ModbusItemInfo Item(const std::string& text, VARTYPE vt, DWORD count, DWORD width = 2) {
    return ParseModbusItem(text, vt, count, width, [](DWORD ref) { return MaxTransferBytes({}, ref); });
}

// The item picks the function: one coil goes by 05 and one two-byte register by 06, while larger
// writes go by 0F or 10 with a quantity and a byte count. Data is sent in the order given, since
// byte swapping happens elsewhere. A nonzero coil value is sent as FF 00, whether it came as 01 00
// or FF FF.
TEST(ModbusFrames, RequestsOfItems) {
    struct Row {
        const char* name;
        ModbusRequest request;
        Bytes frame;
    } rows[] = {
        {"read 10 holding registers", ItemReadRequest(Item("4:0", VT_UI2, 10), 1), Frame("01 03 00 00 00 0A")},
        {"read one coil", ItemReadRequest(Item("0:7", VT_BOOL, 1), 17), Frame("11 01 00 07 00 01")},
        {"read 16 inputs", ItemReadRequest(Item("1:16", VT_UI2, 1), 2), Frame("02 02 00 10 00 10")},
        {"read 2 input registers", ItemReadRequest(Item("3:300", VT_R4, 1), 247), Frame("F7 04 01 2C 00 02")},
        {"coil off", ItemWriteRequest(Item("0:7", VT_BOOL, 1), 1, Hex("00 00")), Frame("01 05 00 07 00 00")},
        {"coil on", ItemWriteRequest(Item("0:7", VT_BOOL, 1), 1, Hex("01 00")), Frame("01 05 00 07 FF 00")},
        {"coil on, true", ItemWriteRequest(Item("0:7", VT_BOOL, 1), 1, Hex("FF FF")), Frame("01 05 00 07 FF 00")},
        {"one register", ItemWriteRequest(Item("4:2", VT_UI2, 1), 1, Hex("12 34")), Frame("01 06 00 02 12 34")},
        {"16 coils", ItemWriteRequest(Item("0:8", VT_UI2, 1), 1, Hex("A5 0F")), Frame("01 0F 00 08 00 10 02 A5 0F")},
        {"two registers", ItemWriteRequest(Item("4:1", VT_UI4, 1), 3, Hex("00 0A 01 02")),
         Frame("03 10 00 01 00 02 04 00 0A 01 02")},
        {"one 4-byte register", ItemWriteRequest(Item("4:1", VT_UI4, 1, 4), 3, Hex("11 22 33 44")),
         Frame("03 10 00 01 00 01 04 11 22 33 44")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.request.frame, row.frame);
    }
    // One coil comes back packed in a single byte, although the VT_BOOL item itself holds two.
    EXPECT_EQ(ItemReadRequest(Item("0:7", VT_BOOL, 1), 1).replyDataBytes, 1);
    EXPECT_EQ(ItemReadRequest(Item("4:0", VT_R8, 3), 1).replyDataBytes, 24);
}

// Gives 0 when nothing is thrown. Exceptions of other types pass through and fail the test.
DWORD StatusOf(auto&& make) {
    try {
        make();
        return 0;
    } catch (const StatusError& e) {
        return e.status();
    }
}

TEST(ModbusFrames, RefusedRequests) {
    // 128 registers make 256 bytes, one more than the one-byte count field can state.
    const Bytes big(256, 0);
    EXPECT_EQ(StatusOf([&] { WriteMultipleRequest(1, 16, 0, 128, big); }), 32899u);
    EXPECT_EQ(StatusOf([&] { ReadRequest(1, 3, 0, 128, 256); }), 32899u);
    // Input registers cannot be written.
    EXPECT_EQ(StatusOf([&] { ItemWriteRequest(Item("3:0", VT_UI2, 1), 1, Hex("00 00")); }), 32820u);
    // Two registers need four bytes of data and get two.
    EXPECT_EQ(StatusOf([&] { ItemWriteRequest(Item("4:0", VT_UI2, 2), 1, Hex("00 00")); }), 32800u);
}

}  // namespace
}  // namespace qy::modbus
