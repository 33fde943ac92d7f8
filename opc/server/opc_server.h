#pragma once
// The object an OPC client creates: IOPCServer, and a new browse object for every request of the browse
// interface. It owns the client's groups, registered by name and by server handle.
//
// Locks: the server lock guards the times and the group count and serialises the registration and
// removal of groups; the registry lock guards the two maps and is taken inside the server lock, inside a
// group's lock, or alone. A group's lock may be held while the server lock is taken (CloneGroup, the
// update scan's stamp), never the other way round: AddGroup configures a new group before it takes the
// server lock. No thread waits for a group to go idle with the server lock held.
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "opc/server/addr_space.h"
#include "opc/module/module.h"
#include "opc/groups/opc_group.h"
#include "opc/module/shared_manager.h"
#include "platform/com/com_ptr.h"
#include "platform/com/opc_da_interfaces.h"
#include "platform/win32/sync.h"

namespace qy::opc {

// Aggregatable: made as part of an outer object, its IOPCServer delegates QueryInterface, AddRef and
// Release to the outer object's controlling unknown, and the outer object holds the server's own
// IUnknown (NonDelegatingUnknown), whose last Release destroys it. The browse objects it hands out are
// objects of their own (a new one for every request), as are its groups, whatever the aggregation.
class COPCServer final : public IOPCServer {
public:
    // A new server with one reference on its own IUnknown for the caller; `outer`, when not null, is the
    // controlling unknown of the aggregating object (never AddRef'd: it owns the server). The first server
    // of the process builds the browse tree from the bound device server. Fails, with nothing left
    // behind, when the address space or a worker manager cannot be had.
    static HRESULT Create(IUnknown* outer, COPCServer** server);
    static HRESULT Create(COPCServer** server) { return Create(nullptr, server); }

    // The controlling unknown's (the outer object's when aggregated, else the server's own).
    HRESULT QueryInterface(REFIID riid, void** object) override { return controlling_->QueryInterface(riid, object); }
    ULONG AddRef() override { return controlling_->AddRef(); }
    ULONG Release() override { return controlling_->Release(); }
    // The server's own IUnknown: it answers the server's interfaces and counts the server's references.
    IUnknown* NonDelegatingUnknown() { return &own_; }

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
    // new name in `current`. OPC_E_DUPLICATENAME when another group (or this one) has the name; E_FAIL
    // when the group has been taken out of the server meanwhile (a removal racing the rename).
    HRESULT RenameGroup(COPCGroup& group, std::u16string& current, const std::u16string& requested);
    // The update scan's stamp of the last data change sent to a client of this server.
    void StampLastUpdate();
    // The server's uses of the worker managers, which its groups copy.
    const SharedManager<CAsyncIOMgr>::Use& AsyncIO() const { return asyncIO_; }
    const SharedManager<CUpdateScanMgr>::Use& UpdateScan() const { return updateScan_; }

private:
    class OwnUnknown final : public IUnknown {
    public:
        explicit OwnUnknown(COPCServer& server) : server_(server) {}
        HRESULT QueryInterface(REFIID riid, void** object) override;
        ULONG AddRef() override;
        ULONG Release() override;

    private:
        COPCServer& server_;
    };

    explicit COPCServer(IUnknown* outer) : controlling_(outer ? outer : &own_) {}
    ~COPCServer();
    HRESULT Initialise();
    HRESULT OwnQueryInterface(REFIID riid, void** object);
    // Takes the group out of both maps and withdraws it; null when the handle names none. Registry lock
    // inside.
    ComPtr<COPCGroup> Unregister(OPCHANDLE handle);
    // A new group may take names from its enrolment until it is withdrawn (removed, or its AddGroup
    // failed); RenameGroup refuses a group that is not enrolled. Withdraw also frees the group's name.
    // Registry lock inside.
    HRESULT Enrol(const COPCGroup& group);
    void Withdraw(const COPCGroup& group);
    bool NameTaken(const std::u16string& name);

    ModuleLock moduleLock_;  // first, so that it goes last
    OwnUnknown own_{*this};
    IUnknown* const controlling_;
    std::atomic<ULONG> refs_{1};
    std::shared_ptr<const CAddrSpace> addressSpace_;  // set while this server counts as a user of it
    SharedManager<CUpdateScanMgr>::Use updateScan_;
    SharedManager<CAsyncIOMgr>::Use asyncIO_;

    CriticalSection serverLock_;
    FILETIME startTime_{};
    FILETIME lastUpdateTime_{};
    DWORD groupCount_ = 0;

    CriticalSection registryLock_;
    std::map<std::u16string, COPCGroup*> names_;      // only enrolled groups, kept alive by the AddGroup
                                                      // that enrols them and then by their entry in groups_
    std::map<const COPCGroup*, std::u16string> enrolled_;  // each enrolled group's name (empty: none yet)
    std::map<OPCHANDLE, ComPtr<COPCGroup>> groups_;   // the server's reference on each group
};

}  // namespace qy::opc
