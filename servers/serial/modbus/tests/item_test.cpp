// Item address texts, the limits check and the quantities an item derives from them.
#include <gtest/gtest.h>

#include <string>

#include "framework/base/status_error.h"
#include "platform/com/oleauto.h"
#include "servers/serial/modbus/modbus_device_settings.h"
#include "servers/serial/modbus/modbus_item.h"

namespace qy::modbus {
namespace {

// Parses with the byte limits of `device`, or of default settings when none are given. The
// callback holds `device` by reference, which stays alive for the whole call.
ModbusItemInfo Parse(const std::string& text, VARTYPE vt, DWORD count, DWORD width,
                     const ModbusDeviceSettings& device = {}) {
    return ParseModbusItem(text, vt, count, width,
                           [&device](DWORD reference) { return MaxTransferBytes(device, reference); });
}

// Turns the outcome into a number that fits a table: the status of the thrown error, or 0 for an
// accepted text.
DWORD ParseStatus(const std::string& text, VARTYPE vt, DWORD count, DWORD width,
                  const ModbusDeviceSettings& device = {}) {
    try {
        Parse(text, vt, count, width, device);
        return 0;
    } catch (const StatusError& e) {
        return e.status();
    }
}

// The first four fields go into the parser, the rest are what it must derive from them.
struct Accepted {
    const char* text;
    VARTYPE vt;
    DWORD count;
    DWORD width;
    DataFormat format;
    BYTE reference;
    WORD offset;
    // Counted in the units of the table, bits or registers, and so not in elements: three VT_R4 on
    // 2-byte registers are 6.
    DWORD quantity;
    // Size of the values as the host holds them. A single VT_BOOL coil has quantity 1 but 2 bytes.
    DWORD byteCount;
    BYTE readFunction;
    // 0 where the table cannot be written, as for references 1 and 3.
    BYTE writeFunction;
};

// Quantity is the byte count over the register width, so two VT_R8 on 4-byte registers give 16 / 4
// = 4. For bits it is eight per byte, except that VT_BOOL means one bit. Offset 65535 is accepted
// as long as the item ends there.
TEST(ModbusItem, AcceptedTextsGiveTheirQuantitiesAndFunctions) {
    constexpr auto H = DataFormat::kHex;
    constexpr auto B = DataFormat::kBcd;
    const Accepted rows[] = {
        {"4:0", VT_UI2, 1, 2, H, 4, 0, 1, 2, 3, 6},
        {"4:0", VT_UI2, 2, 2, H, 4, 0, 2, 4, 3, 16},
        {"0:7", VT_BOOL, 1, 2, H, 0, 7, 1, 2, 1, 5},
        {"0:8", VT_UI2, 1, 2, H, 0, 8, 16, 2, 1, 15},
        {"1:16", VT_UI1, 2, 2, H, 1, 16, 16, 2, 2, 0},
        {"B:4:10", VT_UI4, 1, 2, B, 4, 10, 2, 4, 3, 16},
        {"b:4:10", VT_UI2, 1, 2, B, 4, 10, 1, 2, 3, 6},
        {"X:4:0", VT_UI2, 1, 2, B, 4, 0, 1, 2, 3, 6},  // any first field of three means BCD
        {"3:5", VT_R4, 3, 2, H, 3, 5, 6, 12, 4, 0},
        {"4:65535", VT_UI2, 1, 2, H, 4, 65535, 1, 2, 3, 6},
        // One 4-byte register: a single-register write has room for two bytes only, so it goes by 16.
        {"4:0", VT_UI4, 1, 4, H, 4, 0, 1, 4, 3, 16},
        {"4:0", VT_R8, 2, 4, H, 4, 0, 4, 16, 3, 16},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " vt " + std::to_string(row.vt));
        const ModbusItemInfo parsed = Parse(row.text, row.vt, row.count, row.width);
        EXPECT_EQ(parsed.format, row.format);
        EXPECT_EQ(parsed.reference, row.reference);
        EXPECT_EQ(parsed.offset, row.offset);
        EXPECT_EQ(parsed.quantity, row.quantity);
        EXPECT_EQ(parsed.byteCount, row.byteCount);
        EXPECT_EQ(parsed.readFunction, row.readFunction);
        EXPECT_EQ(parsed.writeFunction, row.writeFunction);
    }
}

struct Refused {
    const char* name;
    const char* text;
    VARTYPE vt;
    DWORD count;
    DWORD width;
    DWORD status;
};

// Several rows guard against values that look valid once cut to a smaller type: 260 would become
// reference 4 in a byte, 65536 offset 0 in a word, and 0x20000001 elements of 8 bytes would come
// to 8 bytes in 32 bits. The status also tells a malformed offset, 32898, from one out of range,
// 32915. A zero count gives 32819 on a register but 32896 on a single bit, where the count has to
// be 1.
TEST(ModbusItem, RefusedTextsGiveTheirStatus) {
    const Refused rows[] = {
        {"empty", "", VT_UI2, 1, 2, 32819},
        {"type without size", "4:0", VT_BSTR, 1, 2, 32806},
        {"four fields", "1:2:3:4", VT_UI2, 1, 2, 32819},
        {"one field", "40", VT_UI2, 1, 2, 32819},
        {"reference 5", "5:0", VT_UI2, 1, 2, 32901},
        {"reference 2", "2:0", VT_UI2, 1, 2, 32901},
        {"reference 260 is not 4", "260:0", VT_UI2, 1, 2, 32901},
        {"reference not a number", "4x:0", VT_UI2, 1, 2, 32901},
        {"offset 65536 is not 0", "4:65536", VT_UI2, 1, 2, 32915},
        {"offset beyond 32 bits", "4:4294967296", VT_UI2, 1, 2, 32915},
        {"offset beyond 64 bits", "4:99999999999999999999999", VT_UI2, 1, 2, 32915},
        {"no offset", "4:", VT_UI2, 1, 2, 32898},
        {"offset not a number", "4:1x", VT_UI2, 1, 2, 32898},
        {"multi-bit off a byte", "0:7", VT_UI1, 1, 2, 32897},
        {"single bit, count 2", "1:0", VT_BOOL, 2, 2, 32896},
        {"BCD float", "B:4:10", VT_R4, 1, 2, 32900},
        {"BCD signed", "B:4:10", VT_I2, 1, 2, 32900},
        {"byte on a register", "3:0", VT_UI1, 1, 2, 32903},
        {"two bytes on a 4-byte register", "4:0", VT_UI2, 1, 4, 32903},
        {"bool on a register", "3:0", VT_BOOL, 1, 2, 32904},
        {"past the last register", "4:65535", VT_UI2, 2, 2, 32915},
        {"208 bytes against 200", "4:0", VT_R8, 26, 2, 32899},
        {"count 0", "4:0", VT_UI2, 0, 2, 32819},
        {"single bit, count 0", "0:0", VT_BOOL, 0, 2, 32896},
        {"count overflowing 32 bits", "4:0", VT_R8, 0x20000001, 2, 32899},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ParseStatus(row.text, row.vt, row.count, row.width), row.status);
    }
}

