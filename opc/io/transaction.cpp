#include "opc/io/transaction.h"

#include "opc/groups/id_mgr.h"
#include "opc/groups/opc_group.h"

namespace qy::opc {

CTransaction::CTransaction(COPCGroup& group, DWORD connection)
    : group_(group), connection_(connection), id_(AllocateId()) {
    group_.AddRef();
    group_.Hold();
}

// The hold goes before the reference: a removal on the asynchronous-I/O thread itself does not wait for
// the hold (see COPCGroup::DeleteGroup), so this reference may be the group's last.
CTransaction::~CTransaction() {
    group_.Unhold();
    group_.Release();
}

CReadTransaction::CReadTransaction(COPCGroup& group, DWORD connection, OPCDATASOURCE source,
                                   std::vector<OPCHANDLE> handles)
    : CTransaction(group, connection), source_(source), handles_(std::move(handles)) {}

HRESULT CReadTransaction::Execute() { return Group().CompleteRead(Connection(), Id(), source_, handles_); }

CWriteTransaction::CWriteTransaction(COPCGroup& group, DWORD connection, std::vector<OPCHANDLE> handles,
                                     std::vector<ComVariant> values)
    : CTransaction(group, connection), handles_(std::move(handles)), values_(std::move(values)) {}

HRESULT CWriteTransaction::Execute() {
    std::vector<VARIANT> values;
    values.reserve(values_.size());
    for (const ComVariant& v : values_) values.push_back(v.get());  // shallow views; values_ owns them
    return Group().CompleteWrite(Connection(), Id(), handles_, values.data());
}

CRefreshTransaction::CRefreshTransaction(COPCGroup& group, DWORD connection, OPCDATASOURCE source)
    : CTransaction(group, connection), source_(source) {}

HRESULT CRefreshTransaction::Execute() { return Group().RefreshConnection(Connection(), source_, Id()); }

}  // namespace qy::opc
