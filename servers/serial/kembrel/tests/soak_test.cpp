// The Kembrel server's soak (./dev soak): rounds of random line faults under many reads, writes and advises
// on several items, then TerminateVEXAServer under load.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "platform/com/oleauto.h"
#include "servers/serial/kembrel/tests/kembrel_relay_fixture.h"
#include "tests/serverhost/soak_load.h"

namespace kembrel_test {
namespace {

using serialkit::Hex;

class SoakTest : public RelayFixture {};

TEST_F(SoakTest, EveryTaskEndsWithAStatusAndMemoryStaysFlat) {
    // Each item is two data registers; the host reads each as a 16-bit word, low byte first.
    const auto item = [&](long address) {
        char text[16];
        std::snprintf(text, sizeof text, "11:D%04ld", address);
        return qy::test::SoakPoint{Point("PLC", text, VT_UI2, 2), [this, address] {
                                       return qy::test::WordsLowByteFirst(2, [&](std::size_t i) {
                                           return controller.Get("D", address + static_cast<long>(i));
                                       });
                                   }};
    };
    qy::test::SoakPlan plan;
    for (long address = 0; address < 8; address += 2) {
        if (address != 0) {
            controller.Set("D", address, static_cast<std::uint32_t>(0x2100 + address));
            controller.Set("D", address + 1, static_cast<std::uint32_t>(0x3200 + address));
        }
        plan.points.push_back(item(address));
    }
    for (long address = 20; address < 28; address += 2) plan.writePoints.push_back(item(address));
    plan.isFailure = [](DWORD status) { return std::set<DWORD>{32828, 32921, 32919, 32916, 32920, 32827}.count(status) == 1; };
    plan.forgetRecords = [&] { controller.ForgetFrames(); };
    qy::test::RunSoak("kembrel", api(), relay, completion, plan);
    qy::test::ExpectTerminateUnderLoadStopsAll(api(), controller.Gate(), plan.points.front().point, completion, 400, 4,
                                               [&] { return Terminate(); });
}

}  // namespace
}  // namespace kembrel_test
