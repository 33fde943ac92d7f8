#pragma once
// The items of one group queued for one batch of device reads or writes, of a synchronous call or of an
// asynchronous transaction: queue them, start every task, wait for all of them, clear them. Owned by the
// group and used only under the group lock; the wait happens with that lock held (the completions never
// take it).
//
// Tasks are started in the order they were queued, so a handle named twice in one Write is written
// twice, in the caller's order.
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/win32/types.h"

namespace qy::opc {

class COPCItem;
class ItemTask;

class IssueList {
public:
    // One result per queued entry: the refusal to start, or the completion's result.
    struct Outcome {
        std::size_t entry;  // the caller's index, as queued
        HRESULT result;
    };

    void QueueRead(COPCItem& item, std::size_t entry);
    // value: already converted to the item's canonical type (COPCItem::PrepareWrite).
    void QueueWrite(COPCItem& item, ComVariant value, std::size_t entry);

    // Starts every queued task and empties the queue.
    void IssueQueuedTasks();
    // Waits without a limit for every started task, clears them and hands out every entry's outcome, in
    // the order queued. Should the device server's wait fail, the tasks are left uncleared (their
    // buffers stay alive) and their entries get that failure.
    std::vector<Outcome> WaitForIssuedTasks();

private:
    struct Queued {
        COPCItem* item;
        std::size_t entry;
        bool write;
        ComVariant value;
        std::shared_ptr<ItemTask> task;
        HRESULT result = S_OK;
    };
    std::vector<Queued> queued_;
    std::vector<Queued> issued_;
};

}  // namespace qy::opc
