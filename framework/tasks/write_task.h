#pragma once
// CWriteTask: one write of an item. The caller's data are copied (or converted through
// CIOPoint::ConvertToRaw) once, at creation, into the task's slot, which the worker then sends; a
// conversion failure becomes the write's status. Unbuffered (buffer count 0, no conversion, caller data at
// least the data size; never in the older revision): the slot is the caller's buffer, which must stay
// valid until the write completes.
// Built with NewObject by CDevice::CreateWriteTask in the caller's thread.
#include "framework/tasks/task.h"

namespace qy {

class CWriteTask;
class CWriteTask : public CTask {
public:
    CWriteTask(CIOPoint* item, const void* data, DWORD size, CCompletion* completion, DWORD userData);

    // The write pair: DoWrite, then CompleteIO when it returned 0; a failed conversion's status instead,
    // without a transfer.
    DWORD Execute(CCommMgr* manager) override;
    // Stores the quality (and the stop status once finished); completes.
    DWORD PutResult(DWORD status, DWORD quality, const void* data, DWORD length, const CTimeStamp* done) override;
    // The slot was taken at creation.
    DWORD NextSlot() override;
    // A write delivers no data.
    void CopySlotToUser(int index) override;
    void CopyToUser() override;

protected:
    ~CWriteTask() override = default;

private:
    void FillSlot(const void* data, DWORD size);

    DWORD conversionStatus_ = 0;  // written at creation, read by the worker after the queue handoff
};

}  // namespace qy
