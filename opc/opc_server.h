#pragma once
// The object an OPC client creates: IOPCServer, and a new browse object for every request of the browse
// interface. It owns the client's groups, registered by name and by server handle.
//
// Locks: the server lock guards the times and the group count and serialises the registration and
// removal of groups; the registry lock guards the two maps and is taken inside the server lock, inside a
// group's lock, or alone. A group's lock may be held while the server lock is taken (CloneGroup, the
// update scan's stamp), never the other way round: AddGroup configures a new group before it takes the
// server lock. No thread waits for a group to go idle with the server lock held.
#include <map>
#include <memory>
#include <string>

#include "opc/addr_space.h"
#include "opc/module.h"
#include "opc/opc_group.h"
#include "platform/com/com_ptr.h"
#include "platform/com/opc_da_interfaces.h"
#include "platform/win32/sync.h"

namespace qy::opc {

class COPCServer : public ComObject<IOPCServer> {
public:
    // A new server with one reference for the caller; the first server of the process builds the browse
    // tree from the bound device server.
    static HRESULT Create(COPCServer** server);

    HRESULT QueryInterface(REFIID riid, void** object) override;

    HRESULT AddGroup(LPCWSTR szName, BOOL bActive, DWORD dwRequestedUpdateRate, OPCHANDLE hClientGroup,
                     LONG* pTimeBias, FLOAT* pPercentDeadband, DWORD dwLCID, OPCHANDLE* phServerGroup,
                     DWORD* pRevisedUpdateRate, REFIID riid, IUnknown** ppUnk) override;
    HRESULT GetErrorString(HRESULT dwError, LCID dwLocale, LPWSTR* ppString) override;
    HRESULT GetGroupByName(LPCWSTR szName, REFIID riid, IUnknown** ppUnk) override;
    HRESULT GetStatus(OPCSERVERSTATUS** ppServerStatus) override;
    HRESULT RemoveGroup(OPCHANDLE hServerGroup, BOOL bForce) override;
    HRESULT CreateGroupEnumerator(OPCENUMSCOPE dwScope, REFIID riid, IUnknown** ppUnk) override;

    // Called by a group with its own lock held. Registers `requested` (or, when empty, a default name no
    // group has) for the group in place of `current`, in one step under the registry lock, and stores the
    // new name in `current`. OPC_E_DUPLICATENAME when another group (or this one) has the name.
    HRESULT RenameGroup(COPCGroup& group, std::u16string& current, const std::u16string& requested);
    // The update scan's stamp of the last data change sent to a client of this server.
    void StampLastUpdate();

private:
    COPCServer() = default;
    ~COPCServer() override;
    HRESULT Initialise();
    // Takes the group out of both maps; null when the handle names none. Registry lock inside.
    ComPtr<COPCGroup> Unregister(OPCHANDLE handle);
    bool NameTaken(const std::u16string& name);

    ModuleLock moduleLock_;
    std::shared_ptr<const CAddrSpace> addressSpace_;  // set while this server counts as a user of it

    CriticalSection serverLock_;
    FILETIME startTime_{};
    FILETIME lastUpdateTime_{};
    DWORD groupCount_ = 0;

    CriticalSection registryLock_;
    std::map<std::u16string, COPCGroup*> names_;      // the group is kept alive by its entry in groups_
    std::map<OPCHANDLE, ComPtr<COPCGroup>> groups_;   // the server's reference on each group
};

}  // namespace qy::opc
