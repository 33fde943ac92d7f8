// The group's IDataObject, its advise connections, the streams it sends them, and its pass of the update
// scan.
#include <mutex>
#include <new>
#include <vector>

#include "opc/groups/opc_group.h"
#include "opc/server/opc_server.h"
#include "opc/datachange/stream_formats.h"

namespace qy::opc {

namespace {

// The connection list a format selects; null for a format of none of the three kinds.
CAdvisoryConnectionMgr* KindOf(GroupConnections& connections, CLIPFORMAT format) {
    const StreamFormats& formats = OpcStreamFormats();
    if (format == formats.dataWithTime) return &connections.dataWithTime;
    if (format == formats.data) return &connections.data;
    if (format == formats.writeComplete) return &connections.writeComplete;
    return nullptr;
}

// A value that could not be had (a failed read or conversion) never goes out as good.
WORD QualityToSend(HRESULT result, WORD quality) {
    return FAILED(result) && (quality & OPC_QUALITY_GOOD) == OPC_QUALITY_GOOD ? OPC_QUALITY_BAD : quality;
}

std::shared_ptr<const GlobalBlock> Shared(GlobalBlock stream) {
    if (!stream) return nullptr;
    return std::make_shared<const GlobalBlock>(std::move(stream));
}

}  // namespace

HRESULT COPCGroup::GetData(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }
HRESULT COPCGroup::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }
HRESULT COPCGroup::GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) { return E_NOTIMPL; }
HRESULT COPCGroup::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }
HRESULT COPCGroup::EnumFormatEtc(DWORD, IEnumFORMATETC**) { return E_NOTIMPL; }
HRESULT COPCGroup::EnumDAdvise(IEnumSTATDATA**) { return E_NOTIMPL; }

HRESULT COPCGroup::QueryGetData(FORMATETC* pformatetc) {
    if (pformatetc == nullptr || KindOf(*connections_, pformatetc->cfFormat) == nullptr ||
        pformatetc->ptd != nullptr || pformatetc->dwAspect != DVASPECT_CONTENT || pformatetc->tymed != TYMED_HGLOBAL) {
        return DV_E_FORMATETC;
    }
    return pformatetc->lindex == -1 ? S_OK : DV_E_LINDEX;
}

