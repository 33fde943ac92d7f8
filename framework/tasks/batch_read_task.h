#pragma once
// CBatchReadTask: one transfer that serves several due tasks of one device. A unit's PrepareTask gathers
// the members (BatchMembers), builds a temporary item covering their range and returns a batch on it; the
// worker executes the batch like any task, and its completion hands every member its slice of the batch's
// data through the member's PutResult (a read stores and delivers it, an advise runs its cycle and queues
// itself again). The batch then destroys its temporary item and itself: it lives for one transfer.
//
// A batch has one owned slot, no completion and user data 0; it is never queued and never named to a
// caller. Units derive their own batch (their data packing) and override Complete, using DeliverTo and
// Dispose.
//
// Slicing: a member whose item starts at address a, in a batch whose item starts at b, gets the bytes from
// (a - b) x element size of the batch item's requested type, member data size long. A slice that does not
// lie wholly within the batch's slot (a member before the batch start or past its end) is never copied:
// the member gets kInternalError with quality 0 and no data.
//
// Threads: built, executed and completed in the device's worker; members may be stopped from any thread
// meanwhile (their own task lock makes that exclusive with their PutResult). The batch never holds the
// device's task-list lock while it calls members.
#include <list>
#include <optional>

#include "framework/tasks/batch_slice.h"
#include "framework/tasks/task.h"

namespace qy {

class CBatchReadTask;
class CBatchReadTask : public CTask {
public:
    // item: the temporary item, destroyed by the batch. buffer/size: an optional caller buffer.
    CBatchReadTask(CIOPoint* item, void* buffer, DWORD size);

    // The read pair on the temporary item.
    DWORD Execute(CCommMgr* manager) override;
    // Stores quality, status and done time in the batch slot (the transfer has filled its data already),
    // hands every member its slice, then disposes of the batch. Returns 0.
    DWORD PutResult(DWORD status, DWORD quality, const void* data, DWORD length, const CTimeStamp* done) override;
    // Hands every member its slice with the batch slot's started time, then disposes of the batch. Returns 0.
    DWORD Complete() override;

    // The worker's thread only, before execution.
    virtual void AddMember(CTask* task);
    // Nothing when task is not a member.
    virtual void RemoveMember(CTask* task);
    const std::list<CTask*>& Members() const noexcept { return members_; }

    // Where member's data lies in the batch slot: byte offset and length, or nothing when the slice is not
    // wholly within the slot. Base: the slicing rule above; a unit whose members lie otherwise (by address
    // units rather than elements) overrides this alone, and Complete and PutResult hand out its slices.
    using Slice = BatchSlice;
    virtual std::optional<Slice> SliceOf(CTask* member);

protected:
    ~CBatchReadTask() override = default;

    // Hands member one result with the batch slot's status, quality and done time (and started time when
    // copyStarted). data/length is the member's part; nullptr hands a failure: status kInternalError when
    // the batch itself succeeded, quality 0, no data.
    void DeliverTo(CTask* member, const void* data, DWORD length, bool copyStarted);
    // Every member its base slice.
    void DeliverSlices(bool copyStarted);
    // Destroys the temporary item and the batch. The last call a batch makes: `this` may be gone after it.
    void Dispose();

private:
    std::list<CTask*> members_;
};

}  // namespace qy
