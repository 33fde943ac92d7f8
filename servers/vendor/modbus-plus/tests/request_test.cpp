// The bytes a path carries for each kind of item, the bounds that keep a reply within the reply area, the
// check of a reply against its request, and the byte order of register data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/base/status_error.h"
#include "platform/com/oleauto.h"
#include "servers/serial/modbus/modbus_convert.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_request.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_settings.h"

namespace qy::modbusplus {
namespace {

using Bytes = std::vector<BYTE>;
using modbus::ModbusItemInfo;

// Builds an item under a device's limits, the way a device with these settings would. The default
// maxTransfer of 1000 is cut to 250 bytes by MaxTransferFor. An item that breaks a limit throws
// StatusError, so refusals have to be wrapped in StatusOf.
ModbusItemInfo Item(const char* text, VARTYPE vt, DWORD count, DWORD width = 2, std::int32_t maxTransfer = 1000) {
    const ModbusPlusDeviceSettings settings{static_cast<std::int32_t>(width), 2, 1000, maxTransfer};
    return modbus::ParseModbusItem(text, vt, count, width,
                                   [&](DWORD reference) { return MaxTransferFor(settings, reference); });
}

// Copies the bytes into a vector so that they compare, length included, with a literal list.
Bytes Sent(const modbus::ModbusRequest& request) {
    const auto bytes = NetlibRequestBytes(request);
    return Bytes(bytes.begin(), bytes.end());
}

// Gives 0 when fn returns normally and the carried status when it throws StatusError. An exception
// of another type passes through and fails the test.
template <typename Fn>
DWORD StatusOf(Fn fn) {
    try {
        fn();
    } catch (const StatusError& e) {
        return e.status();
    }
    return 0;
}

// Lays a reply at the start of a zeroed area, so the bytes after it read as 0 and an empty reply
// is an area of zeros. The reply must not be longer than the area, as the copy does not check.
ReplyArea Area(const Bytes& reply) {
    ReplyArea area{};
    std::copy(reply.begin(), reply.end(), area.begin());
    return area;
}

// In these rows a request is a 0 byte, the function, the address and then a count or value, with
// the high byte first: address 300 goes as 0x01, 0x2C. Counts are in registers or coils, not
// elements: two VT_R8 values are 16 bytes, which makes 4 registers of 4 bytes, and two VT_UI1
// values make 16 coils.
TEST(ModbusPlusRequest, EachItemSendsItsRequestBytes) {
    struct Case {
        const char* text;
        VARTYPE vt;
        DWORD count;
        DWORD width;
        Bytes write;  // empty: the read request
        Bytes sent;
    };
    // The functions follow from the reference and the size: reads use 1 to 4, a single coil is
    // written by 5, several coils by 15, a single 2-byte register by 6 and anything larger by 16.
    // Functions 15 and 16 put a byte count before the data.
    const Case cases[] = {
        {"4:300", VT_UI2, 3, 2, {}, {0, 3, 0x01, 0x2C, 0, 3}},
        {"3:0", VT_I4, 1, 2, {}, {0, 4, 0, 0, 0, 2}},
        {"3:65535", VT_UI2, 1, 2, {}, {0, 4, 0xFF, 0xFF, 0, 1}},
        {"4:7", VT_R8, 2, 4, {}, {0, 3, 0, 7, 0, 4}},
        {"1:8", VT_BOOL, 1, 2, {}, {0, 2, 0, 8, 0, 1}},
        {"0:256", VT_UI1, 2, 2, {}, {0, 1, 0x01, 0x00, 0, 16}},
        // A coil write of a non-zero VT_BOOL, and of zero.
        {"0:5", VT_BOOL, 1, 2, {0xFF, 0xFF}, {0, 5, 0, 5, 0xFF, 0x00}},
        {"0:261", VT_BOOL, 1, 2, {0x00, 0x01}, {0, 5, 0x01, 0x05, 0xFF, 0x00}},
        {"0:5", VT_BOOL, 1, 2, {0, 0}, {0, 5, 0, 5, 0x00, 0x00}},
        {"0:16", VT_UI1, 2, 2, {0xAA, 0x55}, {0, 15, 0, 16, 0, 16, 2, 0xAA, 0x55}},
        {"4:10", VT_UI2, 1, 2, {0x12, 0x34}, {0, 6, 0, 10, 0x12, 0x34}},
        // One 4-byte register goes by 16 with its four bytes, not by 6 with two of them.
        {"4:10", VT_I4, 1, 4, {1, 2, 3, 4}, {0, 16, 0, 10, 0, 1, 4, 1, 2, 3, 4}},
        {"4:10", VT_I4, 1, 2, {1, 2, 3, 4}, {0, 16, 0, 10, 0, 2, 4, 1, 2, 3, 4}},
        {"B:4:9", VT_UI2, 2, 2, {9, 8, 7, 6}, {0, 16, 0, 9, 0, 2, 4, 9, 8, 7, 6}},
    };
    for (const Case& c : cases) {
        const ModbusItemInfo item = Item(c.text, c.vt, c.count, c.width);
        const Bytes sent = c.write.empty() ? Sent(ModbusPlusReadRequest(item)) : Sent(ModbusPlusWriteRequest(item, c.write));
        EXPECT_EQ(sent, c.sent) << c.text << " vt " << c.vt << " x" << c.count << " width " << c.width;
    }
}

// With 2-byte registers, 125 of them are 250 bytes and can be read, while 126 are 252 and fail at
// set-up. A write stops earlier: 123 registers are 246 bytes and pass, 124 are 248 and are
// refused. An item can therefore be readable and yet too large to write.
TEST(ModbusPlusRequest, NoReadNeedsMoreThan250DataBytesAndNoWriteMoreThan246) {
    struct Case {
        const char* text;
        VARTYPE vt;
        DWORD count;
        DWORD width;
        std::int32_t maxTransfer;
        // Expected status of parsing the item; 0 means it is accepted.
        DWORD item;   // the item's set-up
        // Left at 0 and not looked at when the set-up is refused.
        DWORD write;  // its write, when the set-up passes
    };
    const Case cases[] = {
        {"4:0", VT_UI2, 123, 2, 1000, 0, 0},
        {"4:0", VT_UI2, 124, 2, 1000, 0, 32899},
        {"4:0", VT_UI2, 125, 2, 1000, 0, 32899},
        {"4:0", VT_UI2, 126, 2, 1000, 32899, 0},
        {"3:0", VT_UI2, 126, 2, 1000, 32899, 0},
        {"4:0", VT_R8, 30, 4, 1000, 0, 0},       // 240 bytes
        {"4:0", VT_R8, 31, 4, 1000, 0, 32899},   // 248 bytes
        {"4:0", VT_R8, 32, 4, 1000, 32899, 0},
        {"0:0", VT_UI1, 246, 2, 1000, 0, 0},     // 1,968 coils
        {"0:0", VT_UI1, 247, 2, 1000, 0, 32899},
        {"0:0", VT_UI1, 250, 2, 1000, 0, 32899}, // 2,000 coils read
        {"0:0", VT_UI1, 251, 2, 1000, 32899, 0},
        {"1:0", VT_UI1, 251, 2, 1000, 32899, 0},
        {"4:0", VT_UI2, 50, 2, 100, 0, 0},
        {"4:0", VT_UI2, 51, 2, 100, 32899, 0},
        {"4:0", VT_UI2, 128, 2, 256, 32899, 0},  // the most a device's settings may name still reads 250 bytes
    };
    for (const Case& c : cases) {
        ModbusItemInfo item;
        // The item is assigned through the reference capture, so it is still there after StatusOf
        // returns.
        EXPECT_EQ(StatusOf([&] { item = Item(c.text, c.vt, c.count, c.width, c.maxTransfer); }), c.item)
            << c.text << " x" << c.count << " max " << c.maxTransfer;
        // A refused item was never filled in, so there is nothing to build requests from.
        if (c.item != 0) continue;
        EXPECT_EQ(StatusOf([&] { ModbusPlusReadRequest(item); }), 0u) << c.text << " x" << c.count;
        // The length matches the item exactly, so a refusal comes from the size limit and not from
        // a wrong amount of data.
        const Bytes data(item.byteCount, 0x11);
        EXPECT_EQ(StatusOf([&] { ModbusPlusWriteRequest(item, data); }), c.write) << c.text << " x" << c.count;
    }
    // A batch's item made past the device's limit is still held to what a reply carries.
    const ModbusItemInfo batch = modbus::ParseModbusItem("4:10", VT_UI2, 126, 2, [](DWORD) { return 1000u; });
    // The limit given to the parser was 1000, so 252 bytes passed the set-up; the refusal here
    // comes from the request builder's own bound.
    EXPECT_EQ(StatusOf([&] { ModbusPlusReadRequest(batch); }), 32899u);
    const ModbusItemInfo inputs = Item("3:0", VT_UI2, 1);
    // Two bytes are well within the write limit: the item is refused because reference 3 cannot be
    // written.
    EXPECT_EQ(StatusOf([&] { ModbusPlusWriteRequest(inputs, Bytes{0, 0}); }), 32820u);
}

// A reply is held to its request in function and in byte count or echo. An exception carries the
// request's function plus 0x80, so 0x83 answers a read by function 3. A reply that does not belong
// to the request gives 32826.
TEST(ModbusPlusRequest, RepliesAreCheckedAgainstTheirRequest) {
    const ModbusItemInfo registers = Item("4:10", VT_UI2, 2);
    const ModbusItemInfo coil = Item("0:13", VT_BOOL, 1);
    const ModbusItemInfo reg = Item("4:10", VT_UI2, 1);
    const ModbusItemInfo wide = Item("4:10", VT_I4, 1, 4);
    const auto read = ModbusPlusReadRequest(registers);
    const auto coilRead = ModbusPlusReadRequest(coil);
    const auto single = ModbusPlusWriteRequest(reg, Bytes{0x12, 0x34});
    // One 4-byte register goes by function 16, whose reply repeats the address and the register
    // count, 1, but not the data.
    const auto multiple = ModbusPlusWriteRequest(wide, Bytes{1, 2, 3, 4});
    // The non-zero value goes out as 0xFF, 0x00, and the echo must show those bytes and not the 1,
    // 0 given here.
    const auto coilWrite = ModbusPlusWriteRequest(coil, Bytes{1, 0});
    struct Case {
        // Points at one of the requests above, which outlive the table.
        const modbus::ModbusRequest* request;
        Bytes reply;
        DWORD status;
    };
    // The stale replies matter most: a late answer to an earlier request can be well formed, and
    // only the comparison with the current request tells it apart.
    const Case cases[] = {
        {&read, {0, 3, 4, 1, 2, 3, 4}, 0},
        {&read, {0, 0x83, 2}, 32906},
        {&read, {0, 0x83, 1}, 32905},
        {&read, {0, 0x81, 2}, 32826},          // an exception to another function
        {&read, {0, 4, 4, 1, 2, 3, 4}, 32826}, // another function
        {&read, {0, 3, 2, 1, 2}, 32826},       // another byte count: a stale reply to a shorter read
        {&read, {0, 3, 255}, 32826},
        {&read, {0, 6, 0, 10, 0x12, 0x34}, 32826},  // a write's echo
        {&read, {}, 32826},
        {&coilRead, {0, 1, 1, 1}, 0},
        {&coilRead, {0, 0x81, 2}, 32906},
        {&coilRead, {0, 1, 2, 1, 0}, 32826},
        {&single, {0, 6, 0, 10, 0x12, 0x34}, 0},
        {&single, {0, 6, 0, 11, 0x12, 0x34}, 32826},
        {&single, {0, 6, 0, 10, 0x12, 0x35}, 32826},
        {&single, {0, 3, 2, 0x12, 0x34}, 32826},  // a read's reply taken for the echo
        {&single, {0, 0x86, 3}, 32907},
        {&multiple, {0, 16, 0, 10, 0, 1}, 0},
        {&multiple, {0, 16, 0, 10, 0, 2}, 32826},
        {&multiple, {0, 0x90, 4}, 32908},
        {&coilWrite, {0, 5, 0, 13, 0xFF, 0}, 0},
        {&coilWrite, {0, 5, 0, 13, 0, 0}, 32826},
    };
    for (const Case& c : cases) {
        const ReplyArea area = Area(c.reply);
        // Both steps are tested as one: the check gives a verdict, and ModbusPlusReplyStatus turns
        // it into the code a caller sees.
        EXPECT_EQ(ModbusPlusReplyStatus(CheckModbusPlusReply(*c.request, area)), c.status)
            << "function " << int(c.request->function) << " reply " << int(area[1]) << " " << int(area[2]);
    }
    // The byte count is 4, so 0xA5 lies after the data and must not be returned.
    const ReplyArea good = Area({0, 3, 4, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5});
    const auto data = ModbusPlusReplyData(read, good);
    EXPECT_EQ(Bytes(data.begin(), data.end()), (Bytes{0xA1, 0xA2, 0xA3, 0xA4}));
    // The same for bits: one byte is announced, and the 9 behind it is left out.
    const ReplyArea bitArea = Area({0, 1, 1, 1, 9});
    const auto bit = ModbusPlusReplyData(coilRead, bitArea);
    EXPECT_EQ(Bytes(bit.begin(), bit.end()), Bytes{1});
}

// The function byte alone makes a reply an exception, so the verdict is a device error even for a
// code without a status of its own.
TEST(ModbusPlusRequest, EveryExceptionCodeGivesItsStatus) {
    const auto read = ModbusPlusReadRequest(Item("4:0", VT_UI2, 1));
    // Statuses do not rise with the codes: 7 gives 32911 and 8 gives 32910. Codes 0, 5, 9 and 255
    // fall back to 32826, the status of a mismatched reply.
    const std::pair<BYTE, DWORD> cases[] = {{1, 32905}, {2, 32906}, {3, 32907}, {4, 32908}, {5, 32826},
                                            {6, 32909}, {7, 32911}, {8, 32910}, {9, 32826}, {0, 32826},
                                            {255, 32826}};
    for (const auto& [code, status] : cases) {
        const auto check = CheckModbusPlusReply(read, Area({0, 0x83, code}));
        EXPECT_EQ(check.verdict, modbus::ReplyVerdict::kDeviceError) << int(code);
        EXPECT_EQ(ModbusPlusReplyStatus(check), status) << int(code);
    }
}

// Each row is converted from wire to host order and back, so the two conversions are also shown to
// undo each other.
TEST(ModbusPlusRequest, RegisterDataTakesTheSlavesByteOrderBothWays) {
    struct Case {
        const char* text;
        VARTYPE vt;
        DWORD width;
        Bytes wire;
        Bytes host;
    };
    // The register width decides how far bytes move. A VT_R8 on 4-byte registers has each half
    // reversed while the halves keep their order, so 1 to 8 becomes 4, 3, 2, 1, 8, 7, 6, 5.
    const Case cases[] = {
        // 1.0f: a float on 2-byte registers is reversed whole, its first register the high-order word.
        {"4:0", VT_R4, 2, {0x3F, 0x80, 0x00, 0x00}, {0x00, 0x00, 0x80, 0x3F}},
        {"3:0", VT_R4, 2, {0xC0, 0x49, 0x0F, 0xDB}, {0xDB, 0x0F, 0x49, 0xC0}},
        // On 4-byte registers each register is reversed, which for a float is the same.
        {"4:0", VT_R4, 4, {0x3F, 0x80, 0x00, 0x00}, {0x00, 0x00, 0x80, 0x3F}},
        {"4:0", VT_R8, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 3, 2, 1, 8, 7, 6, 5}},
        // Other types on 2-byte registers: each register reversed in its place.
        {"4:0", VT_I4, 2, {0x00, 0x01, 0x00, 0x02}, {0x01, 0x00, 0x02, 0x00}},
        {"4:0", VT_UI2, 2, {0x12, 0x34}, {0x34, 0x12}},
    };
    for (const Case& c : cases) {
        const ModbusItemInfo item = Item(c.text, c.vt, 1, c.width);
        // The conversions work in place, so the table's bytes are copied first.
        Bytes data = c.wire;
        modbus::ConvertFromWire(data, item, modbus::kModbusPlusByteOrder);
        EXPECT_EQ(data, c.host) << c.text << " vt " << c.vt << " width " << c.width;
        // Starts from the converted bytes, not from a fresh copy.
        modbus::ConvertToWire(data, item, modbus::kModbusPlusByteOrder);
        EXPECT_EQ(data, c.wire) << c.text << " vt " << c.vt << " width " << c.width;
    }
    float value = 0;
    Bytes one = {0x3F, 0x80, 0x00, 0x00};
    modbus::ConvertFromWire(one, Item("4:0", VT_R4, 1, 2), modbus::kModbusPlusByteOrder);
    // Copies the bytes into the float instead of casting the pointer, which would break the
    // aliasing rules. The converted bytes 00 00 80 3F are 1.0f on a little-endian host.
    std::memcpy(&value, one.data(), sizeof value);
    EXPECT_EQ(value, 1.0f);
}

}  // namespace
}  // namespace qy::modbusplus
