// Result slots, slot counts, bounded copies and the Stop/Clear rules of tasks that are built but not queued.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/objects/tag_tables.h"
#include "framework/tests/scripted_unit.h"
#include "platform/com/oleauto.h"

namespace qy::test {
namespace {

using namespace status;

// These tests play the worker's part by hand: NextSlot takes a slot, PutData fills it,
// CopySlotToUser hands it to the caller, and ConsumeSlot or Release marks the delivery. Nothing is
// queued, so each step can be checked on its own.
class TaskSlots : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Device("PLC");
        completion_ = NewObject<InlineCompletion>();
    }

    // Constructs the task directly instead of going through StartRead or StartAdvise, so no worker
    // gets it and its state changes only when the test calls a method.
    template <class T, class... Args>
    T* Build(Args&&... args) {
        return NewObject<T>(std::forward<Args>(args)...);
    }

    InlineCompletion* completion_ = nullptr;
};

// A value of 0 in slots means that the task allocates none and uses the caller's buffer as slot 0,
// so Slot(0) is still valid then.
struct SlotCountCase {
    const char* name;
    char kind;  // 'r' read, 'w' write, 'a' advise
    DWORD bufferCount;
    bool converts;
    DWORD callerSize;  // the item holds 4 bytes (2 x VT_UI2)
    int slots;
};

class SlotCounts : public TaskSlots, public ::testing::WithParamInterface<SlotCountCase> {};

TEST_P(SlotCounts, FollowBufferCountConversionAndCallerSize) {
    const SlotCountCase& c = GetParam();
    ScriptedItem* item = Item("PLC");
    item->SetBufferCount(c.bufferCount);
    if (c.converts) {
        item->ConvertTo(VT_UI2);
    }
    // Eight bytes, because the converting cases pass 8 as the caller's size.
    std::array<BYTE, 8> buffer{};
    CTask* task = nullptr;
    switch (c.kind) {
        case 'r': task = Build<CReadTask>(item, buffer.data(), c.callerSize, completion_, 0); break;
        case 'w': task = Build<CWriteTask>(item, buffer.data(), c.callerSize, completion_, 0); break;
        default: task = Build<CAdviseTask>(item, 100, TRUE, buffer.data(), c.callerSize, completion_, 0); break;
    }
    EXPECT_EQ(task->SlotCount(), c.slots);
    // An unbuffered task transfers straight into the caller's buffer; a buffered one never does.
    EXPECT_EQ(task->Slot(0).data == buffer.data(), c.slots == 0);
    // The slot has the item's size even where the caller's is smaller or larger: with a caller
    // size of 3, slot 0 still holds all 4 bytes.
    EXPECT_EQ(task->Slot(0).size, item->DataSize());
}

