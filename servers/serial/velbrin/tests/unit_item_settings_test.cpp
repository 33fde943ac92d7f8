// The Optomux item syntax, the device settings string and the three checks, as tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servers/serial/velbrin/protocol/optomux_device_settings.h"
#include "servers/serial/velbrin/protocol/optomux_item.h"

namespace qy::optomux {
namespace {

using Bytes = std::vector<BYTE>;
constexpr std::int16_t kDigital = device_type::kDigital;
constexpr std::int16_t kAnalog = device_type::kAnalog;

// An address is module, position and an optional "1", separated by colons. Splitting does not
// refuse anything; the check does, with 2 for a module type that is unknown or belongs to the
// other device type and 3 for a bad position. Type 16 with position 2 is therefore 2 on a digital
// device and 0 on an analog one.
TEST(OptomuxItem, AddressesAndTheirCheck) {
    struct Row {
        const char* address;
        std::int16_t deviceType;
        WORD code;
        // A module number that does not fit 32 bits comes out as -1, which no module has, so
        // 99999999999 is refused as an unknown type instead of wrapping to some valid one.
        std::int32_t module;
        // Set by a third field of "1"; "0" or no third field leaves it off, and further fields are
        // ignored.
        bool option;
        // One bit for the position, so 2 gives 0x0004 and 15, the highest position, gives 0x8000.
        WORD mask;  // for the accepted ones
    } rows[] = {
        {"00:3", kDigital, 0, 0, false, 0x0008},
        {"16:2:1", kDigital, 2, 16, true, 0},
        {"16:2:1", kAnalog, 0, 16, true, 0x0004},
        {"32:0", kAnalog, 0, 32, false, 0x0001},
        {"41:15:1", kAnalog, 0, 41, true, 0x8000},
        {"42:0", kAnalog, 2, 42, false, 0},
        {"42:0", kDigital, 2, 42, false, 0},
        {"05:1", kDigital, 2, 5, false, 0},
        {"05:1", kAnalog, 2, 5, false, 0},
        {"18:1", kAnalog, 2, 18, false, 0},
        {"-1:1", kDigital, 2, -1, false, 0},
        {"99999999999:1", kDigital, 2, -1, false, 0},
        {"01:16", kDigital, 3, 1, false, 0},
        {"01:15", kDigital, 0, 1, false, 0x8000},
        {"01:-1", kDigital, 3, 1, false, 0},
        {"01", kDigital, 3, 1, false, 0},
        {"01:A", kDigital, 0, 1, false, 0x0001},  // passes as hex, addresses position 0
        {"00:xyz", kDigital, 3, 0, false, 0},
        {"x:3", kDigital, 0, 0, false, 0x0008},    // no digits: module 0
        {"03:5:1", kDigital, 0, 3, true, 0x0020},
        {"03:5:0", kDigital, 0, 3, false, 0x0020},
        {"03:5:1:junk:more", kDigital, 0, 3, true, 0x0020},
        {"17:4", kAnalog, 0, 17, false, 0x0010},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        const ItemFields fields = SplitItemAddress(row.address);
        EXPECT_EQ(fields.moduleType, row.module);
        EXPECT_EQ(fields.optionOn, row.option);
        EXPECT_EQ(CheckOptomuxItemSettings(row.deviceType, fields.moduleType, fields.position), row.code);
        if (row.code == 0) {
            EXPECT_EQ(PositionMask(fields.position), row.mask);
        }
    }
}

// The option can change what a module allows: type 16 has access 0 without it and 2 with it, in
// line with the write refusals. The width is the size of the native type, two bytes for VT_BOOL
// and VT_I2 and four for VT_I4 and VT_R4.
TEST(OptomuxItem, ModuleTable) {
    struct Row {
        std::int32_t module;
        bool option;
        std::int32_t deviceType;
        VARTYPE vt;
        WORD access;
        DWORD width;
    } rows[] = {
        {0, false, 0, VT_BOOL, 0, 2}, {1, false, 0, VT_BOOL, 2, 2}, {2, true, 0, VT_I4, 2, 4},
        {3, false, 0, VT_I4, 2, 4},   {4, false, 0, VT_I2, 2, 2},   {16, false, 1, VT_I4, 0, 4},
        {16, true, 1, VT_I4, 2, 4},   {17, false, 1, VT_I4, 2, 4},  {19, false, 1, VT_I4, 2, 4},
        {20, false, 1, VT_I4, 2, 4},  {32, false, 1, VT_R4, 0, 4},  {41, true, 1, VT_R4, 2, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.module);
        const auto info = FindModule(row.module, row.option);
        // Stops the test here on an empty result, since the lines below dereference it.
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->deviceType, row.deviceType);
        EXPECT_EQ(info->nativeType, row.vt);
        EXPECT_EQ(info->access, row.access);
        EXPECT_EQ(info->valueWidth, row.width);
    }
    // These sit at the edges of the accepted types: 5 follows 4, 15 precedes 16, 18 lies between
    // 17 and 19, 21 follows 20, 31 precedes 32 and 42 follows 41.
    for (std::int32_t refused : {-1, 5, 15, 18, 21, 31, 42, 1000}) {
        EXPECT_FALSE(FindModule(refused).has_value()) << refused;
    }
}

// A mask has 16 bits, so "10000" (65536) is refused instead of being cut to 0. The refusal is an
// empty optional, distinct from a mask of 0.
TEST(OptomuxItem, BatchMasksAreHex) {
    EXPECT_EQ(HexMask("0031"), WORD{0x0031});
    EXPECT_EQ(HexMask("FFFF"), WORD{0xFFFF});
    EXPECT_FALSE(HexMask("10000").has_value());
    EXPECT_FALSE(HexMask("zz").has_value());
}

// A module that does not suit the device type is replaced, by 0 for digital and 16 for analog, and
// an unusable position becomes "0". What is already valid stays, such as position "3" in the first
// row. The code returned describes the settings after the correction.
TEST(OptomuxItem, TheDialogsCorrectionEndsForEveryDeviceType) {
    struct Row {
        std::int16_t deviceType;
        std::int32_t module;
        const char* position;
        WORD code;
        std::int32_t correctedModule;
        const char* correctedPosition;
    } rows[] = {
        {kDigital, 16, "3", 0, 0, "3"},
        {kAnalog, 0, "99", 0, 16, "0"},
        {kAnalog, 16, "x", 0, 16, "0"},
        {2, 0, "3", 2, 16, "3"},  // no module belongs to type 2: the check's refusal, not a hang
    };
    for (const auto& row : rows) {
        // The function corrects its arguments in place, so it gets copies and the row keeps the
        // starting values.
        std::int32_t module = row.module;
        std::string position = row.position;
        EXPECT_EQ(CorrectOptomuxItemSettings(row.deviceType, module, position), row.code);
        EXPECT_EQ(module, row.correctedModule);
        EXPECT_EQ(position, row.correctedPosition);
    }
}

// The string has a fixed order, retry count first, and both numbers must be present. The legacy
// forms are bytes that hold either a binary record or the same text.
TEST(OptomuxDeviceSettings, StringAndLegacyForms) {
    OptomuxDeviceSettings settings;
    ASSERT_TRUE(ParseOptomuxDeviceSettings("Retry Count=2;Device Type=1", settings));
    EXPECT_EQ(settings, (OptomuxDeviceSettings{2, 1}));
    EXPECT_EQ(FormatOptomuxDeviceSettings({3, 0}), "Retry Count=3;Device Type=0");
    // Parsing accepts any 32-bit numbers, even a retry count of -4 that CheckOptomuxDeviceSettings
    // would refuse. Range checks are a separate step.
    ASSERT_TRUE(ParseOptomuxDeviceSettings(FormatOptomuxDeviceSettings({-4, 7}), settings));
    EXPECT_EQ(settings, (OptomuxDeviceSettings{-4, 7}));

    // In turn: the type missing, a count that is no number, an empty string, the two parts
    // swapped, and a count beyond 32 bits.
    for (const char* refused : {"Retry Count=2", "Retry Count=x;Device Type=1", "", "Device Type=1;Retry Count=2",
                                "Retry Count=99999999999;Device Type=1"}) {
        // Starts from values that none of the strings contain, so a parse that stored one field
        // before failing on the other would show.
        OptomuxDeviceSettings untouched{9, 9};
        EXPECT_FALSE(ParseOptomuxDeviceSettings(refused, untouched)) << refused;
        EXPECT_EQ(untouched, (OptomuxDeviceSettings{9, 9}));
    }

    // Two 32-bit integers, low byte first: the retry count 2, then the device type 1.
    const Bytes record{0x02, 0, 0, 0, 0x01, 0, 0, 0};
    ASSERT_TRUE(DecodeLegacyOptomuxSettings(record, settings));
    EXPECT_EQ(settings, (OptomuxDeviceSettings{2, 1}));
    // Text without a terminating NUL ends with the array; a NUL ends it earlier.
    const std::string text = "Retry Count=5;Device Type=0";
    ASSERT_TRUE(DecodeLegacyOptomuxSettings(Bytes(text.begin(), text.end()), settings));
    EXPECT_EQ(settings, (OptomuxDeviceSettings{5, 0}));
    Bytes cut(text.begin(), text.end());
    // Index 14 is the "D" of "Device Type", so only the retry count is left and the parse has to
    // fail.
    cut[14] = 0;  // "Retry Count=5;" then a NUL
    EXPECT_FALSE(DecodeLegacyOptomuxSettings(cut, settings));
}

// The codes name the first setting that fails: 1 for an address that is not a whole number from 0
// to 255, 2 for a type text other than exactly "Digital" or "Analog", 4 for retries outside 0 to
// 10. The last row breaks all three and gets 1.
TEST(OptomuxDeviceSettings, DeviceCheck) {
    struct Row {
        const char* address;
        const char* type;
        // Wide enough to carry 65537 unchanged. Cut to 16 bits it would be 1 and pass.
        std::int64_t retries;
        WORD code;
    } rows[] = {
        {"255", "Digital", 0, 0}, {"0", "Analog", 10, 0}, {"256", "Digital", 0, 1}, {"-1", "Digital", 0, 1},
        {"", "Digital", 0, 1},    {"5x", "Digital", 0, 1}, {"7", "digital", 0, 2},  {"7", "Other", 0, 2},
        {"7", "Analog", 11, 4},   {"7", "Analog", -1, 4},  {"7", "Analog", 65537, 4}, {"300", "Other", 99, 1},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(CheckOptomuxDeviceSettings(row.address, row.type, row.retries), row.code)
            << row.address << " " << row.type << " " << row.retries;
    }
    EXPECT_EQ(DeviceTypeText(0), "Digital");
    EXPECT_EQ(DeviceTypeText(1), "Analog");
    // Types without a name of their own get a text that the check above refuses with code 2.
    EXPECT_EQ(DeviceTypeText(2), "Other");
}

// The refused rows each change one field of a valid COM1 line, and the code is the number of the
// setting: port 1, baud 2, parity 3, data bits 4, stop bits 5, timeout 6. Ports are a single digit
// from COM1 to COM9, in upper case.
TEST(OptomuxDeviceSettings, SerialCheck) {
    struct Row {
        const char* port;
        DWORD baud;
        // Parity and stop bits use the Win32 numbers, where 0 means no parity and one stop bit; a
        // 2 in stopBits would be two stop bits.
        int parity, dataBits, stopBits;
        // Unsigned here but stored as signed text, so 0x7FFFFFFF is the largest value accepted.
        DWORD timeout;
        WORD code;
    } rows[] = {
        {"COM1", 9600, 0, 8, 0, 1000, 0},
        {"COM9", 115200, 0, 8, 0, 0x7FFFFFFF, 0},
        {"COM10", 9600, 0, 8, 0, 1000, 1},
        {"COM0", 9600, 0, 8, 0, 1000, 1},
        {"com1", 9600, 0, 8, 0, 1000, 1},
        {"COM1", 14400, 0, 8, 0, 1000, 2},
        {"COM1", 9600, 2, 8, 0, 1000, 3},
        {"COM1", 9600, 0, 7, 0, 1000, 4},
        {"COM1", 9600, 0, 8, 2, 1000, 5},
        {"COM1", 9600, 0, 8, 0, 0x80000000u, 6},  // would be written as "Timeout=-2147483648"
        {"COM1", 9600, 0, 8, 0, 0xFFFFFFFFu, 6},  // would be written as "Timeout=-1"
    };
    for (const auto& row : rows) {
        EXPECT_EQ(CheckOptomuxSerialSettings(row.port, row.baud, row.parity, row.dataBits, row.stopBits, row.timeout),
                  row.code)
            << row.port << " " << row.baud << " " << row.timeout;
    }
}

}  // namespace
}  // namespace qy::optomux
