#pragma once
// CGefs90eBatchReadTask: one address-list read that serves several due advises of one device. The list
// point returns the members' data back to back in the order they joined, so each member's slice starts
// where the one before it ends, whatever its address. The batch is due at once and lives for one read;
// destroying its list point deletes the list on the controller.
//
// Threads: built, executed and completed in the worker.
#include <optional>
#include <unordered_map>

#include "framework/tasks/batch_read_task.h"

namespace qy::durnholt {

class CGefs90eBatchReadTask : public CBatchReadTask {
public:
    // item: the list point; size: the bytes of every member together.
    CGefs90eBatchReadTask(CIOPoint* item, DWORD size);

    std::int64_t GetTimeToDue() override { return 0; }
    void AddMember(CTask* task) override;
    // The member's bytes at their place in the list's reply; nothing when they do not lie wholly within
    // the batch slot.
    std::optional<Slice> SliceOf(CTask* member) override;

protected:
    ~CGefs90eBatchReadTask() override = default;

private:
    std::unordered_map<CTask*, Slice> slices_;
    DWORD next_ = 0;
};

}  // namespace qy::durnholt
