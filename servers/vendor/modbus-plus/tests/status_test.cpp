// Every netlib status as a server code, and the server's texts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/base/status_codes.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_status.h"

namespace qy::modbusplus {
namespace {

// The library's table, written out here from the description of its statuses.
const std::map<std::int32_t, std::pair<DWORD, std::string>> kTable = {
    {1, {32916, "Bad send or status buffer size."}},        {3, {32917, "Invalid NetBIOS command."}},
    {6, {32918, "Receive buffer not big enough."}},         {8, {32919, "Bad value in NCB_LSN."}},
    {9, {32920, "LAN card doesn't have enough memory."}},   {10, {32921, "This session is closed."}},
    {11, {32922, "Command has been canceled."}},            {13, {32923, "Name already exists for this PC."}},
    {14, {32924, "Local name table is full."}},             {15, {32925, "Can't delete name - used in session."}},
    {17, {32926, "Local session table is full."}},          {18, {32927, "Remote PC not listening for call."}},
    {19, {32928, "Bad value in NCB_NUM field."}},           {20, {32929, "No answer to CALL or no such remote."}},
    {21, {32930, "No such name in local name table."}},     {22, {32931, "Name is in use elsewhere on network."}},
    {23, {32932, "Name incorrectly deleted."}},             {24, {32933, "Session aborted abnormally."}},
    {25, {32934, "Two or more identical names in use."}},   {26, {32942, "Bad NetBIOS packet on network."}},
    {33, {32935, "Network card is busy."}},                 {34, {32936, "Too many NetBIOS commands queued."}},
    {35, {32937, "Bad or unknown adapter number."}},        {36, {32938, "Command finished while canceling."}},
    {38, {32939, "Command can't be canceled."}},            {255, {32941, "Still processing command."}},
};

// Sweeps past both ends of the known statuses, so the gaps are checked as well: whatever has no
// entry, such as -1, 2 or 256, must give 32800.
TEST(ModbusPlusStatus, EveryNetlibStatusMapsToItsCode) {
    for (std::int32_t netlib = -300; netlib <= 600; ++netlib) {
        DWORD expected = 32800;
        if (netlib == 0) {
            expected = 0;
        } else if (netlib == 5) {
            // Kept out of kTable because its code lies apart from the table's 32916 to 32942 and
            // has no text in the test below.
            expected = 32828;
        } else if (netlib >= 40 && netlib <= 253) {
            // The whole band shares one code: 40 and 253 both give 32940, while their neighbours
            // 39 and 254 fall to the default.
            expected = 32940;
        } else if (const auto found = kTable.find(netlib); found != kTable.end()) {
            expected = found->second.first;
        }
        EXPECT_EQ(MapNetlibStatus(netlib), expected) << netlib;
    }
    // Values that would pass for known ones if cut to their low 16 bits: 0x10005 would become 5,
    // 0x100FF would become 255, and the minimum would become 0, which means success.
    for (std::int32_t netlib : {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                                0x10005, 0x100FF}) {
        EXPECT_EQ(MapNetlibStatus(netlib), 32800u) << netlib;
    }
}

// Collects the expected texts by server code, then walks the codes around them: a listed code must
// have exactly its text, and an unlisted one must have none, apart from the band handled below.
TEST(ModbusPlusStatus, EveryServerCodeHasItsTextAndNoOtherCodeHasOne) {
    std::map<DWORD, std::string> texts;
    // Keyed by the server code, as that is what ModbusPlusStatusText takes. 32940 is added by hand
    // because its band of statuses has no row in the table.
    for (const auto& [netlib, entry] : kTable) texts[entry.first] = entry.second;
    texts[32940] = "Hardware error.";
    texts[32912] = "Device transaction path is empty.";
    texts[32913] = "Device transaction path type invalid.(DM only)";
    texts[32914] = "Device transaction path route invalid.";
    texts[32897] = "Items must have an address on a byte boundary when accessing bit arrays.";
    texts[32899] =
        "The address, data type, and item count require the block transfer of more bytes than the slave device "
        "supports.";
    texts[32905] = "The function code received by the slave device is not an allowable action.";
    texts[32906] = "The data address received by the slave is not an allowable address.";
    texts[32911] = "The device cannot perform the program function received in the query.";
    texts[32915] =
        "The Address, Item Count, and Data Type, combine to exceed the maximum range of addressable data. (1 to "
        "65,536)";
    // The range also takes in 32800 and 32828, which MapNetlibStatus returns but which are
    // expected to have no text here.
    for (DWORD code = 32700; code <= 33100; ++code) {
        const std::string_view text = ModbusPlusStatusText(code);
        if (const auto found = texts.find(code); found != texts.end()) {
            EXPECT_EQ(text, found->second) << code;
        } else if (code >= 32896 && code <= 32911) {
            // Codes of this band that are not listed above, such as 32896 or 32907, must have some
            // text, but its wording is not checked.
            EXPECT_FALSE(text.empty()) << code;
        } else {
            EXPECT_TRUE(text.empty()) << code << ": " << text;
        }
    }
}

}  // namespace
}  // namespace qy::modbusplus
