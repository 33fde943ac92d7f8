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
    // DM words, each read by the host low byte first.
    const auto held = [this](DWORD address, DWORD words) {
        return [this, address, words] {
            Bytes bytes;
            sim.Edit(0, [&](SimController& c) {
                bytes = qy::test::WordsLowByteFirst(words, [&](std::size_t i) { return c.Area("DM")[address + i]; });
            });
            return bytes;
        };
    };
    const auto item = [&](DWORD address, DWORD words) {
        return qy::test::SoakPoint{Point("PLC", "DM:" + std::to_string(address), VT_UI2, words), held(address, words)};
    };
    qy::test::SoakPlan plan;
    plan.points.push_back({words_, held(kBase, kWords)});  // two reply frames
    for (DWORD address = kBase + kWords; address < kBase + kWords + 6; address += 2) {
        sim.Edit(0, [&](SimController& c) {
            c.Area("DM")[address] = static_cast<std::uint16_t>(0x2000 + address);
            c.Area("DM")[address + 1] = static_cast<std::uint16_t>(0x3000 + address);
        });
        plan.points.push_back(item(address, 2));
    }
    plan.writePoints.push_back(item(500, kWords));  // two write frames
    for (DWORD address = 600; address < 606; address += 2) plan.writePoints.push_back(item(address, 2));
    plan.isFailure = [](DWORD status) { return status != 0 && IsLineStatus(status); };
    plan.forgetRecords = [&] { sim.ForgetRequests(); };
    qy::test::RunSoak("baskel", api(), relay, completion_, plan);
    qy::test::ExpectTerminateUnderLoadStopsAll(api(), sim.Gate(), words_, completion_, 400, 2 * kWords,
                                               [&] { return Terminate(); });
}

}  // namespace
}  // namespace qy::baskel::test
