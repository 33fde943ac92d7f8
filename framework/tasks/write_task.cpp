/*
 * Prepares a write's data while the task is constructed and sends them later from Execute. The
 * constructor takes the slot and fills it by copying or converting, leaving any conversion error
 * in conversionStatus_, which Execute checks before it touches the item. PutResult then records
 * the quality and signals the completion.
 */
#include "framework/tasks/write_task.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "framework/completions/completion.h"
#include "framework/objects/io_point.h"
#include "framework/tasks/older_revision.h"
#include "framework/tasks/slot_alignment.h"

namespace qy {
namespace {

// The test groups as (count != 0 || converts) ? 1 : 0, so a converting item with buffer count 0
// still gets one slot to hold its raw bytes.
int WriteSlotCount(CIOPoint* item) {
    if (IsOlderRevision()) {
        return kOlderWriteSlots;
    }
    return item->GetBufferCount() != 0 || item->ConvertsOnWrite() ? 1 : 0;
}

}  // namespace

CWriteTask::CWriteTask(CIOPoint* item, const void* data, DWORD size, CCompletion* completion, DWORD userData)
    : CTask(item, const_cast<void*>(data), size, WriteSlotCount(item), completion, userData) {
    // The base version is named because this class's own NextSlot takes nothing; it must run
    // before FillSlot, which writes into the slot it takes.
    CTask::NextSlot();
    FillSlot(CallerBuffer(), CallerSize());
}

void CWriteTask::FillSlot(const void* data, DWORD size) {
    ResultSlot& slot = WriteSlot();
    if (Item()->ConvertsOnWrite()) {
        // The conversion reads the whole of the caller's data (CallerDataSize): a shorter caller buffer is
        // padded with zeros first, so it never reads past the caller's bytes.
        const DWORD callerData = CallerDataSize(*Item());
        std::vector<BYTE> padded;
        const void* source = data;
        DWORD sourceSize = size;
        if (size < callerData) {
            padded.assign(callerData, 0);
            if (size != 0) {
                std::memcpy(padded.data(), data, size);
            }
            source = padded.data();
            sourceSize = callerData;
        }
        conversionStatus_ = Item()->ConvertToRawBounded(slot.data, slot.size, source, sourceSize);
        if (conversionStatus_ != status::kSuccess) {
            std::lock_guard guard(*this);
            slot.status = conversionStatus_;
        }
    } else if (IsBuffered()) {
        // The smaller size wins: 10 caller bytes into a 4-byte slot copy 4, while 2 bytes leave
        // the slot's other 2 untouched.
        const DWORD length = std::min(size, slot.size);
        if (length != 0) {
            std::memcpy(slot.data, data, length);
        }
    }
}

DWORD CWriteTask::Execute(CCommMgr* manager) {
    // Data that failed to convert are never sent: the write reports the conversion's status.
    if (conversionStatus_ != status::kSuccess) {
        return conversionStatus_;
    }
    DWORD status = Item()->DoWrite(manager, this);
    if (status == status::kSuccess) {
        status = Item()->CompleteIO(manager, this);
    }
    return status;
}

DWORD CWriteTask::PutResult(DWORD, DWORD quality, const void*, DWORD, const CTimeStamp*) {
    {
        std::lock_guard guard(*this);
        WriteSlot().quality = quality;
    }
    // Goes before Complete so that the completion sees the stop status too.
    ApplyStopStatus();
    if (Completion() != nullptr) {
        Completion()->Complete(this);
    }
    return status::kSuccess;
}

DWORD CWriteTask::NextSlot() { return status::kSuccess; }

void CWriteTask::CopySlotToUser(int) {}

void CWriteTask::CopyToUser() {}

}  // namespace qy
