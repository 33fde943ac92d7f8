// The unit's status texts, and the texts a server puts in place of 32912 to 32914.
#include <gtest/gtest.h>

#include <string>

#include "servers/serial/modbus/modbus_status.h"

namespace qy::modbus {
namespace {

TEST(ModbusStatusTexts, AServerReplacesOnlyTheCodesLeftToIt) {
    // A server whose transport has no CRC names its routing-path faults; one that names only 32913 keeps
    // the unit's CRC text and no text for 32914.
    const ModbusServerTexts routing{{"Device transaction path is empty.", "Device transaction path type invalid.",
                                     "Device transaction path route invalid."}};
    const ModbusServerTexts partial{{"", "Line fault.", ""}};
    const std::string unitCrc(ModbusStatusText(status::kBadCrc));
    const std::string unitRange(ModbusStatusText(status::kBeyondAddressRange));
    const std::string unitNak(ModbusStatusText(status::kNegativeAcknowledge));
    ASSERT_FALSE(unitCrc.empty());
    struct Row {
        const ModbusServerTexts* own;
        DWORD code;
        std::string text;
    } rows[] = {
        {&routing, 32912, "Device transaction path is empty."},
        {&routing, 32913, "Device transaction path type invalid."},
        {&routing, 32914, "Device transaction path route invalid."},
        {&routing, 32911, unitNak},
        {&routing, 32915, unitRange},
        {&routing, 32916, ""},
        {&partial, 32912, unitCrc},
        {&partial, 32913, "Line fault."},
        {&partial, 32914, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(std::string(ModbusStatusTextWith(row.code, *row.own)), row.text);
    }
    EXPECT_EQ(std::string(ModbusStatusText(32913)), "") << "the unit itself has no text for it";
}

}  // namespace
}  // namespace qy::modbus
