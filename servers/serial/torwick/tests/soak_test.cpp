// The Torwick server's soak (./dev soak): rounds of random line faults under many reads, writes and advises
// on several items, then TerminateVEXAServer under load.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "platform/com/oleauto.h"
#include "servers/serial/torwick/tests/torwick_relay_fixture.h"
#include "tests/serverhost/soak_load.h"

namespace torwick_test {
namespace {

class SoakTest : public RelayFixture {};

TEST_F(SoakTest, EveryTaskEndsWithAStatusAndMemoryStaysFlat) {
    // %MWn is bytes 2n and 2n + 1 of the controller's memory, high byte first; each item is two words.
    const auto item = [&](int word) {
        return qy::test::SoakPoint{Point("PLC", "%MW" + std::to_string(word), VT_UI2, 2), [this, word] {
                                       Bytes held = controller.Load(2 * static_cast<std::size_t>(word), 4);
                                       for (std::size_t i = 0; i + 1 < held.size(); i += 2) std::swap(held[i], held[i + 1]);
                                       return held;
                                   }};
    };
    qy::test::SoakPlan plan;
    for (int word = 0; word < 8; word += 2) {
        if (word != 0) controller.Store(2 * static_cast<std::size_t>(word), {0x10, static_cast<std::uint8_t>(word), 0x20, 0x02});
        plan.points.push_back(item(word));
    }
    for (int word = 40; word < 48; word += 2) plan.writePoints.push_back(item(word));
    // 32920: a request damaged on its way that still passed its check (a duplicated zero byte keeps the sum)
    // and that the controller refused as an illegal parameter.
    plan.isFailure = [](DWORD status) {
        return std::set<DWORD>{32828, 32842, 32843, 32844, 32845, 32800, 32920}.count(status) == 1;
    };
    plan.forgetRecords = [&] { controller.ForgetRequests(); };
    qy::test::RunSoak("torwick", api(), relay, completion, plan);
    qy::test::ExpectTerminateUnderLoadStopsAll(api(), controller.Gate(), plan.points.front().point, completion, 400, 4,
                                               [&] { return Terminate(); });
}

}  // namespace
}  // namespace torwick_test
