#pragma once
// A group's IDataObject advise connections, and the queue through which streams reach their sinks.
//
// Sinks are client code: they may call back into the group (DUnadvise, RemoveGroup, a new DAdvise) from
// inside OnDataChange. So no sink is ever called with a group, connection or scan lock held, or while
// the calling worker holds the group: a stream is queued (under the group lock, so the queue keeps the
// order in which values were taken) and delivered afterwards by Deliver, which looks each connection up
// again and calls its sink on an AddRef'd copy with no lock held. A connection removed before its turn
// receives nothing more.
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "opc/datachange/data_stream_encoder.h"
#include "platform/com/com_ptr.h"
#include "platform/com/opc_ole_interfaces.h"
#include "platform/win32/sync.h"

namespace qy::opc {

// One advise connection: the client's format, its advise flags (kept, not used), its sink (one
// reference held) and its id.
class CConnectionData {
public:
    CConnectionData(const FORMATETC& format, DWORD advf, IAdviseSink* sink, DWORD id);
    virtual ~CConnectionData() = default;
    CConnectionData(const CConnectionData&) = delete;
    CConnectionData& operator=(const CConnectionData&) = delete;

    DWORD Id() const { return id_; }
    const FORMATETC& Format() const { return format_; }
    const ComPtr<IAdviseSink>& Sink() const { return sink_; }

private:
    FORMATETC format_;
    DWORD advf_;
    ComPtr<IAdviseSink> sink_;
    DWORD id_;
};

// The kind of connection that is made: its id comes from the process's id manager and goes back there
// when the connection is deleted. The id is 0 when none was left (the caller refuses the connection).
class CMarshaledConnectionData : public CConnectionData {
public:
    CMarshaledConnectionData(const FORMATETC& format, DWORD advf, IAdviseSink* sink);
    ~CMarshaledConnectionData() override;
};

// What a delivery needs of one connection, copied out under the manager's lock.
struct ConnectionTarget {
    FORMATETC format;
    ComPtr<IAdviseSink> sink;
};

// The connections of one kind of one group, newest first, with an index by id so that a delivery's
// look-up and a removal cost O(log n) at any number of connections. Every operation takes the manager's
// own lock (a leaf) for its length; nothing is called out under it.
class CAdvisoryConnectionMgr {
public:
    // Should it throw (memory is short), the connection is not added and stays the caller's, so that the
    // caller can delete it with no lock held.
    void Add(std::unique_ptr<CConnectionData>&& connection);
    // Takes the connection out; the caller deletes it (its sink released, its id given back) with no lock
    // held. Null when there is none with that id.
    std::unique_ptr<CConnectionData> Remove(DWORD id);
    bool Has(DWORD id) const;
    std::size_t Count() const;
    std::vector<DWORD> Ids() const;
    std::optional<ConnectionTarget> Target(DWORD id) const;
    using List = std::list<std::unique_ptr<CConnectionData>>;
    // Takes every connection out (the group is going); the caller deletes them with no lock held.
    // Allocates nothing, so that it cannot fail.
    List TakeAll();

private:
    mutable CriticalSection lock_;
    List connections_;
    std::map<DWORD, List::iterator> byId_;
};

// The three kinds of a group and its delivery queue. Shared (std::shared_ptr) by the group and any
// thread delivering for it, so a delivery never needs the group itself.
class GroupConnections {
public:
    CAdvisoryConnectionMgr dataWithTime;
    CAdvisoryConnectionMgr data;
    CAdvisoryConnectionMgr writeComplete;

    // Every connection of the three kinds, taken out with what was queued for them: a group torn down
    // lets go of its sinks. The caller deletes them (sinks released, ids given back) with no lock held.
    using Taken = CAdvisoryConnectionMgr::List;
    Taken TakeAll();

    // Queues a stream for the given connections of one kind. Called with the group lock held.
    void Queue(std::shared_ptr<const GlobalBlock> stream, const CAdvisoryConnectionMgr& kind,
               std::vector<DWORD> ids);
    // Sends what is queued, in order, with no lock held while a sink runs. When another thread is already
    // delivering for this group it takes over this caller's streams too, and this call returns at once.
    // Called with no group lock held and without holding the group.
    void Deliver();

private:
    struct Delivery {
        std::shared_ptr<const GlobalBlock> stream;
        const CAdvisoryConnectionMgr* kind;
        std::vector<DWORD> ids;
    };

    CriticalSection queueLock_;  // leaf
    std::deque<Delivery> queue_;
    bool delivering_ = false;
};

}  // namespace qy::opc