// A read or write gets one slot of its own as soon as one reason applies: a buffer count, a
// conversion or, for the read, a caller size below the data size. A count of 3 still gives one
// slot. An advise uses the count itself, but no fewer than two, because it compares each result
// with the previous one.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SlotCounts,
    ::testing::Values(SlotCountCase{"read_unbuffered", 'r', 0, false, 4, 0},
                      SlotCountCase{"read_caller_below_data_size", 'r', 0, false, 3, 1},
                      SlotCountCase{"read_buffer_count", 'r', 3, false, 4, 1},
                      SlotCountCase{"read_converting_gets_own_slot", 'r', 0, true, 8, 1},
                      SlotCountCase{"write_unbuffered", 'w', 0, false, 4, 0},
                      SlotCountCase{"write_converting", 'w', 0, true, 8, 1},
                      SlotCountCase{"write_buffer_count", 'w', 2, false, 4, 1},
                      SlotCountCase{"advise_at_least_two", 'a', 0, false, 4, 2},
                      SlotCountCase{"advise_buffer_count", 'a', 5, false, 4, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskSlots, AdviseRingFreesASlotOnlyWhenDeliveredAndCompared) {
    ScriptedItem* item = Item("PLC");
    item->SetBufferCount(3);
    std::array<BYTE, 4> buffer{};
    auto* advise = Build<CAdviseTask>(item, 0, FALSE, buffer.data(), 4, completion_, 0);

    // Each slot starts with two references, one for its delivery and one for its role as the
    // previous value in the next comparison. It can be reused once both are gone.
    for (int slot = 0; slot < 3; ++slot) {
        ASSERT_EQ(advise->NextSlot(), 0u);
        EXPECT_EQ(advise->GetWriteIndex(), slot);
        EXPECT_EQ(advise->WriteSlot().status, kTaskPending);
        EXPECT_EQ(advise->WriteSlot().references, 2);
    }
    // The refused call must leave the write index at 2, which is why the previous index is still
    // 1. An index that had moved on would make the next comparison use the wrong slot.
    EXPECT_EQ(advise->NextSlot(), kTaskBufferOverflow);
    EXPECT_EQ(advise->GetPreviousIndex(), 1);

    advise->ConsumeSlot();  // slot 0 delivered, still the previous value of slot 1
    EXPECT_EQ(advise->GetReadIndex(), 1);
    EXPECT_EQ(advise->NextSlot(), kTaskBufferOverflow);

    ASSERT_EQ(advise->UndoSlot(), 0u);  // slot 2 back: write index 1, previous slot 0
    advise->ReleasePreviousSlot();      // slot 0 has no reference left
    // Slot 2 is free because it was undone, and slot 0 because it was both delivered and released.
    // The ring therefore gives out 2, wraps to 0, and stops at slot 1, which still has both
    // references.
    ASSERT_EQ(advise->NextSlot(), 0u);
    EXPECT_EQ(advise->GetWriteIndex(), 2);
    ASSERT_EQ(advise->NextSlot(), 0u);
    EXPECT_EQ(advise->GetWriteIndex(), 0);
    EXPECT_EQ(advise->NextSlot(), kTaskBufferOverflow);
}

// A read has nothing to compare with, so unlike in the advise ring the delivery alone frees its
// single slot.
TEST_F(TaskSlots, ReadSlotIsFreeAgainAfterDelivery) {
    ScriptedItem* item = Item("PLC");
    item->SetBufferCount(1);
    std::array<BYTE, 4> buffer{};
    auto* read = Build<CReadTask>(item, buffer.data(), 4, completion_, 0);
    ASSERT_EQ(read->NextSlot(), 0u);
    EXPECT_EQ(read->NextSlot(), kTaskBufferOverflow);
    read->ConsumeSlot();
    EXPECT_EQ(read->NextSlot(), 0u);
}

// A transfer that writes before its task took a slot must not land in another slot: a debug build stops at
// the assertion, any build refuses with 32800.
TEST_F(TaskSlots, ASlotTheTaskHasNotTakenIsRefusedLoudly) {
    // The threadsafe style runs the test binary again for the child process instead of relying on
    // a bare fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScriptedItem* item = Item("PLC");
    std::array<BYTE, 4> buffer{};
    auto* read = Build<CReadTask>(item, buffer.data(), 4, completion_, 0);  // unbuffered: slot 0 is the buffer
    const std::array<BYTE, 2> data{1, 2};
    // With NDEBUG this macro simply runs the statement, so the inner EXPECT_EQ checks the returned
    // status. In a debug build the child must die with the given message instead.
    EXPECT_DEBUG_DEATH(EXPECT_EQ(read->PutData(data.data(), 2), kGeneralFailure), "no result slot");
#ifdef NDEBUG
    // PutData can report the refusal as a status, but WriteSlot and Slot return a reference and
    // have no value for failure, so they throw. Index 1 is out of range because an unbuffered task
    // has slot 0 alone.
    EXPECT_THROW(read->WriteSlot(), StatusError);
    EXPECT_THROW(read->Slot(1), StatusError);
#else
    EXPECT_DEATH(read->WriteSlot(), "no result slot");
    EXPECT_DEATH(read->Slot(1), "no result slot");
#endif
    // This matters most with NDEBUG, where the refused PutData ran in this process. In a debug
    // build it ran in the child, whose memory is separate.
    EXPECT_EQ(buffer, (std::array<BYTE, 4>{}));
    ASSERT_EQ(read->NextSlot(), 0u);
    EXPECT_EQ(read->PutData(data.data(), 2), 0u);
    EXPECT_EQ(buffer, (std::array<BYTE, 4>{1, 2, 0, 0}));
}

TEST_F(TaskSlots, CopiesAreBoundedByBothSizes) {
    ScriptedItem* item = Item("PLC");  // 4 bytes of data
    std::array<BYTE, 8> buffer;
    // The 0xEE filler makes a write beyond the caller's 3 bytes visible; zeros could hide one.
    buffer.fill(0xEE);
    // A caller size of 3 is below the 4 bytes of data, so the read gets its own slot. The two
    // limits then apply one after the other: PutData cuts 6 bytes to the slot's 4, and
    // CopySlotToUser cuts those to 3.
    auto* read = Build<CReadTask>(item, buffer.data(), 3, completion_, 0);
    ASSERT_EQ(read->NextSlot(), 0u);

    const std::array<BYTE, 6> transfer{1, 2, 3, 4, 5, 6};
    read->PutData(transfer.data(), static_cast<DWORD>(transfer.size()));  // longer than the slot
    EXPECT_EQ(std::vector<BYTE>(read->WriteSlot().data, read->WriteSlot().data + 4), (std::vector<BYTE>{1, 2, 3, 4}));
    read->WriteSlot().quality = 3;
    read->CopySlotToUser(read->GetReadIndex());
    EXPECT_EQ(buffer, (std::array<BYTE, 8>{1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST_F(TaskSlots, ConversionNeverWritesPastTheCallerNorInPlace) {
    ScriptedItem* item = Item("PLC");  // 2 elements, caller sees VT_UI2: 4 bytes
    item->ConvertTo(VT_UI2);
    std::array<BYTE, 8> small;
    small.fill(0xEE);
    // The converted value needs 4 bytes and the caller has 3, so the conversion has to go to an
    // intermediate buffer whose first 3 bytes are then copied.
    auto* read = Build<CReadTask>(item, small.data(), 3, completion_, 0);
    ASSERT_EQ(read->NextSlot(), 0u);
    const std::array<BYTE, 2> raw{0x10, 0x20};
    read->PutData(raw.data(), 2);
    read->CopySlotToUser(read->GetReadIndex());
    // The scripted conversion adds one to each raw byte and widens it to 16 bits: 0x10 becomes 11
    // 00 and 0x20 becomes 21 00, whose last byte is cut off.
    EXPECT_EQ(small, (std::array<BYTE, 8>{0x11, 0x00, 0x21, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_NE(item->LastConversion().second, static_cast<void*>(small.data()));

    std::array<BYTE, 4> exact{};
    // With room for all 4 bytes the conversion writes straight to the caller, but its source must
    // stay in the task's slot. Widening in place would write 11 00 over 10 20 and lose the second
    // element before it was read.
    auto* direct = Build<CReadTask>(item, exact.data(), 4, completion_, 0);
    ASSERT_EQ(direct->NextSlot(), 0u);
    direct->PutData(raw.data(), 2);
    direct->CopySlotToUser(direct->GetReadIndex());
    EXPECT_EQ(exact, (std::array<BYTE, 4>{0x11, 0x00, 0x21, 0x00}));
    EXPECT_EQ(item->LastConversion().second, static_cast<void*>(exact.data()));
    EXPECT_NE(item->LastConversion().first, static_cast<const void*>(exact.data()));
}

TEST_F(TaskSlots, ConversionFailureBecomesTheSlotStatus) {
    ScriptedItem* item = Item("PLC");
    item->ConvertTo(VT_UI2);
    std::array<BYTE, 4> buffer{};
    auto* read = Build<CReadTask>(item, buffer.data(), 4, completion_, 0);
    ASSERT_EQ(read->NextSlot(), 0u);
    // The first element converts as before; the scripted conversion rejects 0xFF, so one bad
    // element is enough to fail the whole result.
    const std::array<BYTE, 2> raw{0x10, 0xFF};
    read->PutData(raw.data(), 2);
    // Marks the transfer as successful, so that the status found afterwards can only come from the
    // conversion in CopySlotToUser.
    read->WriteSlot().status = 0;
    read->CopySlotToUser(read->GetReadIndex());
    EXPECT_EQ(read->WriteSlot().status, kConversionFailed);
}

// The constructor already takes slot 0 and fills it, converting where needed. NextSlot must then
// return that same slot, not advance or report an overflow, or the worker would send something
// other than the caller's data.
TEST_F(TaskSlots, WriteTakesTheCallersDataOnceAtCreation) {
    ScriptedItem* plain = Item("PLC");
    plain->SetBufferCount(1);
    std::array<BYTE, 2> shortData{7, 8};
    auto* copy = Build<CWriteTask>(plain, shortData.data(), 2, completion_, 0);
    shortData.fill(0);  // the caller may reuse its buffer at once
    EXPECT_EQ(std::vector<BYTE>(copy->WriteSlot().data, copy->WriteSlot().data + 4), (std::vector<BYTE>{7, 8, 0, 0}));
    EXPECT_EQ(copy->NextSlot(), 0u);  // the slot taken at creation is the one the worker sends
    EXPECT_EQ(copy->GetWriteIndex(), 0);

    ScriptedItem* converting = Item("PLC");
    converting->ConvertTo(VT_UI2);
    const std::array<BYTE, 2> oneElement{0x31, 0x00};  // shorter than the data size: padded, never over-read
    auto* converted = Build<CWriteTask>(converting, oneElement.data(), 2, completion_, 0);
    // Writing reverses the read conversion: 0x0031 less one is 0x30, and the padded second element
    // 0 less one is 0xFFFF, of which the low byte 0xFF remains.
    EXPECT_EQ(converted->WriteSlot().data[0], 0x30);
    EXPECT_EQ(converted->WriteSlot().data[1], 0xFF);  // the zero padding, narrowed
}

// An item whose device holds another type than the caller's but that brings no conversion of its own: the
// base cannot produce the device's form, so the write fails before the unit's transfer runs (nothing is
// sent, never a zeroed slot) and a read delivers a status instead of bytes nobody converted.
class UnconvertingItem : public ScriptedItem {
public:
    using ScriptedItem::ScriptedItem;
    // Makes the native type differ from the VT_I2 the item was built with, which is what turns
    // ConvertsOnWrite on.
    void Differ() { nativeType_ = VT_BOOL; }
    // Both overrides skip ScriptedItem's conversions and call the base class directly, so the
    // tasks meet its refusal.
    DWORD ConvertToRaw(void* raw, const void* callerData) override { return CIOPoint::ConvertToRaw(raw, callerData); }
    DWORD ConvertFromRaw(const void* raw, void* caller) override { return CIOPoint::ConvertFromRaw(raw, caller); }
};

TEST_F(TaskSlots, AMissingConversionIsAStatusNeverAZeroedSlot) {
    auto* item = Build<UnconvertingItem>("PLC", "bit", 1, VT_I2);
    item->Differ();
    ASSERT_TRUE(item->ConvertsOnWrite());
    const std::array<BYTE, 2> one{0x01, 0x00};
    auto* write = Build<CWriteTask>(item, one.data(), 2, completion_, 0);
    EXPECT_EQ(write->WriteSlot().status, kConversionNotSupported);
    // The conversion was tried at creation and its status kept in the slot. Execute returns that
    // status before it reaches the transfer, so it needs no manager here.
    EXPECT_EQ(write->Execute(nullptr), kConversionNotSupported);
    EXPECT_EQ(item->Transfers(), 0) << "the unit was asked to send a value it never received";

    std::array<BYTE, 2> buffer{0xAA, 0xAA};
    auto* read = Build<CReadTask>(item, buffer.data(), 2, completion_, 0);
    ASSERT_EQ(read->NextSlot(), 0u);
    const std::array<BYTE, 2> raw{0xFF, 0xFF};
    read->PutData(raw.data(), 2);
    read->WriteSlot().status = 0;
    read->CopySlotToUser(read->GetReadIndex());
    EXPECT_EQ(read->WriteSlot().status, kConversionNotSupported);
}

TEST_F(TaskSlots, ClearStopAndWaitRulesOfAnUnqueuedRead) {
    ScriptedItem* item = Item("PLC");
    std::array<BYTE, 4> buffer{};
    auto* read = Build<CReadTask>(item, buffer.data(), 4, completion_, 0);
    // The id is kept because the checks after ClearTask have to work with the number alone, not
    // with the task object.
    const DWORD id = read->TaskId();

    // A task counts one pending result from its creation, even though it was not queued. Until
    // that is released it cannot be cleared, and a wait of 0 ms times out.
    EXPECT_EQ(ClearTask(id), kTaskStillPending);
    EXPECT_EQ(WaitTask(id, 0), kTimeout);
    EXPECT_EQ(read->DeleteIfDone(), kTaskStillPending);

    read->Release();  // its one result delivered
    EXPECT_TRUE(read->IsFinished());
    EXPECT_EQ(read->Stop(kTaskTerminated), 0u);
    EXPECT_EQ(read->StopStatus(), 0u) << "Stop of a finished task without pending passes changes nothing";
    EXPECT_EQ(WaitTask(id, 0), 0u);
    EXPECT_EQ(ClearTask(id), 0u);
    // Clearing an unknown handle succeeds, so clearing twice is harmless to a caller, while
    // WaitTask and StopTask report the same handle as invalid.
    EXPECT_EQ(ClearTask(id), 0u) << "a handle that names nothing";
    EXPECT_EQ(WaitTask(id, 0), kInvalidTask);
    EXPECT_EQ(StopTask(id), kInvalidTask);
}

// A handle that exists but names another kind of object is refused with the code of the kind the
// function expected. For ClearTask this differs from an unknown handle, which gives 0.
TEST_F(TaskSlots, HandlesOfTheWrongKind) {
    ScriptedItem* item = Item("PLC");
    const DWORD completion = completion_->Handle();
    EXPECT_EQ(ClearTask(item->Handle()), kInvalidTask);
    EXPECT_EQ(StopTask(item->Handle()), kInvalidTask);
    EXPECT_EQ(WaitTask(completion, 0), kInvalidTask);
    EXPECT_EQ(ReleaseCompletionHandle(item->Handle()), kInvalidCompletion);
    EXPECT_EQ(DestroyIOPointHandle(completion), kInvalidItem);
    EXPECT_EQ(DestroyIOPointHandle(item->GetDevice()->Handle()), kInvalidItem);
    DWORD task = 0;
    std::array<BYTE, 4> buffer{};
    EXPECT_EQ(StartRead(item->GetDevice()->Handle(), buffer.data(), 4, completion, 0, &task), kInvalidItem);
    EXPECT_EQ(StartRead(item->Handle(), buffer.data(), 4, item->Handle(), 0, &task), kInvalidCompletion);
    // A refused start must leave the caller's task variable as it was.
    EXPECT_EQ(task, 0u);
}

// Uses the constructor for configured points, with a rate of 500, an on-change value of -1 and
// access 2.
class ConfiguredItem : public CIOPoint {
public:
    explicit ConfiguredItem(const std::string& device)
        : CIOPoint(ConfiguredFields{device, "40001", VT_UI2, 1, 500.0, -1, 2}) {}
};

TEST_F(TaskSlots, ItemsAndCompletionsStayWhileATaskCountsOnThem) {
    ScriptedItem* item = Item("PLC");
    std::array<BYTE, 4> buffer{};
    auto* read = Build<CReadTask>(item, buffer.data(), 4, completion_, 0);
    EXPECT_EQ(item->PendingCount(), 1u);
    EXPECT_EQ(completion_->PendingCount(), 1u);
    EXPECT_EQ(DestroyIOPointHandle(item->Handle()), kItemInUse);
    EXPECT_EQ(ReleaseCompletionHandle(completion_->Handle()), kCompletionInUse);

    read->Release();
    read->Release();  // a second release cannot take the counts below what the task held
    EXPECT_EQ(item->PendingCount(), 0u);
    // The pending counts decide, not the task's existence: the finished read has not been cleared,
    // yet its completion and item may go. Neither pointer may be used after its handle is
    // released.
    EXPECT_EQ(ReleaseCompletionHandle(completion_->Handle()), 0u);
    EXPECT_EQ(DestroyIOPointHandle(item->Handle()), 0u);

    auto* configured = NewObject<ConfiguredItem>("PLC");
    // No task is pending on this point, so the refusal comes from its being configured rather than
    // from use.
    EXPECT_EQ(DestroyIOPointHandle(configured->Handle()), kTagNotDestroyable);
    EXPECT_EQ(configured->GetOnChange(), -1);
    EXPECT_FALSE(configured->IsMadeByCreateIOPoint());
}

TEST_F(TaskSlots, CreatedPointsFollowTheirDevice) {
    Device("Other")->SetAttribute1(77);
    ScriptedItem* item = Item("Other");
    EXPECT_EQ(item->GetAttribute1(), 77u);
    EXPECT_EQ(item->GetRate(), 0.0);
    EXPECT_EQ(item->GetOnChange(), 1);
    EXPECT_EQ(item->GetAccess(), 0);
    EXPECT_TRUE(item->IsMadeByCreateIOPoint());

    struct Case {
        const char* device;
        DWORD count;
        VARTYPE type;
        DWORD status;
    };
    // An entry without a device but with a status stands for a device that failed to load.
    // Building a point on it must report that status, not kTagNotFound.
    TheDeviceTagTable().Insert("Broken", nullptr, kNetworkConnectionFailed);
    // In the last case 0x80000000 elements of 8 bytes make 0x400000000, which wraps to 0 in 32
    // bits. A size check done after such a multiplication would accept it.
    for (const Case& c : {Case{"Missing", 1, VT_UI2, kTagNotFound}, Case{"Broken", 1, VT_UI2, kNetworkConnectionFailed},
                          Case{"PLC", 0x80000000u, VT_R8, kItemTooLarge}}) {
        try {
            // The constructor has to throw, so reaching the next line is itself the failure.
            NewObject<ScriptedItem>(c.device, "x", c.count, c.type);
            ADD_FAILURE() << c.device << " built";
        } catch (const StatusError& error) {
            EXPECT_EQ(error.status(), c.status) << c.device;
        }
    }
}

}  // namespace
}  // namespace qy::test
