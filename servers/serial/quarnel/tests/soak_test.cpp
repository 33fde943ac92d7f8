// The Quarnel server's soak (./dev soak): on each procedure's line in turn, rounds of random line faults
// under many reads, writes and advises on several items; then TerminateVEXAServer under load.
#include <gtest/gtest.h>

#include <set>

#include "platform/com/oleauto.h"
#include "servers/serial/quarnel/tests/quarnel_relay_fixture.h"
#include "tests/serverhost/soak_load.h"

namespace quarnel_test {
namespace {

class SoakTest : public RelayFixture {};

TEST_F(SoakTest, EveryTaskEndsWithAStatusAndMemoryStaysFlat) {
    for (serialkit::PtyRelay* relay : {&telegramRelay, &programmingRelay}) {
        const char* device = relay == &telegramRelay ? "PLC" : "Port";
        SCOPED_TRACE(device);
        qy::test::SoakPlan plan;
        for (int i = 0; i < 4; ++i) plan.points.push_back(Point(device, "DB5DW0KH", VT_UI2));
        plan.value = BytesOf<std::uint16_t>(0x1003);
        // A corrupted request that still passes for one may be refused by the controller (32916, 32918, 32922).
        plan.isFailure = [](DWORD status) {
            return std::set<DWORD>{32800, 32828, 32830, 32897, 32901, 32906, 32916, 32918, 32922, 32926}.count(
                       status) == 1;
        };
        qy::test::RunSoak(device, api(), *relay, completion, plan);
    }
    qy::test::ExpectTerminateUnderLoadStopsAll(api(), telegrams.Gate(), Point("PLC", "DB5DW0KH", VT_UI2),
                                               completion, 400, 2, [&] { return Terminate(); });
}

}  // namespace
}  // namespace quarnel_test
