// Register byte order and BCD, on the way in and on the way out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/com/oleauto.h"
#include "servers/serial/modbus/modbus_convert.h"
#include "servers/serial/modbus/modbus_device_settings.h"
#include "servers/serial/modbus/tests/wire_bytes.h"

namespace qy::modbus {
namespace {

using modbus_test::Bytes;
using modbus_test::Hex;

ModbusItemInfo Item(const std::string& text, VARTYPE vt, DWORD count, DWORD width = 2) {
    return ParseModbusItem(text, vt, count, width, [](DWORD ref) { return MaxTransferBytes({}, ref); });
}

constexpr SwapOptions kBoth{true, true};
constexpr SwapOptions kNeither{false, false};
constexpr SwapOptions kFloatsCleared{true, false};

TEST(ModbusConvert, ReadsTurnWireBytesIntoHostValues) {
    struct Row {
        const char* name;
        ModbusItemInfo item;
        SwapOptions options;
        Bytes wire;
        Bytes host;  // little-endian host bytes
    } rows[] = {
        {"register as its number", Item("4:0", VT_UI2, 2), kBoth, Hex("12 34 00 01"), Hex("34 12 01 00")},
        {"registers kept in wire order", Item("4:0", VT_UI2, 1), kNeither, Hex("12 34"), Hex("12 34")},
        {"two registers, first is low word", Item("4:0", VT_UI4, 1), kBoth, Hex("00 01 00 02"),
         Hex("01 00 02 00")},
        {"float with swap floats", Item("4:0", VT_R4, 1), kBoth, Hex("00 00 3F 80"), Hex("00 00 80 3F")},
        {"float, first register high word", Item("4:0", VT_R4, 1), kFloatsCleared, Hex("3F 80 00 00"),
         Hex("00 00 80 3F")},
        {"float with neither option, high word first", Item("4:0", VT_R4, 1), SwapOptions{false, false},
         Hex("3F 80 00 00"), Hex("00 00 80 3F")},
        {"4-byte register as its number", Item("4:0", VT_UI4, 1, 4), kBoth, Hex("00 01 02 03"),
         Hex("03 02 01 00")},
        {"4-byte register float", Item("4:0", VT_R4, 2, 4), kBoth, Hex("3F 80 00 00 40 00 00 00"),
         Hex("00 00 80 3F 00 00 00 40")},
        {"BCD per element", Item("B:4:0", VT_UI2, 2), kBoth, Hex("12 34 56 78"), Hex("D2 04 2E 16")},
        {"BCD of two registers", Item("B:4:0", VT_UI4, 1), kBoth, Hex("56 78 12 34"), Hex("4E 61 BC 00")},
        {"single coil reduced to its bit", Item("0:3", VT_BOOL, 1), kBoth, Hex("FF 00"), Hex("01 00")},
        {"coil bytes as they travel", Item("0:8", VT_UI2, 1), kBoth, Hex("A5 0F"), Hex("A5 0F")},
        {"BCD never applies to bits", Item("B:0:8", VT_UI1, 1), kBoth, Hex("12"), Hex("12")},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes data = row.wire;
        ConvertFromWire(data, row.item, row.options);
        EXPECT_EQ(data, row.host);
    }
    float value = 0;
    const Bytes one = Hex("00 00 80 3F");
    std::memcpy(&value, one.data(), sizeof value);
    EXPECT_EQ(value, 1.0f);  // the rows above spell 1.0f as this host keeps it
}

TEST(ModbusConvert, WritesAreTheInverseAndBcdKeepsTheLowDigits) {
    struct Row {
        const char* name;
        ModbusItemInfo item;
        Bytes host;
        Bytes wire;
    } rows[] = {
        {"BCD 12345 in two bytes sends 2345", Item("B:4:0", VT_UI2, 1), Hex("39 30"), Hex("23 45")},
        {"BCD 99999999 in four bytes", Item("B:4:0", VT_UI4, 1), Hex("FF E0 F5 05"), Hex("99 99 99 99")},
        {"BCD 100000000 wraps to 0", Item("B:4:0", VT_UI4, 1), Hex("00 E1 F5 05"), Hex("00 00 00 00")},
        {"two registers", Item("4:0", VT_UI4, 1), Hex("01 00 02 00"), Hex("00 01 00 02")},
        {"4-byte register", Item("4:0", VT_UI4, 1, 4), Hex("03 02 01 00"), Hex("00 01 02 03")},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes data = row.host;
        ConvertToWire(data, row.item, kBoth);
        EXPECT_EQ(data, row.wire);
    }
}

// The Modbus Plus slave's order, rule by rule as its item's byte swap is described: on 2-byte registers a
// VT_R4 element has its four bytes reversed and any other element the two bytes of each 16-bit unit
// swapped; on 4-byte registers each 32-bit unit is reversed; a VT_BOOL bit item keeps the lowest bit of its
// first 16-bit value; any other element is left as it is. The swap is its own inverse, so writes send back
// what reads took in.
TEST(ModbusConvert, ModbusPlusOrderSwapsRegistersAndReversesFloatsWhole) {
    struct Row {
        const char* name;
        ModbusItemInfo item;
        Bytes wire;
        Bytes host;
    } rows[] = {
        {"16-bit registers swapped", Item("4:0", VT_UI2, 2), Hex("12 34 56 78"), Hex("34 12 78 56")},
        {"input register", Item("3:0", VT_I2, 1), Hex("80 01"), Hex("01 80")},
        {"32-bit integer: each 16-bit unit swapped, units in place", Item("4:0", VT_I4, 1), Hex("01 02 03 04"),
         Hex("02 01 04 03")},
        {"float reversed whole", Item("4:0", VT_R4, 2), Hex("3F 80 00 00 40 00 00 00"),
         Hex("00 00 80 3F 00 00 00 40")},
        {"double: four 16-bit units swapped", Item("4:0", VT_R8, 1), Hex("01 02 03 04 05 06 07 08"),
         Hex("02 01 04 03 06 05 08 07")},
        {"4-byte register: each 32-bit unit reversed", Item("4:0", VT_UI4, 1, 4), Hex("01 02 03 04"),
         Hex("04 03 02 01")},
        {"4-byte register double", Item("4:0", VT_R8, 1, 4), Hex("01 02 03 04 05 06 07 08"),
         Hex("04 03 02 01 08 07 06 05")},
        {"4-byte register float", Item("4:0", VT_R4, 1, 4), Hex("3F 80 00 00"), Hex("00 00 80 3F")},
        {"single coil keeps its lowest bit", Item("0:3", VT_BOOL, 1), Hex("03 FF"), Hex("01 00")},
        {"discrete inputs as they travel", Item("1:8", VT_UI2, 1), Hex("A5 0F"), Hex("A5 0F")},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes data = row.wire;
        SwapRegisters(data, row.item, kModbusPlusByteOrder);
        EXPECT_EQ(data, row.host);
        if (row.item.vt != VT_BOOL) {
            SwapRegisters(data, row.item, kModbusPlusByteOrder);
            EXPECT_EQ(data, row.wire) << "a write sends back what a read took in";
        }
    }
}

TEST(ModbusConvert, BcdTables) {
    struct Row {
        DWORD size;
        Bytes packed;  // little-endian packed BCD
        Bytes binary;  // little-endian binary
    } rows[] = {
        {1, Hex("99"), Hex("63")},
        {1, Hex("00"), Hex("00")},
        {2, Hex("34 12"), Hex("D2 04")},
        {8, Hex("99 99 99 99 99 99 99 99"), Hex("FF FF C0 6F F2 86 23 00")},
    };
    for (auto& row : rows) {
        Bytes data = row.packed;
        DecodeBcd(data, row.size);
        EXPECT_EQ(data, row.binary);
        EncodeBcd(data, row.size);
        EXPECT_EQ(data, row.packed);
    }
    Bytes unchecked = Hex("FA");  // a nibble above 9 counts with its value: 15 x 10 + 10
    DecodeBcd(unchecked, 1);
    EXPECT_EQ(unchecked, Hex("A0"));
    Bytes partial = Hex("12 34 56");  // only whole elements are touched
    DecodeBcd(partial, 2);
    EXPECT_EQ(partial, Hex("54 0D 56"));
}

}  // namespace
}  // namespace qy::modbus