// Settings of 1000 registers or 5000 bits do not raise the ceiling: 250 bytes pass, which is 125
// registers or 2000 bits, and one element more is refused.
TEST(ModbusItem, DeviceMaximaAreHeldToWhatTheProtocolCarries) {
    ModbusDeviceSettings generous;
    generous.maxCoils = 5000;
    generous.maxDiscretes = 5000;
    generous.maxHRegs = 1000;
    generous.maxIRegs = 1000;
    struct Row {
        const char* text;
        VARTYPE vt;
        DWORD count;
        DWORD status;
    } rows[] = {
        // An item is held to what one read carries; a write of it is checked against the write maxima
        // when it is sent.
        {"4:0", VT_UI2, 125, 0}, {"4:0", VT_UI2, 126, 32899}, {"3:0", VT_UI2, 125, 0},
        {"3:0", VT_UI2, 126, 32899}, {"0:0", VT_UI1, 250, 0}, {"0:0", VT_UI1, 251, 32899},
        {"1:0", VT_UI1, 250, 0}, {"1:0", VT_UI1, 251, 32899},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " x " + std::to_string(row.count));
        EXPECT_EQ(ParseStatus(row.text, row.vt, row.count, 2, generous), row.status);
    }
    ModbusDeviceSettings fewCoils;
    fewCoils.maxCoils = 7;  // under one byte: no coil item fits
    // The limit is compared in bytes, and 7 coils round down to 0 of them, so even one coil is
    // refused.
    EXPECT_EQ(ParseStatus("0:0", VT_BOOL, 1, 2, fewCoils), 32899u);
}

