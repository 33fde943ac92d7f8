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
    // Each item is two holding registers, each read by the host low byte first.
    const auto item = [&](int first) {
        return qy::test::SoakPoint{Point("PLC", "4:" + std::to_string(first), VT_UI2, 2), [this, first] {
                                       return qy::test::WordsLowByteFirst(
                                           2, [&](std::size_t i) { return Register(first + static_cast<int>(i)); });
                                   }};
    };
    qy::test::SoakPlan plan;
    for (int first = 5; first < 13; first += 2) {
        if (first != 5) {
            slave.Edit([first](modbus_mapping_t& m) {
                m.tab_registers[first] = static_cast<std::uint16_t>(0x7100 + first);
                m.tab_registers[first + 1] = static_cast<std::uint16_t>(0x8200 + first);
            });
        }
        plan.points.push_back(item(first));
    }
    for (int first = 20; first < 28; first += 2) plan.writePoints.push_back(item(first));
    // A reply lost or cut (32828), damaged under its checksum (32912), or taken apart wrongly (32826).
    plan.isFailure = [](DWORD status) { return std::set<DWORD>{32826, 32828, 32912}.count(status) == 1; };
    qy::test::RunSoak("rudlow", api(), relay, completion, plan);
    qy::test::ExpectTerminateUnderLoadStopsAll(api(), slave.Gate(), plan.points.front().point, completion, 400, 4,
                                               [&] { return Terminate(); });
}

}  // namespace
}  // namespace qy::rudlow::test
