// The Torwick server's soak (./dev soak): rounds of random line faults under many reads, writes and advises
// on several items, then TerminateVEXAServer under load.
#include <gtest/gtest.h>

#include <set>

#include "platform/com/oleauto.h"
#include "servers/serial/torwick/tests/torwick_relay_fixture.h"
#include "tests/serverhost/soak_load.h"

namespace torwick_test {
namespace {

class SoakTest : public RelayFixture {};

TEST_F(SoakTest, EveryTaskEndsWithAStatusAndMemoryStaysFlat) {
    qy::test::SoakPlan plan;
    for (int i = 0; i < 4; ++i) plan.points.push_back(Point("PLC", "%MW0", VT_UI2, 2));
    plan.value = Hex("F1 59 12 34");
    plan.isFailure = [](DWORD status) { return std::set<DWORD>{32828, 32842, 32843, 32844, 32845, 32800}.count(status) == 1; };
    qy::test::RunSoak("torwick", api(), relay, completion, plan);
    qy::test::ExpectTerminateUnderLoadStopsAll(api(), controller.Gate(), plan.points.front(), completion, 400, 4,
                                               [&] { return Terminate(); });
}

}  // namespace
}  // namespace torwick_test
