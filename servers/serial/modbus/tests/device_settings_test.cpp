// Device settings: the string, the legacy byte arrays and the transfer limits derived from them.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "servers/serial/modbus/modbus_device_settings.h"
#include "servers/serial/modbus/tests/legacy_settings_bytes.h"

namespace qy::modbus {
namespace {

// The one accepted spelling, and also what the formatter must produce, so a change to a key or to
// the order of the fields breaks both directions.
constexpr char kExact[] =
    "Reg Width=2;Retry Count=3;Timeout=500;Max Coils=800;Max Discretes=800;Max HRegs=125;Max IRegs=125";
// Same field order as the text above: width, retries, timeout, then the four maxima.
const ModbusDeviceSettings kExactValues{2, 3, 500, 800, 800, 125, 125};

TEST(ModbusDeviceSettings, TheExactStringParses) {
    ModbusDeviceSettings parsed;
    ASSERT_TRUE(ParseModbusDeviceSettings(kExact, parsed));
    EXPECT_EQ(parsed, kExactValues);
}

// Each row departs from the exact form in one way, such as a misspelled key, trailing text, a
// missing field, a plus sign, a space, a number beyond 32 bits or lower-case keys. Parsing reports
// failure, while reading settings from text falls back to the defaults.
TEST(ModbusDeviceSettings, AnyOtherTextIsRefusedAndGivesTheDefaults) {
    const std::string exact = kExact;
    const std::string rows[] = {
        "",
        "Reg Width=2;Retry Count=3;Timeout=500;Max Coils=800;Max Discretes=800;Max HReg=125;Max IRegs=125",
        exact + ";",
        exact + "x",
        "Reg Width=2;Retry Count=3;Timeout=500;Max Coils=800;Max Discretes=800;Max HRegs=125",
        "Reg Width=+2;Retry Count=3;Timeout=500;Max Coils=800;Max Discretes=800;Max HRegs=125;Max IRegs=125",
        "Reg Width= 2;Retry Count=3;Timeout=500;Max Coils=800;Max Discretes=800;Max HRegs=125;Max IRegs=125",
        "Reg Width=2;Retry Count=3;Timeout=5000000000;Max Coils=800;Max Discretes=800;Max HRegs=125;Max IRegs=1",
        "reg width=2;Retry Count=3;Timeout=500;Max Coils=800;Max Discretes=800;Max HRegs=125;Max IRegs=125",
    };
    for (const auto& text : rows) {
        SCOPED_TRACE(text);
        // The starting values differ from both the defaults and the rows, so a parser that stored
        // the good leading fields before meeting the bad one would be caught.
        ModbusDeviceSettings untouched{4, 9, 9, 9, 9, 9, 9};
        EXPECT_FALSE(ParseModbusDeviceSettings(text, untouched));
        EXPECT_EQ(untouched, (ModbusDeviceSettings{4, 9, 9, 9, 9, 9, 9}));
        EXPECT_EQ(ModbusSettingsFromText(text), ModbusDeviceSettings{});
    }
}

// The extremes show that a minus sign and the whole int range survive the round trip; the parser
// does not limit values to sensible ones. That is left to the transfer limits, which turn a
// negative maximum into 0.
TEST(ModbusDeviceSettings, FormattedTextParsesBackToTheSameValues) {
    const ModbusDeviceSettings rows[] = {
        kExactValues,
        ModbusDeviceSettings{},
        {INT_MIN, INT_MAX, 0, -1, INT_MIN, INT_MAX, 1},
    };
    for (const auto& settings : rows) {
        ModbusDeviceSettings back;
        ASSERT_TRUE(ParseModbusDeviceSettings(FormatModbusDeviceSettings(settings), back));
        EXPECT_EQ(back, settings);
    }
    // Parsing back is not enough: the output must equal the accepted text character for character.
    EXPECT_EQ(FormatModbusDeviceSettings(kExactValues), kExact);
}

using testing::Utf16Bytes;

TEST(ModbusDeviceSettings, LegacyByteArrays) {
    // The seven values fill the settings in field order and are signed, so 0xFFFFFFFF arrives as
    // -1.
    const std::vector<BYTE> record = testing::LegacyRecordBytes({4u, 2u, 750u, 64u, 32u, 0xFFFFFFFFu, 10u});
    EXPECT_EQ(DecodeLegacyModbusSettings(record), (ModbusDeviceSettings{4, 2, 750, 64, 32, -1, 10}));

    EXPECT_EQ(DecodeLegacyModbusSettings(Utf16Bytes(kExact)), kExactValues);
    std::vector<BYTE> terminated = Utf16Bytes(kExact);
    // A zero unit ends the text. If the x behind it were read as well, the text would no longer be
    // exact and the defaults would come back.
    terminated.insert(terminated.end(), {0, 0, 'x', 0});
    EXPECT_EQ(DecodeLegacyModbusSettings(terminated), kExactValues);

    // The text is bounded by the array: an odd byte at the end and no terminator read nothing beyond it.
    std::vector<BYTE> odd = Utf16Bytes(kExact);
    // Were this half unit taken as a character, the last field would read 1257 instead of 125.
    odd.push_back('7');
    EXPECT_EQ(DecodeLegacyModbusSettings(odd), kExactValues);
    std::vector<BYTE> cut = Utf16Bytes(kExact);
    // 40 bytes are 20 characters, which ends the text inside the second key. An incomplete text
    // gives the defaults, not the fields read so far.
    cut.resize(40);
    EXPECT_EQ(DecodeLegacyModbusSettings(cut), ModbusDeviceSettings{});
    EXPECT_EQ(DecodeLegacyModbusSettings({}), ModbusDeviceSettings{});
}

// Bytes follow from units: bits divide by 8, rounding down, and registers count two bytes each, so
// 1000 coils are 125 bytes and 100 registers are 200. Maxima above what one frame may carry are
// cut, and writes are cut lower than reads, 1968 coils against 2000 and 123 registers against 125.
// Unknown references and tables without writes give 0.
TEST(ModbusDeviceSettings, TransferLimitsPerReference) {
    ModbusDeviceSettings big;
    big.maxCoils = 5000;
    big.maxDiscretes = 5000;
    big.maxHRegs = 1000;
    big.maxIRegs = 1000;
    ModbusDeviceSettings odd;
    // Under one byte the two results part: 7 coils are 7 units but 0 bytes, and 15 discretes are
    // 15 units but 1 byte. Hence both are checked for every row.
    odd.maxCoils = 7;
    odd.maxDiscretes = 15;
    // A negative maximum has to become 0; converted straight to a DWORD it would be a huge limit.
    odd.maxHRegs = -3;
    odd.maxIRegs = 0;
    constexpr auto kRead = TransferDirection::Read;
    constexpr auto kWrite = TransferDirection::Write;
    struct Row {
        const char* name;
        ModbusDeviceSettings settings;
        DWORD reference;
        TransferDirection direction;
        DWORD bytes;
        DWORD units;
    } rows[] = {
        {"defaults coils", {}, 0, kRead, 125, 1000},
        {"defaults discretes", {}, 1, kRead, 125, 1000},
        {"defaults input regs", {}, 3, kRead, 200, 100},
        {"defaults holding regs", {}, 4, kRead, 200, 100},
        {"defaults coil writes", {}, 0, kWrite, 125, 1000},
        {"defaults holding reg writes", {}, 4, kWrite, 200, 100},
        {"reference 2", {}, 2, kRead, 0, 0},
        {"reference 5", {}, 5, kRead, 0, 0},
        {"coil reads held to 2000", big, 0, kRead, 250, 2000},
        {"coil writes held to 1968", big, 0, kWrite, 246, 1968},
        {"discretes held to 2000", big, 1, kRead, 250, 2000},
        {"input regs held to 125", big, 3, kRead, 250, 125},
        {"holding reg reads held to 125", big, 4, kRead, 250, 125},
        {"holding reg writes held to 123", big, 4, kWrite, 246, 123},
        {"discretes are never written", big, 1, kWrite, 0, 0},
        {"input regs are never written", big, 3, kWrite, 0, 0},
        {"7 coils", odd, 0, kRead, 0, 7},
        {"15 discretes", odd, 1, kRead, 1, 15},
        {"negative", odd, 4, kRead, 0, 0},
        {"zero", odd, 3, kRead, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MaxTransferBytes(row.settings, row.reference, row.direction), row.bytes);
        EXPECT_EQ(MaxTransferUnits(row.settings, row.reference, row.direction), row.units);
    }
}

}  // namespace
}  // namespace qy::modbus
