// The Hollend server's soak (./dev soak): rounds of random line faults under many reads, writes and advises
// on several items, then TerminateVEXAServer under load.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "platform/com/oleauto.h"
#include "servers/serial/hollend/tests/hollend_relay_fixture.h"
#include "tests/serverhost/soak_load.h"

namespace qy::hollend::test {
namespace {

class SoakTest : public RelayFixture {};

TEST_F(SoakTest, EveryTaskEndsWithAStatusAndMemoryStaysFlat) {
    // DW:o is V-memory word o (octal), reference o + 1; each item is two words, low byte first.
    const auto item = [&](unsigned word) {
        char text[16];
        std::snprintf(text, sizeof text, "DW:%o", word);
        const std::size_t reference = word + 1;
        return qy::test::SoakPoint{Point("PLC", text, VT_UI2, 2), [this, reference] {
                                       Bytes held;
                                       sim.Edit(1, [&](SimSlave& s) {
                                           held = qy::test::WordsLowByteFirst(
                                               2, [&](std::size_t i) { return s.Word(reference + i); });
                                       });
                                       return held;
                                   }};
    };
    qy::test::SoakPlan plan;
    for (unsigned word = 02000; word < 02010; word += 2) {
        if (word != 02000) {
            sim.Edit(1, [&](SimSlave& s) {
                s.SetWord(word + 1, static_cast<std::uint16_t>(0x4300 + word % 256));
                s.SetWord(word + 2, static_cast<std::uint16_t>(0x6500 + word % 256));
            });
        }
        plan.points.push_back(item(word));
    }
    for (unsigned word = 02100; word < 02110; word += 2) plan.writePoints.push_back(item(word));
    // 32807: an advise cycle that found no free result slot while a failing transfer held the line.
    plan.isFailure = [](DWORD status) { return std::set<DWORD>{32823, 32828, 32800, 32807}.count(status) == 1; };
    plan.forgetRecords = [&] { sim.ForgetRequests(); };
    qy::test::RunSoak("hollend", api(), relay, completion, plan);
    qy::test::ExpectTerminateUnderLoadStopsAll(api(), sim.Gate(), plan.points.front().point, completion, 400, 4,
                                               [&] { return Terminate(); });
}

}  // namespace
}  // namespace qy::hollend::test
