// The Velbrin server's soak (./dev soak): rounds of random line faults under many reads, writes and advises
// on several items, then TerminateVEXAServer under load.
#include <gtest/gtest.h>

#include "platform/com/oleauto.h"
#include "servers/serial/velbrin/tests/velbrin_relay_fixture.h"
#include "tests/serverhost/soak_load.h"

namespace qy::velbrin::test {
namespace {

class SoakTest : public RelayFixture {};

TEST_F(SoakTest, EveryTaskEndsWithAStatusAndMemoryStaysFlat) {
    qy::test::SoakPlan plan;
    for (int i = 0; i < 4; ++i) plan.points.push_back(Point("Ana", "16:3", VT_I4));
    for (int i = 0; i < 2; ++i) plan.writePoints.push_back(Point("Ana", "17:4", VT_I4));
    plan.value = qy::test::BytesOf<std::int32_t>(0x321);
    plan.isFailure = [](DWORD status) { return status != 0 && IsLineStatus(status); };
    qy::test::RunSoak("velbrin", api(), relay, completion_, plan);
    qy::test::ExpectTerminateUnderLoadStopsAll(api(), sim.Gate(), plan.points.front(), completion_, 400, 4,
                                               [&] { return Terminate(); });
}

}  // namespace
}  // namespace qy::velbrin::test
