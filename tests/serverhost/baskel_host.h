#pragma once
// The host fixture of the Host Link server's tests: the serial servers' host (tests/serverhost) bound to
// Baskel, whose device rows carry the controller's model in the protocol column.
#include <string>

#include "tests/serverhost/unit_host.h"

namespace qy::baskel::test {

using namespace qy::test::host_names;
using Bytes = qy::test::HostBytes;

inline std::string Settings(int maxTransfer) { return "Max Transfer=" + std::to_string(maxTransfer); }

class BaskelHostTest : public qy::test::SerialHostTest {
protected:
    BaskelHostTest() : SerialHostTest({"Baskel Host Link", QY_BASKEL_PATH, "C200H"}) {}
};

}  // namespace qy::baskel::test
