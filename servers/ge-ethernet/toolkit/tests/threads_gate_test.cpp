// Host threads asking for request lengths while the worker reads and defines lists: every entry point passes
// the toolkit's one gate, so the tables are never read half written (the thread sanitizer run watches).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "servers/ge-ethernet/toolkit/tests/toolkit_fixture.h"

namespace qy::hct {
namespace {

// The fixture supplies the settings file, the simulator and the reset; the test adds two host
// threads that query without pause while its own thread defines, reads and deletes a list 30
// times.
class GeGate : public testing::ToolkitFixture {};

TEST_F(GeGate, LengthQueriesFromOtherThreadsMeetAConsistentSession) {
    Start(40);
    const LONG session = Open();
    Sim().WriteBytes(ge_test::Segment::R, 0, ge_test::Bytes{1, 2, 3, 4});
    std::atomic<bool> done{false};
    std::atomic<int> oddLengths{0};
    std::vector<std::thread> hosts;
    for (int h = 0; h < 2; ++h) {
        hosts.emplace_back([&] {
            while (!done.load()) {
                HctRequestDescriptor words = HctMemoryRequest(kHctSelectorR, kHctKindInt16, 0, 2);
                if (HctRequestLength(session, &words) != 4) ++oddLengths;
                HctRequestDescriptor list = HctListRequest(1);
                const LONG listLength = HctRequestLength(session, &list);
                // List 1 may be defined or already deleted at this moment, so both answers are
                // right. Any other length is counted as odd.
                if (listLength != kHctUnknownList && listLength != 4) ++oddLengths;
                WORD counters[kHctStatisticsCount];
                HctGetStatistics(counters);
                HctDriverStatus();
            }
        });
    }
    int good = 0;
    for (int i = 0; i < 30; ++i) {
        HctAddressListDefinition definition{};
        definition.count = 1;
        definition.entries[0] = {kHctSelectorR, kHctKindInt16, 0, 2};
        LONG number = 0;
        // A failed round is left out of the count and shows in the final check. A fatal assertion
        // here would leave the test with the host threads unjoined, which ends the process.
        if (HctDefineAddressList(session, &definition, &number, 0) != kHctDone) continue;
        HctRequestDescriptor list = HctListRequest(static_cast<WORD>(number));
        std::vector<BYTE> data(4);
        if (HctRequest(session, &list, data.data(), 0, nullptr) == kHctDone &&
            data == std::vector<BYTE>{1, 2, 3, 4}) {
            ++good;
        }
        HctDeleteAddressList(session, number, 0);
    }
    // Must come before the joins, because the hosts loop until they see it.
    done = true;
    for (auto& t : hosts) t.join();
    EXPECT_EQ(good, 30);
    EXPECT_EQ(oddLengths.load(), 0);
}

}  // namespace
}  // namespace qy::hct
