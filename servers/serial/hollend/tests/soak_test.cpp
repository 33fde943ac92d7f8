// The Hollend server's soak (./dev soak): rounds of random line faults under many reads, writes and advises
// on several items, then TerminateVEXAServer under load.
#include <gtest/gtest.h>

#include <set>

#include "platform/com/oleauto.h"
#include "servers/serial/hollend/tests/hollend_relay_fixture.h"
#include "tests/serverhost/soak_load.h"

namespace qy::hollend::test {
namespace {

class SoakTest : public RelayFixture {};

TEST_F(SoakTest, EveryTaskEndsWithAStatusAndMemoryStaysFlat) {
    qy::test::SoakPlan plan;
    for (int i = 0; i < 4; ++i) plan.points.push_back(Point("PLC", "DW:2000", VT_UI2, 2));
    plan.value = {0x34, 0x12, 0x78, 0x56};
    // 32807: an advise cycle that found no free result slot while a failing transfer held the line.
    plan.isFailure = [](DWORD status) { return std::set<DWORD>{32823, 32828, 32800, 32807}.count(status) == 1; };
    qy::test::RunSoak("hollend", api(), relay, completion, plan);
    qy::test::ExpectTerminateUnderLoadStopsAll(api(), sim.Gate(), plan.points.front(), completion, 400, 4,
                                               [&] { return Terminate(); });
}

}  // namespace
}  // namespace qy::hollend::test
