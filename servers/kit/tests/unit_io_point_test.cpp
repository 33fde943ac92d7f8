// What every unit's I/O point settles alike: the retry-then-offline rule with a unit's limit, a stop's
// cancellation left out of the count, and the bounded copies between a transfer's bytes and the task's slot.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "framework/tests/scripted_unit.h"
#include "servers/kit/unit_io_point.h"

namespace qy::kit {
namespace {

// The outcomes of a device's transfers in a row ('f' a time-out, 's' cancelled by a stop, 'g' good), with the
// status each one reports under a limit.
TEST(FailureRule, FailuresKeepTheirStatusUpToTheLimitThenReportOffline) {
    struct Case {
        const char* name;
        DWORD limit;
        std::string outcomes;
        std::vector<DWORD> reported;
    } cases[] = {
        {"limit 2", 2, "fff", {32828, 32828, 32827}},
        {"a good transfer starts the count again", 2, "fffgf", {32828, 32828, 32827, 0, 32828}},
        {"limit 0: every failure offline", 0, "ff", {32827, 32827}},
        {"a stop is not a device failure", 2, "fsfsf", {32828, 32768, 32828, 32768, 32827}},
        {"offline stays until a good one", 1, "fffg", {32828, 32827, 32827, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailureCount count;
        std::vector<DWORD> reported;
        for (const char outcome : c.outcomes) {
            const DWORD result = outcome == 'g' ? 0u : outcome == 's' ? status::kTaskTerminated : 32828u;
            reported.push_back(CUnitIOPoint::SettleCount(result, count, c.limit));
        }
        EXPECT_EQ(reported, c.reported);
    }
}

class UnitIOPointSlots : public test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Device("PLC");
        completion_ = NewObject<test::InlineCompletion>();
    }
    // A read of a 4-byte item (2 x VT_UI2) into the fixture's buffer, its slot ready for a transfer.
    CTask* Read() {
        test::ScriptedItem* item = Item("PLC");
        CTask* task = NewObject<CReadTask>(item, buffer_.data(), 4, completion_, 0);
        EXPECT_EQ(task->NextSlot(), status::kSuccess);  // as the worker does before a transfer
        return task;
    }

    test::InlineCompletion* completion_ = nullptr;
    std::array<BYTE, 4> buffer_{};
};

TEST_F(UnitIOPointSlots, ReadDataFillTheSlotAndWhatTheyDoNotCoverIsZero) {
    CTask* task = Read();
    ResultSlot& slot = task->WriteSlot();
    std::fill_n(slot.data, slot.size, BYTE{0xEE});
    const std::array<BYTE, 2> reply{0x12, 0x34};
    CUnitIOPoint::Deliver(*task, reply);
    ASSERT_EQ(slot.size, 4u);
    EXPECT_EQ(std::vector<BYTE>(slot.data, slot.data + slot.size), (std::vector<BYTE>{0x12, 0x34, 0, 0}));
    EXPECT_EQ(slot.quality, kQualityGood);

    const std::array<BYTE, 6> longer{1, 2, 3, 4, 5, 6};
    CUnitIOPoint::Deliver(*task, longer);
    EXPECT_EQ(std::vector<BYTE>(slot.data, slot.data + slot.size), (std::vector<BYTE>{1, 2, 3, 4}));
}

TEST_F(UnitIOPointSlots, AFailureMarksTheSlotBadAndAStopToo) {
    for (const DWORD result : {DWORD{32828}, status::kTaskTerminated}) {
        CTask* task = Read();
        FailureCount count;
        EXPECT_EQ(CUnitIOPoint::Settle(*task, result, count, 3), result);
        EXPECT_EQ(task->WriteSlot().quality, kQualityBad);
        EXPECT_EQ(count.Failures(), result == status::kTaskTerminated ? 0u : 1u);
    }
}

TEST_F(UnitIOPointSlots, AWriteTakesNoMoreThanTheSlotHolds) {
    CTask* task = Read();
    ResultSlot& slot = task->WriteSlot();
    const std::array<BYTE, 4> value{9, 8, 7, 6};
    std::copy(value.begin(), value.end(), slot.data);
    std::array<BYTE, 6> wire{};
    wire.fill(0xAA);
    CUnitIOPoint::TakeWriteData(*task, wire);
    EXPECT_EQ(wire, (std::array<BYTE, 6>{9, 8, 7, 6, 0xAA, 0xAA}));
}

}  // namespace
}  // namespace qy::kit
