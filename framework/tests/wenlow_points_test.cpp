// Wenlow's points on the current revision: result slots rounded up to the device's data alignment, and
// a counted advise lowering its device's active count once, however often it is stopped.
#include <gtest/gtest.h>

#include <array>

#include "framework/tasks/advise_task.h"
#include "framework/objects/device.h"
#include "framework/tasks/read_task.h"
#include "framework/tasks/slot_alignment.h"
#include "framework/objects/tag_tables.h"
#include "framework/tests/scripted_unit.h"

namespace qy::test {
namespace {

constexpr VARTYPE kVtUi1 = 17;

// A device without a manager whose transfers fill slots in words of `alignment` bytes.
class AlignedDevice : public CDevice {
public:
    AlignedDevice(const std::string& name, DWORD alignment) : CDevice(name, "", nullptr, 0), alignment_(alignment) {}
    DWORD GetDataAlignment() override { return alignment_; }

private:
    DWORD alignment_;
};

class WenlowPoints : public EngineTest {
protected:
    // An item of count one-byte elements on a device of that alignment.
    ScriptedItem* ItemOn(DWORD alignment, DWORD count) {
        const std::string name = "PLC" + std::to_string(++devices_);
        TheDeviceTagTable().Insert(name, NewObject<AlignedDevice>(name, alignment), 0);
        return NewObject<ScriptedItem>(name, "x", count, kVtUi1);
    }

    int devices_ = 0;
};

struct SlotCase {
    DWORD alignment;
    DWORD dataSize;
    DWORD slotSize;  // in Wenlow; elsewhere the slot keeps the data size
};

class AlignedSlots : public WenlowPoints, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(AlignedSlots, EveryOwnedSlotIsRoundedUpToTheDeviceAlignmentInWenlowOnly) {
    const SlotCase& c = GetParam();
    for (const bool wenlow : {true, false}) {
        SCOPED_TRACE(wenlow ? "Wenlow" : "current");
        RevisionHooks hooks(FrameworkRevision::Current, wenlow);
        ScopedServerHooks installed(hooks);
        ScriptedItem* item = ItemOn(c.alignment, c.dataSize);
        item->SetBufferCount(3);
        auto* advise = NewObject<CAdviseTask>(item, 1000, FALSE, nullptr, 0, nullptr, 0);
        const DWORD expected = wenlow ? c.slotSize : c.dataSize;
        ASSERT_EQ(advise->SlotCount(), 3);
        for (int slot = 0; slot < advise->SlotCount(); ++slot) {
            EXPECT_EQ(advise->Slot(slot).size, expected) << slot;
            EXPECT_EQ(advise->Slot(slot).storage.size(), expected) << slot;
        }
        EXPECT_EQ(advise->DataSize(), c.dataSize) << "the item's data size itself is unchanged";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, AlignedSlots,
                         ::testing::Values(SlotCase{2, 1, 2}, SlotCase{2, 2, 2}, SlotCase{2, 3, 4}, SlotCase{2, 4, 4},
                                           SlotCase{2, 5, 6}, SlotCase{4, 1, 4}, SlotCase{4, 2, 4}, SlotCase{4, 3, 4},
                                           SlotCase{4, 4, 4}, SlotCase{4, 5, 8}, SlotCase{0, 3, 3},
                                           SlotCase{1, 3, 3}));

TEST(SlotAlignment, ASizeThatWouldOverflowIsLeftAsItIs) {
    EXPECT_EQ(RoundUpToAlignment(0xFFFFFFFF, 4), 0xFFFFFFFFu);
    EXPECT_EQ(RoundUpToAlignment(0xFFFFFFFC, 4), 0xFFFFFFFCu);
    EXPECT_EQ(RoundUpToAlignment(0xFFFFFFF0 + 1, 8), 0xFFFFFFF8u);
}

// A task that transfers straight into the caller's buffer cannot have its slot enlarged past that buffer.
TEST_F(WenlowPoints, ASlotOnTheCallersBufferKeepsTheDataSize) {
    RevisionHooks hooks(FrameworkRevision::Current, true);
    ScopedServerHooks installed(hooks);
    ScriptedItem* item = ItemOn(4, 3);
    std::array<BYTE, 3> buffer{};
    auto* read = NewObject<CReadTask>(item, buffer.data(), 3, nullptr, 0);
    ASSERT_FALSE(read->IsBuffered());
    EXPECT_EQ(read->Slot(0).size, 3u);
    EXPECT_EQ(read->Slot(0).data, buffer.data());
}

struct StopCase {
    const char* name;
    bool wenlow;
    bool counted;
    DWORD activeBefore;
    DWORD activeAfter;  // after two stops
};

class CountedStop : public WenlowPoints, public ::testing::WithParamInterface<StopCase> {};

TEST_P(CountedStop, LowersTheDeviceCountOnceHoweverOftenItRuns) {
    const StopCase& c = GetParam();
    RevisionHooks hooks(FrameworkRevision::Current, c.wenlow);
    ScopedServerHooks installed(hooks);
    ScriptedItem* item = ItemOn(2, 2);
    auto* advise = NewObject<CAdviseTask>(item, 1000, FALSE, nullptr, 0, nullptr, 0);
    item->GetDevice()->SetActiveAdviseCount(c.activeBefore);
    advise->SetCounted(c.counted);

    EXPECT_EQ(advise->Stop(0x8000), 0u);
    EXPECT_EQ(advise->Stop(0x8000), 0u);

    EXPECT_TRUE(advise->IsFinished());
    EXPECT_EQ(advise->StopStatus(), 0x8000u);
    EXPECT_EQ(item->GetDevice()->GetActiveAdviseCount(), c.activeAfter);
    EXPECT_EQ(advise->IsCounted(), c.counted && !c.wenlow);
}

INSTANTIATE_TEST_SUITE_P(Advises, CountedStop,
                         ::testing::Values(StopCase{"CountedInWenlow", true, true, 3, 2},
                                           StopCase{"CountedWithNoneLeft", true, true, 0, 0},
                                           StopCase{"NotCountedInWenlow", true, false, 3, 3},
                                           StopCase{"CountedElsewhere", false, true, 3, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qy::test
