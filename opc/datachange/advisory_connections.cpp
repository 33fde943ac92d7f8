/*
 * Stores advise connections in a list with an index of list iterators by id, and passes queued
 * streams to their sinks. Queue only appends; Deliver takes one entry at a time, resolves each id
 * through Target and calls the sink with the queue lock released. List, index and queue change
 * only under their locks, while connections taken out are handed to the caller to destroy.
 */
#include "opc/datachange/advisory_connections.h"

#include <mutex>
#include <utility>

#include "opc/groups/id_mgr.h"

namespace qy::opc {

CConnectionData::CConnectionData(const FORMATETC& format, DWORD advf, IAdviseSink* sink, DWORD id)
    : format_(format), advf_(advf), sink_(sink), id_(id) {
    format_.ptd = nullptr;  // the target device is the caller's memory; no format this server takes has one
}

CMarshaledConnectionData::CMarshaledConnectionData(const FORMATETC& format, DWORD advf, IAdviseSink* sink)
    : CConnectionData(format, advf, sink, AllocateId()) {}

CMarshaledConnectionData::~CMarshaledConnectionData() {
    // Id 0 means that none was allocated, so there is nothing to give back.
    if (Id() != 0) ReleaseId(Id());
}

void CAdvisoryConnectionMgr::Add(std::unique_ptr<CConnectionData>&& connection) {
    std::lock_guard guard(lock_);
    const DWORD id = connection->Id();
    connections_.push_front(std::move(connection));  // a failed push leaves the caller's pointer as it was
    try {
        // List iterators stay valid while other elements come and go, which is what lets the index
        // store them.
        byId_.insert_or_assign(id, connections_.begin());
    } catch (...) {
        connection = std::move(connections_.front());  // not added: back to the caller
        connections_.pop_front();
        throw;
    }
}

std::unique_ptr<CConnectionData> CAdvisoryConnectionMgr::Remove(DWORD id) {
    std::lock_guard guard(lock_);
    const auto found = byId_.find(id);
    if (found == byId_.end()) return nullptr;
    // The pointer is moved out before the list node is erased; otherwise the erase would destroy
    // the connection under the lock.
    std::unique_ptr<CConnectionData> removed = std::move(*found->second);
    connections_.erase(found->second);
    byId_.erase(found);
    return removed;
}

bool CAdvisoryConnectionMgr::Has(DWORD id) const { return Target(id).has_value(); }

std::size_t CAdvisoryConnectionMgr::Count() const {
    std::lock_guard guard(lock_);
    return connections_.size();
}

std::vector<DWORD> CAdvisoryConnectionMgr::Ids() const {
    std::lock_guard guard(lock_);
    std::vector<DWORD> ids;
    ids.reserve(connections_.size());
    for (const auto& c : connections_) ids.push_back(c->Id());
    return ids;
}

std::optional<ConnectionTarget> CAdvisoryConnectionMgr::Target(DWORD id) const {
    std::lock_guard guard(lock_);
    const auto found = byId_.find(id);
    if (found == byId_.end()) return std::nullopt;
    const CConnectionData& connection = **found->second;
    return ConnectionTarget{connection.Format(), connection.Sink()};
}

CAdvisoryConnectionMgr::List CAdvisoryConnectionMgr::TakeAll() {
    List taken;
    std::lock_guard guard(lock_);
    taken.swap(connections_);
    byId_.clear();
    return taken;
}

GroupConnections::Taken GroupConnections::TakeAll() {
    Taken taken;
    for (CAdvisoryConnectionMgr* kind : {&dataWithTime, &data, &writeComplete}) {
        taken.splice(taken.end(), kind->TakeAll());
    }
    std::lock_guard guard(queueLock_);
    queue_.clear();  // streams only: no sink is called or released here
    return taken;
}

void GroupConnections::Queue(std::shared_ptr<const GlobalBlock> stream, const CAdvisoryConnectionMgr& kind,
                             std::vector<DWORD> ids) {
    if (!stream || !*stream || ids.empty()) return;
    std::lock_guard guard(queueLock_);
    queue_.push_back(Delivery{std::move(stream), &kind, std::move(ids)});
}

void GroupConnections::Deliver() {
    std::unique_lock guard(queueLock_);
    // Also covers a sink that calls Deliver from inside OnDataChange: the nested call returns and
    // the outer loop sends the new stream.
    if (delivering_) return;
    delivering_ = true;
    // The empty check and the reset of delivering_ happen under one hold of the lock, so a stream
    // queued at the last moment is either seen here or finds the flag cleared.
    while (!queue_.empty()) {
        Delivery next = std::move(queue_.front());
        queue_.pop_front();
        guard.unlock();
        for (DWORD id : next.ids) {
            // Looked up afresh for each id, because an earlier sink in this loop may have removed
            // a later connection.
            auto target = next.kind->Target(id);
            if (!target) continue;
            STGMEDIUM medium{};
            medium.tymed = TYMED_HGLOBAL;
            // The same handle goes to each sink in turn and stays owned by next.stream.
            medium.hGlobal = next.stream->Get();
            medium.pUnkForRelease = nullptr;
            target->sink->OnDataChange(&target->format, &medium);
        }
        guard.lock();
    }
    delivering_ = false;
}

}  // namespace qy::opc
