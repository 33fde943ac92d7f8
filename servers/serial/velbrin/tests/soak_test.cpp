// The Velbrin server's soak (./dev soak): rounds of random line faults under many reads, writes and advises
// on several items, then TerminateVEXAServer under load.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/oleauto.h"
#include "servers/serial/velbrin/tests/velbrin_relay_fixture.h"
#include "tests/serverhost/soak_load.h"

namespace qy::velbrin::test {
namespace {

class SoakTest : public RelayFixture {};

TEST_F(SoakTest, EveryTaskEndsWithAStatusAndMemoryStaysFlat) {
    // Analog inputs read "1xxx" (xxx, hexadecimal, is the value); analog outputs hold a 12-bit value.
    qy::test::SoakPlan plan;
    for (int position = 0; position < 4; ++position) {
        if (position != 3) {
            sim.Edit(kUnit, [&](SimUnit& u) { u.analogInputs[position] = "1" + std::to_string(4 + position) + "A" + std::to_string(position); });
        }
        plan.points.push_back({Point("Ana", "16:" + std::to_string(position), VT_I4), [this, position] {
                                   std::string text;
                                   sim.Edit(kUnit, [&](SimUnit& u) { text = u.analogInputs[position]; });
                                   return qy::test::BytesOf<std::int32_t>(static_cast<std::int32_t>(std::stoul(text.substr(1), nullptr, 16)));
                               }});
    }
    for (int position = 4; position < 8; ++position) {
        plan.writePoints.push_back({Point("Ana", "17:" + std::to_string(position), VT_I4), [this, position] {
                                        std::int32_t value = 0;
                                        sim.Edit(kUnit, [&](SimUnit& u) { value = u.analogOutputs[static_cast<std::size_t>(position)]; });
                                        return qy::test::BytesOf<std::int32_t>(value);
                                    }});
    }
    // An analog output takes 0 to 4095.
    plan.writeValue = [](std::size_t n, std::size_t) { return qy::test::BytesOf<std::int32_t>(static_cast<std::int32_t>(n % 4096)); };
    plan.isFailure = [](DWORD status) { return status != 0 && IsLineStatus(status); };
    plan.forgetRecords = [&] { sim.ForgetRequests(); };
    qy::test::RunSoak("velbrin", api(), relay, completion_, plan);
    qy::test::ExpectTerminateUnderLoadStopsAll(api(), sim.Gate(), plan.points.front().point, completion_, 400, 4,
                                               [&] { return Terminate(); });
}

}  // namespace
}  // namespace qy::velbrin::test
