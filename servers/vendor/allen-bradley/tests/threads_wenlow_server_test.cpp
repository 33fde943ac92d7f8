// The Allen-Bradley server's one manager under load and at stop, through the C API in front of the dtl32.dll
// stand-in: at most 40 transfers outstanding, a library that never answers, callbacks that come after the
// server has ended their transfers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/serverhost/wenlow_host.h"

namespace qy::wenlow::test {
namespace {

constexpr VARTYPE kI2 = 2;
constexpr DWORD kTimeout = 32828, kStopped = 0x8000;

class WenlowManager : public WenlowHostTest {
protected:
    // Waits (the stand-in's count is the peer's side) until n transfers are outstanding in the library.
    bool OutstandingReaches(unsigned n) {
        return Eventually([&] { return dtl_.Outstanding() >= n; });
    }
};

// 60 reads against a library that ends none: 40 start and the others wait in the queue; once the library
// ends the 40, the rest run, and every read delivers the controller's value.
TEST_F(WenlowManager, NoMoreThanFortyTransfersAreOutstanding) {
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5()}));
    Store<std::int16_t>('N', 7, 0, {606});
    const DWORD point = Point("PLC5", "N7:0", kI2, 1);
    const DWORD completion = AsyncCompletion();
    dtl_.Hold(1);
    std::vector<HostBytes> buffers(60, HostBytes(2, 0));
    for (DWORD i = 0; i < 60; ++i) {
        DWORD task = 0;
        ASSERT_EQ(api().ReadA(point, buffers[i].data(), 2, completion, i + 1, &task), 0u);
    }
    ASSERT_TRUE(OutstandingReaches(40));
    EXPECT_EQ(dtl_.Calls(dtl_ordinal::kRead), 40u) << "the other 20 wait for an id";
    dtl_.Hold(0);
    for (DWORD i = 1; i <= 60; ++i) {
        ASSERT_TRUE(Results::Get().WaitFor(i, 1)) << i;
        EXPECT_EQ(Results::Get().Of(i).front().status, 0u) << i;
        EXPECT_EQ(Results::Get().Of(i).front().data, (HostBytes{0x5E, 0x02})) << i;
    }
    // (Once the library ends transfers, its own count lags the server's by callbacks still returning, so
    // the cap is shown above, while it holds every transfer.)
    EXPECT_EQ(dtl_.Calls(dtl_ordinal::kRead), 60u);
}

// Terminate with 40 transfers the library never ends and advises waiting behind them: it returns promptly,
// every task ends with one final 0x8000, and the library's late callbacks for the ended transfers (released
// after the stop) change nothing.
TEST_F(WenlowManager, TerminateWithFortyNeverEndingTransfersEndsEveryTask) {
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5()}));
    const DWORD point = Point("PLC5", "N7:0", kI2, 1);
    const DWORD completion = AsyncCompletion();
    dtl_.Hold(1);
    std::vector<HostBytes> buffers(45, HostBytes(2, 0));
    for (DWORD i = 0; i < 45; ++i) {
        DWORD task = 0;
        ASSERT_EQ(api().Advise(point, 1000, FALSE, buffers[i].data(), 2, completion, i + 1, &task), 0u);
    }
    ASSERT_TRUE(OutstandingReaches(40));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(Terminate(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    dtl_.Hold(0);  // whatever the library still holds ends now, after the server ended it
    for (DWORD i = 1; i <= 45; ++i) {
        const std::vector<Result> told = Results::Get().Of(i);
        ASSERT_EQ(told.size(), 1u) << i;
        EXPECT_EQ(told.front().status, kStopped) << i;
    }
}

// A transfer the library leaves unanswered past its time limit and the margin ends with 32828; when the
// library's callback for it comes at last, the id is serving another transfer, which it does not end.
TEST_F(WenlowManager, AnUnansweredTransferEndsWithATimeOutAndItsLateCallbackChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(Start({}, {Plc5()}));
    Store<std::int16_t>('N', 7, 1, {11});
    const DWORD silent = Point("PLC5", "N7:0", kI2, 1);
    const DWORD answered = Point("PLC5", "N7:1", kI2, 1);
    ASSERT_EQ(api().SetAttribute(silent, 1, 10), 0u);
    const DWORD completion = AsyncCompletion();
    dtl_.Hold(1);
    HostBytes first(2, 0xEE);
    DWORD task = 0;
    ASSERT_EQ(api().ReadA(silent, first.data(), 2, completion, 1, &task), 0u);
    ASSERT_TRUE(Results::Get().WaitFor(1, 1));
    EXPECT_EQ(Results::Get().Of(1).front().status, kTimeout);
    EXPECT_EQ(Results::Get().Of(1).front().data, (HostBytes{0xEE, 0xEE}));

    HostBytes second(2, 0);
    ASSERT_EQ(api().ReadA(answered, second.data(), 2, completion, 2, &task), 0u);
    ASSERT_TRUE(OutstandingReaches(2));
    dtl_.Hold(0);  // both end now: the first one's callback long after the server ended it
    ASSERT_TRUE(Results::Get().WaitFor(2, 1));
    EXPECT_EQ(Results::Get().Of(2).front().status, 0u);
    EXPECT_EQ(Results::Get().Of(2).front().data, (HostBytes{11, 0}));
    EXPECT_EQ(Results::Get().Of(1).size(), 1u);
}

}  // namespace
}  // namespace qy::wenlow::test
