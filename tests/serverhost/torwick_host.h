#pragma once
// The host fixture of the Torwick server's tests: the serial servers' host (tests/serverhost) bound to
// Torwick, a server on the older framework revision, whose resource rows hold the line in the colon form
// under the type "TORWICK" and whose device rows carry the protocol text "Torwick".
#include "tests/serverhost/unit_host.h"

namespace torwick_test {

using namespace qy::test::host_names;
using Bytes = qy::test::HostBytes;

class TorwickHostTest : public qy::test::SerialHostTest {
protected:
    // The configuration library writes the resource type in capitals; rows are found without regard to case.
    TorwickHostTest()
        : SerialHostTest({"Torwick", QY_TORWICK_PATH, "Torwick", qy::test::LineForm::Colon, "TORWICK"}) {}
};

}  // namespace torwick_test
