#pragma once
// An accepted asynchronous request of a group: a read, a write or a refresh, executed later, one at a
// time, on the asynchronous-I/O thread (async_io_mgr.h), its results going to one advise connection.
//
// The transaction holds its group from construction to destruction (a COM reference and one unit of the
// group's hold count), so a group that is removed waits until no transaction of it is queued or running.
// Its id is taken from the process's id manager and never given back, so a client never sees an id twice.
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/opc_da_interfaces.h"

namespace qy::opc {

class COPCGroup;

class CTransaction {
public:
    // Called with the group's lock held. Id() is 0 when the id manager has no id left: the caller then
    // refuses the request.
    CTransaction(COPCGroup& group, DWORD connection);
    virtual ~CTransaction();
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;

    DWORD Id() const { return id_; }
    COPCGroup& Group() const { return group_; }
    DWORD Connection() const { return connection_; }

    // On the asynchronous-I/O thread: runs the request under the group's lock and queues its stream on
    // the group's connections; the worker delivers it after this transaction is gone.
    virtual HRESULT Execute() = 0;
    // A transaction taken out of the queue before it ran; nothing is sent.
    virtual HRESULT Cancel() { return S_OK; }

private:
    COPCGroup& group_;
    const DWORD connection_;
    const DWORD id_;
};

class CReadTransaction : public CTransaction {
public:
    CReadTransaction(COPCGroup& group, DWORD connection, OPCDATASOURCE source, std::vector<OPCHANDLE> handles);
    HRESULT Execute() override;

private:
    OPCDATASOURCE source_;
    std::vector<OPCHANDLE> handles_;
};

class CWriteTransaction : public CTransaction {
public:
    // `values` are copies the transaction owns.
    CWriteTransaction(COPCGroup& group, DWORD connection, std::vector<OPCHANDLE> handles,
                      std::vector<ComVariant> values);
    HRESULT Execute() override;

private:
    std::vector<OPCHANDLE> handles_;
    std::vector<ComVariant> values_;
};

class CRefreshTransaction : public CTransaction {
public:
    CRefreshTransaction(COPCGroup& group, DWORD connection, OPCDATASOURCE source);
    HRESULT Execute() override;

private:
    OPCDATASOURCE source_;
};

}  // namespace qy::opc
