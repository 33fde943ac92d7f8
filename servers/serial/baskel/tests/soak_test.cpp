// The Baskel server's soak (./dev soak): rounds of random line faults under many reads, writes and advises
// on several items, then TerminateVEXAServer under load.
#include <gtest/gtest.h>

#include "platform/com/oleauto.h"
#include "servers/serial/baskel/tests/baskel_relay_fixture.h"
#include "tests/serverhost/soak_load.h"

namespace qy::baskel::test {
namespace {

class SoakTest : public RelayFixture {};

TEST_F(SoakTest, EveryTaskEndsWithAStatusAndMemoryStaysFlat) {
    qy::test::SoakPlan plan;
    plan.points.push_back(words_);
    for (int i = 0; i < 3; ++i) plan.points.push_back(Point("PLC", "DM:" + std::to_string(kBase), VT_UI2, kWords));
    plan.value = StoredBytes();
    plan.isFailure = [](DWORD status) { return status != 0 && IsLineStatus(status); };
    qy::test::RunSoak("baskel", api(), relay, completion_, plan);
    qy::test::ExpectTerminateUnderLoadStopsAll(api(), sim.Gate(), words_, completion_, 400, 2 * kWords,
                                               [&] { return Terminate(); });
}

}  // namespace
}  // namespace qy::baskel::test
