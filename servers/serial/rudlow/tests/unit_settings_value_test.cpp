// The device's settings value in each VARIANT form a row can hold, the legacy array bounded by its size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/base/status_error.h"
#include "platform/com/oleauto.h"
#include "servers/serial/rudlow/modbus_device.h"

namespace qy::rudlow {
namespace {

using modbus::ModbusDeviceSettings;

// The text, kValues and Record() hold the same seven numbers in the same order, so a change to one
// must be made in all three.
constexpr char kText[] =
    "Reg Width=4;Retry Count=3;Timeout=500;Max Coils=800;Max Discretes=800;Max HRegs=125;Max IRegs=125";
const ModbusDeviceSettings kValues{4, 3, 500, 800, 800, 125, 125};

// Owns a VARIANT for one row of the table.
struct Value {
    VARIANT v;
    // Starts as VT_EMPTY, so the destructor's VariantClear is valid even if nothing is stored.
    Value() { VariantInit(&v); }
    // Takes over the string or array and leaves the source empty, so that only one destructor
    // frees it.
    Value(Value&& other) noexcept : v(other.v) { VariantInit(&other.v); }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    ~Value() { VariantClear(&v); }
    // Sets the type tag alone and leaves the payload unfilled. Use it only for types that own
    // nothing, as VariantClear would follow a stray pointer for a string or an array.
    static Value Of(VARTYPE vt) {
        Value value;
        value.v.vt = vt;
        return value;
    }
    static Value Text(const std::string& text) {
        Value value;
        value.v.vt = VT_BSTR;
        value.v.bstrVal = AllocBstr(text);
        return value;
    }
    // An array of elementType whose bytes are the given ones (padded with zeros to whole elements).
    static Value Array(VARTYPE elementType, ULONG elementSize, const std::string& bytes) {
        Value value;
        // Rounds up to whole elements: 5 bytes in 2-byte elements need (5 + 1) / 2 = 3.
        const ULONG elements = static_cast<ULONG>((bytes.size() + elementSize - 1) / elementSize);
        value.v.vt = VT_ARRAY | elementType;
        value.v.parray = SafeArrayCreateVector(elementType, 0, elements);
        void* data = nullptr;
        // Access locks the array while its bytes are copied; it must be released again, since a
        // locked array cannot be destroyed.
        SafeArrayAccessData(value.v.parray, &data);
        std::memcpy(data, bytes.data(), bytes.size());
        SafeArrayUnaccessData(value.v.parray);
        return value;
    }
};

// Puts a zero after each byte, low byte first, which is right for ASCII text only.
std::string Utf16(const std::string& text) {
    std::string bytes;
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

std::string Record() {
    std::string bytes;
    // Seven 32-bit numbers make the 28 bytes, each low byte first: 500 is 0x1F4 and becomes F4 01
    // 00 00.
    for (std::int32_t v : {4, 3, 500, 800, 800, 125, 125}) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>(static_cast<std::uint32_t>(v) >> shift);
        }
    }
    return bytes;
}

// Turns the thrown status into a return value. On failure out keeps what it held, and an exception
// of another type escapes and fails the test.
DWORD StatusOf(const VARIANT& v, ModbusDeviceSettings& out) {
    try {
        out = CModbusDevice::SettingsOf(v);
        return 0;
    } catch (const StatusError& e) {
        return e.status();
    }
}

// A text with only some of the fields gives the defaults throughout, so "Reg Width=4" alone does
// not set the width. The odd last byte after UTF-16 text is dropped: the final field stays 125 and
// does not become 1254.
TEST(ModbusDeviceSettingsValue, EveryForm) {
    struct Row {
        const char* name;
        Value value;
        DWORD status;
        ModbusDeviceSettings settings;
    } rows[] = {
        {"text", Value::Text(kText), 0, kValues},
        {"empty text", Value::Text(""), 0, ModbusDeviceSettings{}},
        {"text that does not parse", Value::Text("Reg Width=4"), 0, ModbusDeviceSettings{}},
        {"28-byte record", Value::Array(VT_UI1, 1, Record()), 0, kValues},
        {"UTF-16 bytes", Value::Array(VT_UI1, 1, Utf16(kText)), 0, kValues},
        {"UTF-16 bytes and an odd one", Value::Array(VT_UI1, 1, Utf16(kText) + "4"), 0, kValues},
        {"UTF-16 in 2-byte elements", Value::Array(VT_I2, 2, Utf16(kText)), 0, kValues},
        {"no value", Value::Of(VT_EMPTY), 32800, ModbusDeviceSettings{}},
        {"null", Value::Of(VT_NULL), 32800, ModbusDeviceSettings{}},
        {"a number", Value::Of(VT_I4), 32800, ModbusDeviceSettings{}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The nines differ from the expected settings, so a call that returned 0 without filling
        // out would be caught.
        ModbusDeviceSettings out{9, 9, 9, 9, 9, 9, 9};
        EXPECT_EQ(StatusOf(row.value.v, out), row.status);
        if (row.status == 0) {
            EXPECT_EQ(out, row.settings);
        }
    }
}

}  // namespace
}  // namespace qy::rudlow
