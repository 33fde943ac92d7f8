/*
 * Runs a group's device reads and writes as one batch. Entries move from queued_ to issued_ when
 * their tasks are started, and leave issued_ as outcomes after the wait, so the calls must come in
 * that order: queue, issue, wait. Each entry carries the caller's index along, which lets outcomes
 * be matched to handles although some handles were never queued.
 */
#include "opc/io/issue_list.h"

#include "opc/binding/device_server_binding.h"
#include "opc/io/item_task.h"
#include "opc/groups/opc_item.h"
#include "opc/binding/status_mapping.h"

namespace qy::opc {

namespace {
constexpr DWORD kInfinite = 0xFFFFFFFFu;
}

void IssueList::QueueRead(COPCItem& item, std::size_t entry) {
    queued_.push_back(Queued{&item, entry, false, ComVariant(), nullptr});
}

void IssueList::QueueWrite(COPCItem& item, ComVariant value, std::size_t entry) {
    queued_.push_back(Queued{&item, entry, true, std::move(value), nullptr});
}

void IssueList::IssueQueuedTasks() {
    for (Queued& queued : queued_) {
        queued.result =
            queued.write ? queued.item->IssueWrite(queued.value, queued.task) : queued.item->IssueRead(queued.task);
        issued_.push_back(std::move(queued));
    }
    queued_.clear();
}

std::vector<IssueList::Outcome> IssueList::WaitForIssuedTasks() {
    std::vector<DWORD> handles;
    for (const Queued& issued : issued_) {
        if (issued.task) handles.push_back(issued.task->Handle());
    }
    const DeviceServerEntryPoints& server = DeviceServer();
    DWORD count = static_cast<DWORD>(handles.size());
    // With no task started the device server is not called and waited stays 0, so a batch of
    // refusals still yields its outcomes.
    const DWORD waited = handles.empty() ? 0 : server.WaitForGroup(handles.data(), &count, kInfinite, TRUE);
    std::vector<Outcome> outcomes;
    outcomes.reserve(issued_.size());
    // Cleared last first, as they were started.
    for (auto it = issued_.rbegin(); waited == 0 && it != issued_.rend(); ++it) {
        if (it->task && server.Clear(it->task->Handle()) == 0) it->task->Retire();
    }
    for (const Queued& issued : issued_) {
        HRESULT result = issued.result;
        // An entry without a task keeps the code that IssueRead or IssueWrite returned.
        if (issued.task) result = waited == 0 ? issued.task->Result() : DeviceStatusToHresult(waited);
        outcomes.push_back({issued.entry, result});
    }
    issued_.clear();
    return outcomes;
}

}  // namespace qy::opc
