#pragma once
// The host fixture of the Optomux server's tests: the serial servers' host (tests/serverhost) bound to
// Velbrin, whose device rows carry the unit's type text ("Digital" or "Analog") in the protocol column.
#include <string>
#include <utility>

#include "tests/serverhost/unit_host.h"

namespace qy::velbrin::test {

using namespace qy::test::host_names;
using Bytes = qy::test::HostBytes;

// "Retry Count=<retries>;Device Type=<type>".
inline std::string Settings(int retries, int type) {
    return "Retry Count=" + std::to_string(retries) + ";Device Type=" + std::to_string(type);
}

// A device row of an analog unit; a digital one is a plain DeviceDef.
inline DeviceDef Analog(std::string name, std::string address, std::string resource, std::string settings) {
    return {std::move(name), std::move(address), std::move(resource), std::move(settings), DeviceDef::Form::Text,
            {}, "Analog"};
}

class VelbrinHostTest : public qy::test::SerialHostTest {
protected:
    VelbrinHostTest() : SerialHostTest({"Velbrin", QY_VELBRIN_PATH, "Digital"}) {}
};

}  // namespace qy::velbrin::test
