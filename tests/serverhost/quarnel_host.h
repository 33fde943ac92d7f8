#pragma once
// The host fixture of the S5 server's tests: the serial servers' host (tests/serverhost) bound to Quarnel,
// a server on the older framework revision whose device rows carry the controller model in the protocol
// column and "Protocol=..;Retry=..;Batch=..;MaxTransfer=.." as their settings.
#include <string>

#include "tests/serverhost/unit_host.h"

namespace quarnel_test {

using namespace qy::test::host_names;

inline std::string Settings(int protocol, int retry = 1, int batch = 1, int maxTransfer = 128) {
    return "Protocol=" + std::to_string(protocol) + ";Retry=" + std::to_string(retry) +
           ";Batch=" + std::to_string(batch) + ";MaxTransfer=" + std::to_string(maxTransfer);
}

class QuarnelHostTest : public qy::test::SerialHostTest {
protected:
    QuarnelHostTest() : SerialHostTest({"Quarnel", QY_QUARNEL_PATH, "Siemens S5-115U"}) {}
};

}  // namespace quarnel_test
