#pragma once
// A client's group: a set of items with a common update rate and active state. This part holds the
// group's state (IOPCGroupStateMgt); items, I/O and data-change advises build on it.
//
// Locks: the group lock guards every field below it (recursive; taken for the whole length of each
// method). Lock order: group lock, server lock, the server's registry lock. The hold count has a leaf
// lock of its own.
//
// Lifetime: the server holds one reference while the group is registered. Removal (RemoveGroup, or the
// server's final release) marks the group removed, forgets the server and tears its internals down; from
// then on every method answers E_FAIL, and the memory goes with the last client reference.
#include <mutex>
#include <string>

#include "opc/module.h"
#include "platform/com/opc_da_interfaces.h"
#include "platform/win32/sync.h"

namespace qy::opc {

class COPCServer;

class COPCGroup : public ComObject<IOPCGroupStateMgt> {
public:
    explicit COPCGroup(COPCServer* server);

    HRESULT QueryInterface(REFIID riid, void** object) override;

    HRESULT GetState(DWORD* pUpdateRate, BOOL* pActive, LPWSTR* ppName, LONG* pTimeBias, FLOAT* pPercentDeadband,
                     DWORD* pLCID, OPCHANDLE* phClientGroup, OPCHANDLE* phServerGroup) override;
    HRESULT SetState(DWORD* pRequestedUpdateRate, DWORD* pRevisedUpdateRate, BOOL* pActive, LONG* pTimeBias,
                     FLOAT* pPercentDeadband, DWORD* pLCID, OPCHANDLE* phClientGroup) override;
    // Null or empty: a new default name, unique among the server's groups.
    HRESULT SetName(LPCWSTR szName) override;
    HRESULT CloneGroup(LPCWSTR szName, REFIID riid, IUnknown** ppUnk) override;

    // For the server and the workers of the group.
    OPCHANDLE ServerHandle() const { return serverHandle_; }
    HRESULT SetGroupActive(BOOL active);
    // Marks the group removed, deactivates it, forgets the server and waits until no worker holds it;
    // forced, the internals are torn down at once. The caller drops the server's reference afterwards.
    // Called without the server lock.
    HRESULT DeleteGroup(BOOL force);
    // A worker that may touch the group holds it; DeleteGroup waits until none does.
    void Hold();
    void Unhold();
    bool IsRemoved() const;
    bool IsActive() const;
    DWORD UpdateRate() const;

private:
    ~COPCGroup() override;
    void Teardown();

    ModuleLock moduleLock_;
    const OPCHANDLE serverHandle_;

    std::mutex holdLock_;
    long holds_ = 0;
    Event idle_{Event::Kind::ManualReset, true};

    mutable CriticalSection lock_;
    COPCServer* server_;  // null once removed
    bool removed_ = false;
    bool tornDown_ = false;
    DWORD updateRate_ = 0;
    BOOL active_ = FALSE;
    std::u16string name_;
    LONG timeBias_ = 0;
    FLOAT percentDeadband_ = 0.0f;
    DWORD lcid_ = 0;
    OPCHANDLE clientHandle_ = 0;
};

}  // namespace qy::opc
