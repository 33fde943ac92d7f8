#pragma once
// The host fixture of the Modbus server's tests: the serial servers' host (tests/serverhost) bound to
// Rudlow, whose device rows carry the protocol text "Modbus RTU".
#include <string>
#include <vector>

#include "tests/serverhost/unit_host.h"

namespace qy::rudlow::test {

using namespace qy::test::host_names;
using Bytes = qy::test::HostBytes;

// "Reg Width=..;..": the settings string with these values.
std::string SettingsText(int width, int retries, int timeout, int maxCoils = 1000, int maxDiscretes = 1000,
                         int maxHRegs = 100, int maxIRegs = 100);

class RudlowHostTest : public qy::test::SerialHostTest {
protected:
    RudlowHostTest() : SerialHostTest({"Rudlow", QY_RUDLOW_PATH, "Modbus RTU"}) {}
};

}  // namespace qy::rudlow::test
