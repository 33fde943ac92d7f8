#pragma once
// The host fixture of the DirectNET server's tests: the serial servers' host (tests/serverhost) bound to
// Hollend, whose device rows carry the controller family in the protocol column.
#include <string>

#include "tests/serverhost/unit_host.h"

namespace qy::hollend::test {

using namespace qy::test::host_names;
using Bytes = qy::test::HostBytes;

inline std::string Settings(int retries, int maxTransfer, const std::string& model = "DL440") {
    return "Retry Count=" + std::to_string(retries) + ";Max Transfer=" + std::to_string(maxTransfer) +
           ";Model=" + model;
}

class HollendHostTest : public qy::test::SerialHostTest {
protected:
    HollendHostTest() : SerialHostTest({"Hollend", QY_HOLLEND_PATH, "DL405"}) {}
};

}  // namespace qy::hollend::test