// This check returns its status instead of throwing. The quantity and byte count are set even on a
// refusal: 26 doubles are 208 bytes, over the 200 allowed, and 208 / 2 = 104 registers.
TEST(ModbusItem, LimitsCheckRefusesAnUnknownFormatAndSetsItsOutputs) {
    DWORD quantity = 0;
    DWORD bytes = 0;
    EXPECT_EQ(CheckTransferLimits(200, 2, 0, VT_UI2, 1, 4, 2, quantity, bytes), 32902u);
    EXPECT_EQ(CheckTransferLimits(200, 2, 0, VT_R8, 26, 4, kFormatHex, quantity, bytes), 32899u);
    EXPECT_EQ(quantity, 104u);
    EXPECT_EQ(bytes, 208u);
}

// Device, text and count are the input; status, type and access are the expected result.
struct Checked {
    const char* device;
    const char* text;
    DWORD count;
    DWORD status;
    VARTYPE vt;
    // 2 for the tables that can be written, coils and holding registers, and 0 for inputs and for
    // refused texts.
    WORD access;
};

// This check knows neither a requested type nor the device's limits, and its answers differ from
// the parser's. Reference 2 passes with an empty type where the parser gives 32901, X as a format
// is refused where the parser takes it as BCD, and offset 65536 gives 32898 instead of 32915. An
// accepted bit is VT_BOOL and an accepted register VT_UI2.
TEST(ModbusItem, LightCheckGivesTypeAndAccess) {
    const Checked rows[] = {
        {"PLC", "0:5", 1, 0, VT_BOOL, 2},
        {"PLC", "1:5", 1, 0, VT_BOOL, 0},
        {"PLC", "3:5", 4, 0, VT_UI2, 0},
        {"PLC", "b:4:5", 1, 0, VT_UI2, 2},
        {"PLC", "2:0", 1, 0, VT_EMPTY, 0},
        {"PLC", "4:65535", 1, 0, VT_UI2, 2},
        {"PLC", "1:0", 2, 32896, VT_EMPTY, 0},
        {"PLC", "X:4:0", 1, 32902, VT_EMPTY, 0},
        {"PLC", "4:65536", 1, 32898, VT_EMPTY, 0},
        {"PLC", "4:0", 0, 32898, VT_EMPTY, 0},
        {"PLC", "4:abc", 1, 32898, VT_EMPTY, 0},
        {"PLC", "1:2:3:4", 1, 32819, VT_EMPTY, 0},
        {"PLC", "4", 1, 32819, VT_EMPTY, 0},
        {"PLC", "", 1, 32800, VT_EMPTY, 0},
        {"", "4:0", 1, 32800, VT_EMPTY, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.device) + "/" + row.text);
        // Neither 99 is an expected result, so both outputs must be written on every path,
        // refusals included.
        VARTYPE vt = 99;
        WORD access = 99;
        EXPECT_EQ(CheckModbusItem(row.device, row.text, row.count, vt, access), row.status);
        EXPECT_EQ(vt, row.vt);
        EXPECT_EQ(access, row.access);
    }
}

}  // namespace
}  // namespace qy::modbus
