#pragma once
// CReadTask: one read of an item. One owned slot when the item keeps buffers or converts on read (a
// conversion never reads and writes the caller's buffer at once), else unbuffered: the transfer lands in
// the caller's buffer directly (when that holds the item's data size); the older revision always keeps one
// owned slot (older_revision.h). Built with NewObject by
// CDevice::CreateReadTask in the caller's thread.
#include "framework/tasks/task.h"

namespace qy {

class CReadTask;
class CReadTask : public CTask {
public:
    CReadTask(CIOPoint* item, void* buffer, DWORD size, CCompletion* completion, DWORD userData);

    // The read pair: DoRead, then CompleteIO when it returned 0.
    DWORD Execute(CCommMgr* manager) override;
    // Stores quality, status (the stop status once finished) and data, and the done time; completes.
    DWORD PutResult(DWORD status, DWORD quality, const void* data, DWORD length, const CTimeStamp* done) override;

protected:
    ~CReadTask() override = default;
};

// The read pair that reads and advises execute: the item's DoRead and, when it returns 0, its CompleteIO.
DWORD ExecuteReadPair(CTask* task, CCommMgr* manager);

}  // namespace qy