HRESULT COPCGroup::DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection) {
    if (pformatetc == nullptr) return DV_E_FORMATETC;
    if (pAdvSink == nullptr || pdwConnection == nullptr) return E_INVALIDARG;
    *pdwConnection = 0;
    CAdvisoryConnectionMgr* kind = KindOf(*connections_, pformatetc->cfFormat);
    if (kind == nullptr) return DV_E_FORMATETC;
    // A connection that is not added goes after the group lock: deleting it releases the client's sink.
    std::unique_ptr<CConnectionData> connection;
    {
        std::lock_guard guard(lock_);
        connection.reset(new (std::nothrow) CMarshaledConnectionData(*pformatetc, advf, pAdvSink));
        if (!connection) return E_OUTOFMEMORY;
        if (connection->Id() == 0) return E_FAIL;  // the process has spent its ids
        const DWORD id = connection->Id();
        try {
            kind->Add(std::move(connection));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        *pdwConnection = id;
        if (kind != &connections_->writeComplete) RefreshConnection(id, OPC_DS_CACHE, 0);
    }
    connections_->Deliver();
    return S_OK;
}

HRESULT COPCGroup::DUnadvise(DWORD dwConnection) {
    std::unique_ptr<CConnectionData> removed;  // its sink is released after the group lock
    {
        std::lock_guard guard(lock_);
        for (CAdvisoryConnectionMgr* kind :
             {&connections_->dataWithTime, &connections_->data, &connections_->writeComplete}) {
            if ((removed = kind->Remove(dwConnection))) break;
        }
    }
    return removed ? S_OK : E_FAIL;
}

bool COPCGroup::IsDataConnection(DWORD connection) const {
    return connections_->dataWithTime.Has(connection) || connections_->data.Has(connection);
}

bool COPCGroup::IsWriteCompleteConnection(DWORD connection) const {
    return connections_->writeComplete.Has(connection);
}

HRESULT COPCGroup::RefreshConnection(DWORD connection, OPCDATASOURCE source, DWORD transactionId) {
    std::lock_guard guard(lock_);
    if (!active_) return S_OK;
    std::vector<ItemReadResult> results;
    ReadItems(source, ActiveItemHandles(), results);
    return SendReadComplete(connection, transactionId, results);
}

HRESULT COPCGroup::SendReadComplete(DWORD connection, DWORD transactionId, std::span<const ItemReadResult> results) {
    std::lock_guard guard(lock_);
    CAdvisoryConnectionMgr* kind = nullptr;
    DataStreamKind format = DataStreamKind::Data;
    if (connections_->dataWithTime.Has(connection)) {
        kind = &connections_->dataWithTime;
        format = DataStreamKind::DataWithTime;
    } else if (connections_->data.Has(connection)) {
        kind = &connections_->data;
    } else {
        return OLE_E_NOCONNECTION;
    }
    std::vector<DataStreamItem> items;
    items.reserve(results.size());
    for (const ItemReadResult& r : results) {
        items.push_back({r.clientHandle, &r.value.get(), QualityToSend(r.error, r.quality), r.time});
    }
    auto stream = Shared(EncodeDataStream(format, clientHandle_, transactionId, items));
    if (!stream) return E_OUTOFMEMORY;
    connections_->Queue(std::move(stream), *kind, {connection});
    return S_OK;
}

HRESULT COPCGroup::SendWriteComplete(DWORD connection, DWORD transactionId,
                                     std::span<const ItemWriteResult> results) {
    std::lock_guard guard(lock_);
    if (!connections_->writeComplete.Has(connection)) return OLE_E_NOCONNECTION;
    std::vector<WriteStreamItem> items;
    items.reserve(results.size());
    for (const ItemWriteResult& r : results) items.push_back({r.clientHandle, r.error});
    auto stream = Shared(EncodeWriteCompleteStream(clientHandle_, transactionId, items));
    if (!stream) return E_OUTOFMEMORY;
    connections_->Queue(std::move(stream), connections_->writeComplete, {connection});
    return S_OK;
}

// One stream per format for every connection of that format; a stream that cannot be built is dropped.
void COPCGroup::SendDataChange(std::span<const DataStreamItem> items) {
    bool sent = false;
    const std::pair<CAdvisoryConnectionMgr*, DataStreamKind> kinds[] = {
        {&connections_->dataWithTime, DataStreamKind::DataWithTime},
        {&connections_->data, DataStreamKind::Data},
    };
    for (const auto& [kind, format] : kinds) {
        std::vector<DWORD> ids = kind->Ids();
        if (ids.empty()) continue;
        auto stream = Shared(EncodeDataStream(format, clientHandle_, 0, items));
        if (!stream) continue;
        connections_->Queue(std::move(stream), *kind, std::move(ids));
        sent = true;
    }
    if (sent && server_ != nullptr) server_->StampLastUpdate();
}

bool COPCGroup::ScanGroup(std::int64_t now, std::int64_t ticksPerMs, std::int64_t& nextDue) {
    std::lock_guard guard(lock_);
    if (!active_) return false;
    // Counted from the start of this pass: a late pass is not made up.
    nextDue = now + static_cast<std::int64_t>(updateRate_) * ticksPerMs;
    // Kept from pass to pass on the scanning thread (a pass never runs inside another): at 10,000 items,
    // buffers made anew for every pass cost more in page faults than the pass itself.
    thread_local std::vector<ItemValue> changed;
    thread_local std::vector<HRESULT> results;
    thread_local std::vector<DataStreamItem> items;
    changed.clear();
    results.clear();
    items.clear();
    for (COPCItem* item : activeItems_) {
        ItemValue value;
        bool isChanged = false;
        const HRESULT hr = item->GetChangedValue(value, isChanged);
        if (!isChanged) continue;
        changed.push_back(std::move(value));
        results.push_back(hr);
    }
    if (changed.empty()) return true;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        const ItemValue& v = changed[i];
        items.push_back({v.clientHandle, &v.value.get(), QualityToSend(results[i], v.quality), v.time});
    }
    SendDataChange(items);
    changed.clear();  // the converted values (strings among them) go now, not at the next pass
    return true;
}

void COPCGroup::EnterUpdateScan() {
    if (updateScan_) updateScan_->AddGroupToScan(*this);
}

void COPCGroup::LeaveUpdateScan() {
    if (updateScan_) updateScan_->RemoveGroupFromScan(*this);
}

void COPCGroup::MoveInUpdateScan(DWORD oldRate) {
    if (updateScan_ && active_) updateScan_->RescheduleGroup(*this, oldRate, updateRate_);
}

}  // namespace qy::opc
