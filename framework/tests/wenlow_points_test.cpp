// Wenlow's points on the current revision: result slots rounded up to the device's data alignment, caller
// buffers of the caller's own size on either side of a transfer and a conversion, and a counted advise
// lowering its device's active count once, however often it is stopped.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

#include "framework/tasks/advise_task.h"
#include "framework/objects/device.h"
#include "framework/tasks/read_task.h"
#include "framework/base/status_codes.h"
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

// A task that transfers straight into the caller's buffer does so only when that buffer holds the whole
// rounded slot, which a Wenlow transfer may fill to its end; a buffer of the unrounded size gets a slot of
// the task's own.
TEST_F(WenlowPoints, OnlyACallersBufferHoldingTheRoundedSlotIsTheSlot) {
    RevisionHooks hooks(FrameworkRevision::Current, true);
    ScopedServerHooks installed(hooks);
    const struct {
        DWORD callerSize;
        bool onCallersBuffer;
    } cases[] = {{3, false}, {4, true}, {6, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.callerSize);
        ScriptedItem* item = ItemOn(4, 3);
        std::vector<BYTE> buffer(c.callerSize);
        auto* read = NewObject<CReadTask>(item, buffer.data(), c.callerSize, nullptr, 0);
        EXPECT_EQ(read->IsBuffered() == FALSE, c.onCallersBuffer);
        EXPECT_EQ(read->Slot(0).size, 4u);
        EXPECT_EQ(read->Slot(0).data == buffer.data(), c.onCallersBuffer);
    }
}

// A Wenlow item: the PLC data type in the requested VARTYPE, the caller's in the native one. Its transfers
// fill the whole slot, rounded size included, as the device's words come; its conversions know nothing of
// the buffers' sizes, so any buffer too small for its side is overrun (AddressSanitizer reports it).
class PlcItem : public CIOPoint {
public:
    PlcItem(const std::string& device, DWORD count, VARTYPE callerType, VARTYPE plcType)
        : CIOPoint(device, "plc", count, callerType) {
        requestedType_ = plcType;
    }

    std::vector<BYTE> words;  // what a read transfer puts into the slot, to its end

    DWORD DoRead(CCommMgr*, CTask* task) override {
        std::lock_guard guard(*task);
        ResultSlot& slot = task->WriteSlot();
        for (DWORD i = 0; i < slot.size; ++i) {
            slot.data[i] = i < words.size() ? words[i] : 0xEE;
        }
        slot.quality = 3;
        return status::kSuccess;
    }
    DWORD DoWrite(CCommMgr*, CTask* task) override {
        std::lock_guard guard(*task);
        const ResultSlot& slot = task->WriteSlot();
        std::lock_guard lock(mutex_);
        sent_.assign(slot.data, slot.data + slot.size);
        return status::kSuccess;
    }
    std::vector<BYTE> Sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // Floats in the slot, doubles for the caller.
    DWORD ConvertFromRaw(const void* raw, void* callerBuffer) override {
        for (DWORD i = 0; i < GetElementCount(); ++i) {
            float value = 0;
            std::memcpy(&value, static_cast<const BYTE*>(raw) + i * sizeof value, sizeof value);
            const double wide = value;
            std::memcpy(static_cast<BYTE*>(callerBuffer) + i * sizeof wide, &wide, sizeof wide);
        }
        return status::kSuccess;
    }
    DWORD ConvertToRaw(void* raw, const void* callerData) override {
        for (DWORD i = 0; i < GetElementCount(); ++i) {
            double wide = 0;
            std::memcpy(&wide, static_cast<const BYTE*>(callerData) + i * sizeof wide, sizeof wide);
            const auto value = static_cast<float>(wide);
            std::memcpy(static_cast<BYTE*>(raw) + i * sizeof value, &value, sizeof value);
        }
        return status::kSuccess;
    }

private:
    std::mutex mutex_;
    std::vector<BYTE> sent_;
};

template <class T>
std::vector<BYTE> BytesOf(std::initializer_list<T> values) {
    std::vector<BYTE> bytes;
    for (T value : values) {
        const auto* first = reinterpret_cast<const BYTE*>(&value);
        bytes.insert(bytes.end(), first, first + sizeof value);
    }
    return bytes;
}

// Reads through a Wenlow worker into caller buffers of exactly the size the caller gives (each its own heap
// block): the unrounded data size, the PLC data's size for values the caller takes wider, and between.
class WenlowTransfers : public EngineTest {
protected:
    RevisionHooks hooks_{FrameworkRevision::Current, true};
    ScopedServerHooks installed_{hooks_};

