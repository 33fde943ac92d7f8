// The settings texts of a Modbus Plus resource and device, and what a device takes from them.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "framework/base/status_error.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_settings.h"

namespace qy::modbusplus {
namespace {

// The name before the number must match exactly, in case and spacing. Blanks before the number are
// skipped and text after it is ignored. 2147483648 is one more than a 32-bit int holds and counts
// as unreadable.
TEST(ModbusPlusSettings, AdapterNumberIsReadOnlyWhenItsNumberFits) {
    struct Case {
        const char* text;
        // Without a value the text is unreadable, and the output must keep what it held.
        std::optional<int> adapter;
    };
    const Case cases[] = {
        {"Adapter Number=0", 0},     {"Adapter Number=1", 1},        {"Adapter Number= 7", 7},
        {"Adapter Number=-1", -1},   {"Adapter Number=1;junk", 1},   {"Adapter Number=", std::nullopt},
        {"Adapter Number=x", std::nullopt}, {"Adapter Number=2147483648", std::nullopt},
        {"adapter number=1", std::nullopt}, {"", std::nullopt},      {"Adapter  Number=1", std::nullopt},
    };
    for (const Case& c : cases) {
        // No row holds 99, so an output still at 99 was not written.
        int adapter = 99;
        EXPECT_EQ(ParseModbusPlusAdapter(c.text, adapter), c.adapter.has_value()) << c.text;
        EXPECT_EQ(adapter, c.adapter.value_or(99)) << c.text;
        // A resource works only on adapter 0 or 1; an unreadable number is no adapter at all.
        const bool works = c.adapter == 0 || c.adapter == 1;
        int taken = 99;
        // Reading and accepting are separate: 7 and -1 are read above but refused here with 32830,
        // and the output again stays as it was.
        EXPECT_EQ(ModbusPlusAdapterOf(c.text, taken), works ? 0u : 32830u) << c.text;
        EXPECT_EQ(taken, works ? *c.adapter : 99) << c.text;
    }
    // Starts at a value other than 1, so the check below proves that the formatted text was read
    // back.
    int adapter = -5;
    ASSERT_TRUE(ParseModbusPlusAdapter(FormatModbusPlusAdapter(1), adapter));
    EXPECT_EQ(adapter, 1);
}

// The parser fills all four fields or none, and ModbusPlusSettingsFromText puts the defaults in
// place of a failed read. A text with three good fields therefore loses those three as well.
TEST(ModbusPlusSettings, DeviceSettingsTakeEveryDefaultUnlessAllFourFieldsAreRead) {
    const ModbusPlusDeviceSettings defaults{2, 2, 1000, 1000};
    struct Case {
        const char* text;
        ModbusPlusDeviceSettings settings;
        bool read;
    };
    // The fields are width, retry count, time-out and maximum transfer, and they are read in that
    // order only. Reading does not judge the values, so a negative count or a zero transfer still
    // comes through.
    const Case cases[] = {
        {"Reg Width=4;Retry Count=5;Timeout=3000;Max Transfer=200;", {4, 5, 3000, 200}, true},
        {"Reg Width=2;Retry Count=0;Timeout=250;Max Transfer=1", {2, 0, 250, 1}, true},  // last ';' not needed
        {"Reg Width=2;Retry Count=-3;Timeout=-1;Max Transfer=0;", {2, -3, -1, 0}, true},  // read; judged later
        // Three fields, whatever they say: every default.
        {"Reg Width=4;Retry Count=9;Timeout=9000;", defaults, false},
        {"Reg Width=4;Retry Count=9;Timeout=9000;Max Transfer=", defaults, false},
        {"Reg Width=4;Retry Count=9;Timeout=9000;Max Transfer=99999999999;", defaults, false},  // does not fit
        {"Reg Width=4;Retry Count=2147483648;Timeout=1;Max Transfer=1;", defaults, false},
        {"Reg Width=4;Timeout=1;Retry Count=1;Max Transfer=1;", defaults, false},  // order
        {"", defaults, false},
        {"garbage", defaults, false},
    };
    for (const Case& c : cases) {
        // The sevens match no default and no row, so even one field written before a failure would
        // show.
        ModbusPlusDeviceSettings out{7, 7, 7, 7};
        EXPECT_EQ(ParseModbusPlusDeviceSettings(c.text, out), c.read) << c.text;
        if (c.read) EXPECT_EQ(out, c.settings) << c.text;
        else EXPECT_EQ(out, (ModbusPlusDeviceSettings{7, 7, 7, 7})) << "written on failure: " << c.text;
        // In the rows that cannot be read, the expected settings are the defaults.
        EXPECT_EQ(ModbusPlusSettingsFromText(c.text), c.settings) << c.text;
    }
    // The smallest and largest 32-bit values must survive being written as text and read back.
    const ModbusPlusDeviceSettings extreme{4, std::numeric_limits<std::int32_t>::min(),
                                           std::numeric_limits<std::int32_t>::max(), 256};
    EXPECT_EQ(ModbusPlusSettingsFromText(FormatModbusPlusDeviceSettings(extreme)), extreme);
    EXPECT_EQ(FormatModbusPlusDeviceSettings(defaults), "Reg Width=2;Retry Count=2;Timeout=1000;Max Transfer=1000;");
}

// The check accepts widths 2 and 4 and a maximum transfer of at least 1; the refused rows give
// 32800. The retry count does not affect it, since a negative count is simply taken as 0.
TEST(ModbusPlusSettings, WidthMaxTransferAndRetryCountAreJudgedBeforeADeviceUsesThem) {
    struct Case {
        ModbusPlusDeviceSettings settings;
        DWORD check;
        DWORD failures;
        DWORD limit;  // MaxTransferFor every reference 0, 1, 3, 4
    };
    // The limit is the maximum transfer held between 0 and 250: 251 gives 250, 249 stays, and -1
    // gives 0 instead of wrapping to a huge DWORD.
    const Case cases[] = {
        {{2, 2, 1000, 1000}, 0, 2, 250},     {{4, 0, 1000, 250}, 0, 0, 250},  {{2, 7, 1000, 251}, 0, 7, 250},
        {{2, 1, 1000, 249}, 0, 1, 249},      {{2, 1, 1000, 1}, 0, 1, 1},      {{2, -1, 1000, 10}, 0, 0, 10},
        {{2, std::numeric_limits<std::int32_t>::min(), 1000, 10}, 0, 0, 10},
        {{3, 2, 1000, 100}, 32800, 2, 100},  {{0, 2, 1000, 100}, 32800, 2, 100},
        {{2, 2, 1000, 0}, 32800, 2, 0},      {{2, 2, 1000, -1}, 32800, 2, 0},
    };
    for (const Case& c : cases) {
        const std::string text = FormatModbusPlusDeviceSettings(c.settings);
        EXPECT_EQ(CheckModbusPlusDeviceSettings(c.settings), c.check) << text;
        // Also asked of the settings refused above: this function and MaxTransferFor give a usable
        // answer without relying on the check.
        EXPECT_EQ(FailuresBeforeOffline(c.settings), c.failures) << text;
        for (DWORD reference : {0u, 1u, 3u, 4u}) EXPECT_EQ(MaxTransferFor(c.settings, reference), c.limit) << text;
        // These numbers name no Modbus reference that can be transferred, so their limit is 0
        // whatever the settings say.
        for (DWORD reference : {2u, 5u, 255u}) EXPECT_EQ(MaxTransferFor(c.settings, reference), 0u) << text;
    }
}

// The milliseconds are divided by 500 and rounded down, then held to the byte's range: 999 gives
// 1, 127499 gives 254, and 128000 would be 256 but stays at 255 instead of wrapping to 0. A
// negative time-out counts as a very long one.
TEST(ModbusPlusSettings, TimeOutByteIsHalfSecondsHeldToOneTo255) {
    struct Case {
        std::int32_t timeout;
        BYTE byte;
    };
    const Case cases[] = {
        {1000, 2},   {500, 1},    {999, 1},    {1500, 3},     {499, 1},    {0, 1},       {1, 1},
        {127499, 254}, {127500, 255}, {127999, 255}, {128000, 255}, {128500, 255}, {1000000, 255},
        {std::numeric_limits<std::int32_t>::max(), 255},
        {-1, 255},  // 4294967295 written with %d
        {std::numeric_limits<std::int32_t>::min(), 255},
    };
    for (const Case& c : cases) EXPECT_EQ(NetlibTimeoutByte(c.timeout), c.byte) << c.timeout;
}

TEST(ModbusPlusSettings, SettingsValuesGiveTheirTextAndNothingBeyondTheirBytes) {
    // There is no closing zero, so the text has to end with the length given; reading on to a zero
    // would run past the array.
    const BYTE bytes[] = {'A', 'd', 'a', 'p', 't', 'e', 'r', ' ', 'N', 'u', 'm', 'b', 'e', 'r', '=', '1'};
    EXPECT_EQ(SettingsTextOfBytes(bytes), "Adapter Number=1");
    // A zero inside the bytes ends the text early, and the x after it is dropped.
    const BYTE stopped[] = {'R', 'e', 'g', 0, 'x'};
    EXPECT_EQ(SettingsTextOfBytes(stopped), "Reg");
    EXPECT_EQ(SettingsTextOfBytes({}), "");

    VARIANT text{};
    text.vt = VT_BSTR;
    // The test owns this string and frees it below, after the text has been taken from it.
    text.bstrVal = SysAllocString(u"Adapter Number=1");
    EXPECT_EQ(SettingsTextOfValue(text, false), "Adapter Number=1");
    SysFreeString(text.bstrVal);

    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, sizeof bytes);
    ASSERT_NE(array, nullptr);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    std::memcpy(data, bytes, sizeof bytes);
    // The access lock must be released before SafeArrayDestroy, which refuses a locked array.
    SafeArrayUnaccessData(array);
    VARIANT legacy{};
    legacy.vt = VT_ARRAY | VT_UI1;
    legacy.parray = array;
    EXPECT_EQ(SettingsTextOfValue(legacy, false), "Adapter Number=1");
    SafeArrayDestroy(array);

    // A zeroed VARIANT is VT_EMPTY. With true as the second argument, VT_EMPTY and VT_NULL read as
    // an empty text.
    VARIANT empty{};
    EXPECT_EQ(SettingsTextOfValue(empty, true), "");
    empty.vt = VT_NULL;
    EXPECT_EQ(SettingsTextOfValue(empty, true), "");
    for (VARTYPE vt : {VT_EMPTY, VT_NULL, VT_I4}) {
        VARIANT other{};
        other.vt = vt;
        try {
            // The argument is false for VT_EMPTY and VT_NULL, which are then refused. It is true
            // for VT_I4, showing that the permission covers missing values and not other types.
            SettingsTextOfValue(other, vt == VT_I4);
            // Reached only if nothing was thrown.
            ADD_FAILURE() << "no refusal of vt " << vt;
        } catch (const StatusError& e) {
            EXPECT_EQ(e.status(), 32800u) << vt;
        }
    }
}

}  // namespace
}  // namespace qy::modbusplus
