// Routing paths as a device's address column holds them.
#include <gtest/gtest.h>

#include <string>

#include "servers/vendor/modbus-plus/protocol/modbus_plus_path.h"

namespace qy::modbusplus {
namespace {

// The type is judged before the routes: "DM" alone passes as a type and fails for want of a route,
// while a leading blank already spoils the type.
TEST(ModbusPlusPath, PathsNormaliseToFiveRoutesOrGiveTheirFault) {
    struct Case {
        const char* text;
        DWORD status;
        // Compared only in rows whose status is 0.
        const char* normalised;
    };
    // Routes run from 0 to 255 in plain digits, one to five of them, and missing ones are filled
    // with 0. Signs, blanks, empty routes and trailing characters are refused.
    const Case cases[] = {
        {"dm.1", 0, "DM.1.0.0.0.0"},
        {"DM.1.0.0.0.0", 0, "DM.1.0.0.0.0"},
        {"DM.20", 0, "DM.20.0.0.0.0"},
        {"Dm 3.4", 0, "DM.3.4.0.0.0"},  // any separator after "DM"
        {"dM:10.20.30.40.50", 0, "DM.10.20.30.40.50"},
        {"DM.255.0.255.0.255", 0, "DM.255.0.255.0.255"},
        {"DM.007", 0, "DM.7.0.0.0.0"},
        {"", 32912, ""},
        {"MB.1", 32913, ""},
        {"D", 32913, ""},
        {"DX.1", 32913, ""},
        {" DM.1", 32913, ""},
        {"DM", 32914, ""},
        {"DM.", 32914, ""},
        {"DM.x", 32914, ""},
        {"DM.256", 32914, ""},
        {"DM.99999999999999999999", 32914, ""},
        {"DM.-1", 32914, ""},
        {"DM.+1", 32914, ""},
        {"DM. 1", 32914, ""},
        {"DM.1.2.3.4.5.6", 32914, ""},  // a sixth route
        {"DM.1..2", 32914, ""},
        {"DM.1.", 32914, ""},
        {"DM.1 ", 32914, ""},
        {"DM.1x", 32914, ""},
    };
    for (const Case& c : cases) {
        // A marker that no path normalises to: a refused path must leave the caller's string as it
        // was.
        std::string normalised = "unchanged";
        EXPECT_EQ(ParseModbusPlusPath(c.text, normalised), c.status) << '"' << c.text << '"';
        EXPECT_EQ(normalised, c.status == 0 ? std::string(c.normalised) : "unchanged") << c.text;
    }
}

}  // namespace
}  // namespace qy::modbusplus
