// The Modbus server's soak (./dev soak): rounds of random line faults under many reads, writes and advises
// on several items, then TerminateVEXAServer under load.
#include <gtest/gtest.h>

#include <set>

#include "platform/com/oleauto.h"
#include "servers/serial/rudlow/tests/rudlow_relay_fixture.h"
#include "tests/serverhost/callback_results.h"
#include "tests/serverhost/soak_load.h"

namespace qy::rudlow::test {
namespace {

using qy::test::Results;

class SoakTest : public LibmodbusSlaveTest {
protected:
    void SetUp() override {
        LibmodbusSlaveTest::SetUp();
        Results::Get().Clear();
        slave.Edit([](modbus_mapping_t& m) { m.tab_registers[6] = 0x1234; });
        // Many retries: each failure reports its own status rather than the device being offline.
        StartWith(1000, 300);
        ASSERT_EQ(api().CreateAsynchCBCompletion(Results::Record, &completion), 0u);
    }
    void TearDown() override {
        slave.Gate().Open();
        LibmodbusSlaveTest::TearDown();
    }

    DWORD completion = 0;
};

TEST_F(SoakTest, EveryTaskEndsWithAStatusAndMemoryStaysFlat) {
    qy::test::SoakPlan plan;
    for (int i = 0; i < 4; ++i) plan.points.push_back(Point("PLC", "4:5", VT_UI2, 2));
    plan.value = Bytes{0xEF, 0xBE, 0x34, 0x12};
    // A reply lost or cut (32828), damaged under its checksum (32912), or taken apart wrongly (32826).
    plan.isFailure = [](DWORD status) { return std::set<DWORD>{32826, 32828, 32912}.count(status) == 1; };
    qy::test::RunSoak("rudlow", api(), relay, completion, plan);
    qy::test::ExpectTerminateUnderLoadStopsAll(api(), slave.Gate(), plan.points.front(), completion, 400, 4,
                                               [&] { return Terminate(); });
}

}  // namespace
}  // namespace qy::rudlow::test