    PlcItem* PlcOn(DWORD alignment, DWORD count, VARTYPE callerType, VARTYPE plcType) {
        const std::string name = "PLC" + std::to_string(++devices_);
        TheDeviceTagTable().Insert(name, NewObject<WordDevice>(name, Manager("COM1"), alignment), 0);
        return NewObject<PlcItem>(name, count, callerType, plcType);
    }

    class WordDevice : public CDevice {
    public:
        WordDevice(const std::string& name, CCommMgr* manager, DWORD alignment)
            : CDevice(name, "", manager, 0), alignment_(alignment) {}
        DWORD GetDataAlignment() override { return alignment_; }

    private:
        DWORD alignment_;
    };

    int devices_ = 0;
};

TEST_F(WenlowTransfers, AReadFillsNoMoreOfTheCallersBufferThanItHas) {
    const std::vector<BYTE> floats = BytesOf<float>({1.5f, -2.0f, 8.25f});
    const std::vector<BYTE> doubles = BytesOf<double>({1.5, -2.0, 8.25});
    const struct {
        const char* what;
        VARTYPE callerType;
        VARTYPE plcType;
        DWORD count;
        std::vector<BYTE> words;
        DWORD callerSize;
        DWORD bufferCount;
        std::vector<BYTE> told;
    } cases[] = {
        {"bytes, unrounded buffer, unbuffered", VT_UI1, VT_UI1, 3, {0x11, 0x22, 0x33, 0x44}, 3, 0, {0x11, 0x22, 0x33}},
        {"bytes, unrounded buffer, one slot", VT_UI1, VT_UI1, 3, {0x11, 0x22, 0x33, 0x44}, 3, 1, {0x11, 0x22, 0x33}},
        {"floats as VT_R8, whole buffer", VT_R8, VT_R4, 3, floats, 24, 1, doubles},
        {"floats as VT_R8, whole buffer, unbuffered", VT_R8, VT_R4, 3, floats, 24, 0, doubles},
        {"floats as VT_R8, buffer of the PLC data", VT_R8, VT_R4, 3, floats, 12, 1,
         std::vector<BYTE>(doubles.begin(), doubles.begin() + 12)},
        {"floats as VT_R8, buffer of the PLC data, unbuffered", VT_R8, VT_R4, 3, floats, 12, 0,
         std::vector<BYTE>(doubles.begin(), doubles.begin() + 12)},
        {"floats as VT_R8, buffer between", VT_R8, VT_R4, 3, floats, 16, 0,
         std::vector<BYTE>(doubles.begin(), doubles.begin() + 16)},
    };
    const DWORD completion = AsyncCompletion();
    DWORD userData = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlcItem* item = PlcOn(4, c.count, c.callerType, c.plcType);
        item->words = c.words;
        item->SetBufferCount(c.bufferCount);
        auto buffer = std::make_unique<BYTE[]>(c.callerSize);
        DWORD read = 0;
        ASSERT_EQ(StartRead(item->Handle(), buffer.get(), c.callerSize, completion, ++userData, &read), 0u);
        ASSERT_TRUE(WaitDone(read));
        const std::vector<Result> told = Log().ResultsFor(userData);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].status, 0u);
        EXPECT_EQ(told[0].buffer, c.told);
        EXPECT_EQ(ClearTask(read), 0u);
    }
}

TEST_F(WenlowTransfers, AWriteOfFewerValuesThanTheItemSendsTheRestAsZero) {
    PlcItem* item = PlcOn(8, 3, VT_R8, VT_R4);
    const std::vector<BYTE> given = BytesOf<double>({2.5, -4.0});
    auto buffer = std::make_unique<BYTE[]>(given.size());
    std::copy(given.begin(), given.end(), buffer.get());
    DWORD write = 0;
    ASSERT_EQ(StartWrite(item->Handle(), buffer.get(), static_cast<DWORD>(given.size()), AsyncCompletion(), 1, &write),
              0u);
    ASSERT_TRUE(WaitDone(write));
    ASSERT_EQ(Log().ResultsFor(1).size(), 1u);
    EXPECT_EQ(Log().ResultsFor(1)[0].status, 0u);
    std::vector<BYTE> expected = BytesOf<float>({2.5f, -4.0f, 0.0f});
    expected.resize(16, 0);  // the slot rounded up to the device's 8-byte words
    EXPECT_EQ(item->Sent(), expected);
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
