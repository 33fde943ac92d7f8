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
    // The same data block behind either procedure: DB5 in the telegram controller's image, and at 0x2000 in
    // the programming port's memory; its words high byte first, read by the host low byte first.
    const auto load = [this](bool telegram, std::size_t word) {
        Bytes held = telegram ? telegrams.LoadBlock('D', 5, word, 2) : programming.LoadMemory(0x2000 + 2 * word, 2);
        if (held.size() == 2) std::swap(held[0], held[1]);
        return held;
    };
    for (serialkit::PtyRelay* relay : {&telegramRelay, &programmingRelay}) {
        const bool telegram = relay == &telegramRelay;
        const char* device = telegram ? "PLC" : "Port";
        SCOPED_TRACE(device);
        const auto item = [&](std::size_t word) {
            return qy::test::SoakPoint{Point(device, "DB5DW" + std::to_string(word) + "KH", VT_UI2),
                                       [load, telegram, word] { return load(telegram, word); }};
        };
        qy::test::SoakPlan plan;
        for (std::size_t word = 0; word < 4; ++word) {
            if (word >= 2) {  // words 0 and 1 hold the fixture's 10 03 and 10 10
                const Bytes value{0x5A, static_cast<std::uint8_t>(0x30 + word)};
                telegram ? telegrams.StoreBlock('D', 5, word, value) : programming.StoreMemory(0x2000 + 2 * word, value);
            }
            plan.points.push_back(item(word));
        }
        for (std::size_t word = 4; word < 8; ++word) plan.writePoints.push_back(item(word));
        // A corrupted request that still passes for one may be refused by the controller (32916, 32918, 32922).
        // A reply that lost a zero byte of its head still passes the XOR block check, and a data byte then
        // stands where the error number does: 32906 plus that byte.
        plan.isFailure = [](DWORD status) {
            return std::set<DWORD>{32800, 32828, 32830, 32897, 32901, 32906, 32916, 32918, 32922, 32926}.count(
                       status) == 1 ||
                   (status > 32906 && status <= 32906 + 0xFF);
        };
        plan.forgetRecords = [&] { (telegram ? telegrams : programming).ForgetFrames(); };
        qy::test::RunSoak(device, api(), *relay, completion, plan);
    }
    qy::test::ExpectTerminateUnderLoadStopsAll(api(), telegrams.Gate(), Point("PLC", "DB5DW0KH", VT_UI2),
                                               completion, 400, 2, [&] { return Terminate(); });
}

}  // namespace
}  // namespace quarnel_test
