// An operation's record as the program collects it, in a program exporting the run-time stand-in: the
// values of one completion reach the program together however fast the device server delivers the next,
// and a refused resize of the program's array leaves the values to be collected again.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "bridges/brannock/operation_record.h"
#include "bridges/hostforms/host_forms.h"
#include "platform/com/oleauto.h"
#include "platform/graphlonrt/graphlonrt_control.h"

namespace qy::bridges {
namespace {

class OperationRecordTest : public ::testing::Test {
protected:
    void TearDown() override {
        GnrtRefuseResizeAt(0);
        GnrtDisposeHandle(values_);
    }
    std::vector<double> HostValues() const {
        std::vector<double> out(static_cast<std::size_t>(ReadInt32(*values_, 0)));
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = ReadDouble(*values_, 4 + 8 * i);
        return out;
    }
    GnHandle values_ = AZNewHandle(0);
};

TEST_F(OperationRecordTest, ACompletionReachesTheProgramConvertedWithItsTimeAndStatus) {
    constexpr GnOccurrence occurrence = 5901;
    OperationRecord record(VT_I2, 3, occurrence);
    ASSERT_EQ(record.DeviceBuffer().size(), 6u);
    const std::int16_t delivered[] = {-1, 300, 7};
    const std::uint64_t fired = GnrtOccurrenceCount(occurrence);
    // 1904-01-02 00:00:01 as an OLE date: one day and a second after the host's origin.
    record.Complete(32807, reinterpret_cast<const std::uint8_t*>(delivered), sizeof delivered,
                    1462.0 + 1.0 + 1.0 / 86400.0);
    EXPECT_EQ(GnrtOccurrenceCount(occurrence), fired + 1);

    double time = 0.0;
    std::int32_t status = 0;
    ASSERT_EQ(record.ValuesToHost(values_, &time, &status), 0);
    EXPECT_EQ(status, 32807);
    EXPECT_NEAR(time, 86401.0, 1e-4);
    EXPECT_EQ(GnrtHandleSize(values_), 3 * 8 + 4);
    EXPECT_EQ(HostValues(), (std::vector<double>{-1.0, 300.0, 7.0}));
    EXPECT_EQ(record.TimeAndStatus(nullptr), 32807);
}

TEST_F(OperationRecordTest, ARefusedResizeLeavesTheValuesToCollectAgain) {
    OperationRecord record(VT_R8, 2, 5902);
    const double delivered[] = {1.5, -2.5};
    record.Complete(0, reinterpret_cast<const std::uint8_t*>(delivered), sizeof delivered, 1462.0);
    double time = -1.0;
    std::int32_t status = -1;
    GnrtRefuseResizeAt(1);
    EXPECT_EQ(record.ValuesToHost(values_, &time, &status), kValuesResizeRefused);
    EXPECT_EQ(GnrtHandleSize(values_), 0) << "the program's array was left as it was";
    EXPECT_EQ(status, 0);

    ASSERT_EQ(record.ValuesToHost(values_, &time, &status), 0);
    EXPECT_EQ(HostValues(), (std::vector<double>{1.5, -2.5}));
    EXPECT_EQ(time, 0.0);
}

TEST_F(OperationRecordTest, AShortOrLongDeliveryIsCopiedWithinTheBuffer) {
    OperationRecord record(VT_UI1, 2, 5903);
    const std::uint8_t first[] = {10, 20};
    record.Complete(0, first, sizeof first, 1462.0);
    const std::uint8_t longer[] = {1, 2, 3, 4, 5, 6, 7, 8};
    record.Complete(0, longer, sizeof longer, 1462.0);
    double time = 0.0;
    std::int32_t status = 0;
    ASSERT_EQ(record.ValuesToHost(values_, &time, &status), 0);
    EXPECT_EQ(HostValues(), (std::vector<double>{1.0, 2.0}));
    const std::uint8_t shorter[] = {9};
    record.Complete(0, shorter, sizeof shorter, 1462.0);
    record.Complete(0, nullptr, 0, 1462.0);  // a failed cycle delivers no data
    ASSERT_EQ(record.ValuesToHost(values_, &time, &status), 0);
    EXPECT_EQ(HostValues(), (std::vector<double>{9.0, 2.0}));
}

// The device server refills its buffer for every cycle, all elements of a cycle equal; the program, copying
// as fast as it can meanwhile, must never see two cycles' elements mixed.
TEST_F(OperationRecordTest, AnAdvisesElementsThatChangeTogetherAreNeverDeliveredMixed) {
    constexpr std::int32_t kCount = 64;
    OperationRecord record(VT_I4, kCount, 5904);
    std::atomic<bool> done{false};
    std::thread device([&] {
        const auto buffer = record.DeviceBuffer();
        for (std::int32_t cycle = 1; cycle <= 20000; ++cycle) {
            for (std::int32_t i = 0; i < kCount; ++i) std::memcpy(buffer.data() + 4 * i, &cycle, 4);
            record.Complete(0, buffer.data(), buffer.size(), 1462.0);
        }
        done = true;
    });
    std::int64_t copies = 0;
    while (!done || copies == 0) {
        double time = 0.0;
        std::int32_t status = 0;
        ASSERT_EQ(record.ValuesToHost(values_, &time, &status), 0);
        const auto values = HostValues();
        ASSERT_EQ(values.size(), static_cast<std::size_t>(kCount));
        for (const double v : values) ASSERT_EQ(v, values.front()) << "elements of two cycles mixed";
        ++copies;
    }
    device.join();
}

}  // namespace
}  // namespace qy::bridges
