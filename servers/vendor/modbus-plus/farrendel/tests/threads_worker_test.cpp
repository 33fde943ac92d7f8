// The adapter's worker under load, through the C API on the netlib.dll stand-in: advises that come due
// together while the worker waits in a receive are merged into one read within the device's byte limit, and
// terminating the server with tasks queued behind a held receive ends every task once.
#include <gtest/gtest.h>

#include <deque>
#include <thread>
#include <vector>

#include "servers/vendor/modbus-plus/farrendel/tests/farrendel_host.h"
#include "tests/serverhost/task_load.h"

namespace qy::farrendel::test {
namespace {

using qy::test::HeldAdvise;
using qy::test::Results;

constexpr VARTYPE kBool = 11;
constexpr VARTYPE kUI2 = 18;
constexpr DWORD kBlockerData = 100;

class FarrendelWorker : public FarrendelHostTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FarrendelHostTest::SetUp());
        Start({Adapter("MBP0", 0)}, {{"Wide", "DM.1", "MBP0", Settings(2, 2, 1000, 1000)},
                                      {"Narrow", "DM.2", "MBP0", Settings(2, 2, 1000, 20)}});
        HoldReceivesAtGate();
        completion_ = AsyncCompletion();
    }

    // The advises, queued while the worker waits in a receive of Wide's, with user data 1, 2, ...; the
    // requests of device's slave that followed.
    std::vector<Bytes> AdviseTogether(const char* path, const std::vector<HeldAdvise>& advises) {
        const std::size_t before = Requests(0, path).size();
        tasks_ = qy::test::AdviseWhileHeld(api(), gate_, held_, Point("Wide", "4:500", kUI2), kBlockerData,
                                           completion_, advises, buffers_, 20);
        for (DWORD i = 1; i <= advises.size(); ++i) {
            EXPECT_TRUE(Results::Get().WaitFor(i, 1)) << i;
        }
        const Bytes blocker{0, 3, 0x01, 0xF4, 0, 1};  // 4:500, the read that held the worker
        const std::vector<Bytes> all = Requests(0, path);
        std::vector<Bytes> after;
        for (std::size_t i = before; i < all.size(); ++i) {
            if (all[i] != blocker) after.push_back(all[i]);
        }
        return after;
    }
    Bytes First(DWORD userData, std::size_t n) {
        const std::vector<qy::test::Result> results = Results::Get().Of(userData);
        if (results.empty()) return {};
        EXPECT_EQ(results.front().status, 0u) << userData;
        const Bytes& data = results.front().data;
        return Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(n, data.size())));
    }

    DWORD completion_ = 0;
    std::size_t held_ = 0;
    std::deque<Bytes> buffers_;
    std::vector<DWORD> tasks_;
};

TEST_F(FarrendelWorker, DueHoldingRegisterAdvisesAreReadAsOneBlock) {
    std::vector<std::uint16_t> values;
    for (std::uint16_t i = 10; i < 30; ++i) values.push_back(static_cast<std::uint16_t>(0x100 + i));
    SetRegisters(0, "DM.1", 4, 10, values);
    const auto asked = AdviseTogether("DM.1", {{Point("Wide", "4:10", kUI2, 10)}, {Point("Wide", "4:20", kUI2, 10)}});
    EXPECT_EQ(asked, (std::vector<Bytes>{{0, 3, 0, 10, 0, 20}}));
    EXPECT_EQ(First(1, 4), (Bytes{0x0A, 0x01, 0x0B, 0x01}));
    EXPECT_EQ(First(2, 4), (Bytes{0x14, 0x01, 0x15, 0x01}));
    qy::test::EndTasks(api(), tasks_);
}

TEST_F(FarrendelWorker, DueCoilAdvisesAreReadAsWholeBytesFromAMultipleOfEight) {
    SetBits(0, "DM.1", 0, 13, {1});
    SetBits(0, "DM.1", 0, 20, {1});
    const auto asked = AdviseTogether("DM.1", {{Point("Wide", "0:13", kBool)}, {Point("Wide", "0:20", kBool)}});
    EXPECT_EQ(asked, (std::vector<Bytes>{{0, 1, 0, 8, 0, 16}}));
    EXPECT_EQ(First(1, 2), (Bytes{1, 0}));
    EXPECT_EQ(First(2, 2), (Bytes{1, 0}));
    qy::test::EndTasks(api(), tasks_);
}

TEST_F(FarrendelWorker, AdvisesThatWouldPassTheByteLimitTogetherAreReadApart) {
    // Max Transfer 20: ten registers each, twenty bytes of the block between them.
    const auto asked =
        AdviseTogether("DM.2", {{Point("Narrow", "4:10", kUI2, 10)}, {Point("Narrow", "4:20", kUI2, 10)}});
    EXPECT_EQ(asked, (std::vector<Bytes>{{0, 3, 0, 10, 0, 10}, {0, 3, 0, 20, 0, 10}}));
    qy::test::EndTasks(api(), tasks_);
}

TEST_F(FarrendelWorker, TerminatingUnderLoadEndsEveryTaskOnce) {
    constexpr DWORD kCount = 40;
    const DWORD point = Point("Wide", "4:0", kUI2);
    gate_.Arm(1);
    BYTE scratch[2] = {};
    DWORD blocker = 0;
    ASSERT_EQ(api().ReadA(point, scratch, sizeof scratch, completion_, kBlockerData, &blocker), 0u);
    ASSERT_TRUE(gate_.WaitHeld(1));
    std::deque<Bytes> buffers;
    qy::test::QueueMixedLoad(api(), point, completion_, kCount, 2, buffers);
    std::thread terminate([this] { EXPECT_EQ(Terminate(), 0u); });
    gate_.Open();
    terminate.join();

    // Whatever the worker served before the stop ended well; the rest ended with the stop; advises last
    // with it. Nothing is left without its final result.
    EXPECT_EQ(Results::Get().Of(kBlockerData).size(), 1u);
    for (DWORD i = 1; i <= kCount; ++i) {
        SCOPED_TRACE(i);
        const std::vector<qy::test::Result> results = Results::Get().Of(i);
        ASSERT_FALSE(results.empty());
        if (i % 4 == 2) {
            EXPECT_EQ(results.back().status, qy::test::kStopStatus);
        } else {
            EXPECT_EQ(results.size(), 1u);
        }
        for (const qy::test::Result& result : results) {
            EXPECT_TRUE(result.status == 0 || result.status == qy::test::kStopStatus) << result.status;
        }
    }
}

}  // namespace
}  // namespace qy::farrendel::test
