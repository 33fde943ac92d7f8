// The proxy's host statuses: each device-server code with the class word of its group and its class.
#include <gtest/gtest.h>

#include <cstdint>

#include "bridges/gelwick/status_map.h"

namespace qy::bridges::gelwick {
namespace {

struct StatusCase {
    std::int32_t status;
    std::uint32_t hostStatus;
    StatusClass statusClass;
};

TEST(ProxyStatusMap, MapsEveryGroupAndTheRuleForTheRest) {
    const StatusCase cases[] = {
        {0, 0, StatusClass::Success},
        {32768, 0x00C98000u, StatusClass::Warning},  // an ended advise
        {32769, 0x00C98001u, StatusClass::Warning},
        {32800, 0xFFFD8020u, StatusClass::Error},
        {32806, 0xFFFD8026u, StatusClass::Error},
        {32808, 0xFFFD8028u, StatusClass::Error},
        {32811, 0xFFFD802Bu, StatusClass::Error},
        {32839, 0xFFFD8047u, StatusClass::Error},
        {32801, 0xFF918021u, StatusClass::Error},
        {32812, 0xFF91802Cu, StatusClass::Error},
        {32819, 0xFF918033u, StatusClass::Error},
        {32813, 0xFF37802Du, StatusClass::Error},
        {32832, 0xFF378040u, StatusClass::Error},
        {32834, 0xFF378042u, StatusClass::Error},
        {32814, 0xFF8E802Eu, StatusClass::Error},
        {32820, 0xFF908034u, StatusClass::Error},
        {32821, 0xFF908035u, StatusClass::Error},
        {32823, 0xFF998037u, StatusClass::Error},
        {32826, 0xFF99803Au, StatusClass::Error},
        {32827, 0xFF9A803Bu, StatusClass::Error},  // device offline
        {32828, 0xFF97803Cu, StatusClass::Error},
        {32830, 0xFF97803Eu, StatusClass::Error},
        {32807, 32807u, StatusClass::Error},         // stays itself, yet an error
        {32840, 32840u, StatusClass::Warning},       // in no map, no 0x0080 bit
        {32896, 0xFFFD8080u, StatusClass::Error},    // a server's own error: 0x8000 and 0x0080
        {33024, 33024u, StatusClass::Warning},       // 0x8100: 0x0080 clear
        {0x12345678, 0x5678u, StatusClass::Warning}, // only the low half survives
    };
    for (const StatusCase& c : cases) {
        std::int32_t status = c.status;
        EXPECT_EQ(MapServerStatus(status), c.statusClass) << c.status;
        EXPECT_EQ(static_cast<std::uint32_t>(status), c.hostStatus) << c.status;
    }
}

}  // namespace
}  // namespace qy::bridges::gelwick
