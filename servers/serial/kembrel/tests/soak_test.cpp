// The Kembrel server's soak (./dev soak): rounds of random line faults under many reads, writes and advises
// on several items, then TerminateVEXAServer under load.
#include <gtest/gtest.h>

#include <set>

#include "platform/com/oleauto.h"
#include "servers/serial/kembrel/tests/kembrel_relay_fixture.h"
#include "tests/serverhost/soak_load.h"

namespace kembrel_test {
namespace {

using serialkit::Hex;

class SoakTest : public RelayFixture {};

TEST_F(SoakTest, EveryTaskEndsWithAStatusAndMemoryStaysFlat) {
    qy::test::SoakPlan plan;
    for (int i = 0; i < 4; ++i) plan.points.push_back(Point("PLC", "11:D0000", VT_UI2, 2));
    plan.value = Hex("59 F1 34 12");
    plan.isFailure = [](DWORD status) { return std::set<DWORD>{32828, 32921, 32919, 32916, 32920, 32827}.count(status) == 1; };
    qy::test::RunSoak("kembrel", api(), relay, completion, plan);
    qy::test::ExpectTerminateUnderLoadStopsAll(api(), controller.Gate(), plan.points.front(), completion, 400, 4,
                                               [&] { return Terminate(); });
}

}  // namespace
}  // namespace kembrel_test
