#include "opc/server/opc_server.h"

#include <cstring>
#include <mutex>
#include <new>

#include "opc/binding/device_server_binding.h"
#include "opc/module/enumerators.h"
#include "opc/binding/error_strings.h"
#include "opc/groups/group_names.h"
#include "opc/server/opc_browse.h"
#include "opc/module/text.h"
#include "platform/win32/clock.h"

namespace qy::opc {

namespace {
constexpr DWORD kUnlimitedBandwidth = 0xFFFFFFFFu;
constexpr char16_t kVendorInfo[] = u"Tarvex";
}  // namespace

HRESULT COPCServer::Create(IUnknown* outer, COPCServer** server) {
    if (server == nullptr) return E_INVALIDARG;
    *server = nullptr;
    auto* created = new (std::nothrow) COPCServer(outer);
    if (created == nullptr) return E_OUTOFMEMORY;
    if (const HRESULT hr = created->Initialise(); FAILED(hr)) {
        created->own_.Release();
        return hr;
    }
    *server = created;
    return S_OK;
}

HRESULT COPCServer::Initialise() {
    if (const HRESULT hr = AcquireAddressSpace(addressSpace_); FAILED(hr)) return hr;
    // Both workers exist before a client can add a group, so that every group is scanned and served.
    if (const HRESULT hr = SharedManager<CUpdateScanMgr>::Acquire(updateScan_); FAILED(hr)) return hr;
    if (const HRESULT hr = SharedManager<CAsyncIOMgr>::Acquire(asyncIO_); FAILED(hr)) return hr;
    GetSystemTimeAsFileTime(&startTime_);
    return S_OK;
}

COPCServer::~COPCServer() {
    if (addressSpace_) ReleaseAddressSpace();
    // A group's method may be adding a clone right now, so take groups until none is left.
    for (;;) {
        ComPtr<COPCGroup> group;
        {
            std::lock_guard serverGuard(serverLock_);
            std::lock_guard registryGuard(registryLock_);
            if (groups_.empty()) break;
            group = Unregister(groups_.begin()->first);
            --groupCount_;
        }
        group->DeleteGroup(TRUE);
    }
}

HRESULT COPCServer::OwnUnknown::QueryInterface(REFIID riid, void** object) {
    return server_.OwnQueryInterface(riid, object);
}

ULONG COPCServer::OwnUnknown::AddRef() { return server_.refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG COPCServer::OwnUnknown::Release() {
    const ULONG left = server_.refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete &server_;
    return left;
}

HRESULT COPCServer::OwnQueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown) {
        // The server's own unknown, also when aggregated: the outer object asks for it only at creation.
        *object = static_cast<IUnknown*>(&own_);
        own_.AddRef();
        return S_OK;
    }
    if (riid == IID_IOPCServer) {
        *object = static_cast<IOPCServer*>(this);
        AddRef();  // on the controlling unknown, as every interface handed out
        return S_OK;
    }
    if (riid == IID_IOPCBrowseServerAddressSpace) {
        auto* browse = new (std::nothrow) COPCBrowseServerAddressSpace(addressSpace_);
        if (browse == nullptr) return E_OUTOFMEMORY;
        *object = static_cast<IOPCBrowseServerAddressSpace*>(browse);
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT COPCServer::AddGroup(LPCWSTR szName, BOOL bActive, DWORD dwRequestedUpdateRate, OPCHANDLE hClientGroup,
                             LONG* pTimeBias, FLOAT* pPercentDeadband, DWORD dwLCID, OPCHANDLE* phServerGroup,
                             DWORD* pRevisedUpdateRate, REFIID riid, IUnknown** ppUnk) {
    if (phServerGroup == nullptr || pRevisedUpdateRate == nullptr || ppUnk == nullptr) return E_INVALIDARG;
    *ppUnk = nullptr;
    *phServerGroup = 0;
    const std::u16string name = WideOrEmpty(szName);
    // Checked again, atomically, when the group registers its name; this early check spends no handle.
    if (!name.empty() && NameTaken(name)) return OPC_E_DUPLICATENAME;
    *pRevisedUpdateRate = dwRequestedUpdateRate;

    // The new group is configured before the server lock is taken, so that no group lock is ever taken
    // under the server lock: a group's CloneGroup (and the update scan's stamp) take them the other way.
    auto* created = new (std::nothrow) COPCGroup(this);
    if (created == nullptr) return E_OUTOFMEMORY;
    ComPtr<COPCGroup> group = ComPtr<COPCGroup>::Adopt(created);
    HRESULT hr = Enrol(*group.Get());
    if (SUCCEEDED(hr)) hr = group->SetName(name.c_str());
    if (SUCCEEDED(hr)) hr = group->QueryInterface(riid, reinterpret_cast<void**>(ppUnk));
    if (SUCCEEDED(hr)) {
        DWORD rate = dwRequestedUpdateRate;
        BOOL active = bActive;
        LONG timeBias = pTimeBias ? *pTimeBias : 0;
        FLOAT deadband = pPercentDeadband ? *pPercentDeadband : 0.0f;
        DWORD lcid = dwLCID;
        OPCHANDLE client = hClientGroup;
        hr = group->SetState(&rate, pRevisedUpdateRate, &active, &timeBias, &deadband, &lcid, &client);
    }
    if (FAILED(hr)) {
        {
            std::lock_guard registryGuard(registryLock_);
            Withdraw(*group.Get());
        }
        group->DeleteGroup(TRUE);
        if (*ppUnk) (*ppUnk)->Release();
        *ppUnk = nullptr;
        return hr;
    }
    std::lock_guard guard(serverLock_);
    {
        std::lock_guard registryGuard(registryLock_);
        groups_.emplace(group->ServerHandle(), group);
    }
    *phServerGroup = group->ServerHandle();
    ++groupCount_;
    return hr;
}

HRESULT COPCServer::GetErrorString(HRESULT dwError, LCID, LPWSTR* ppString) {
    if (ppString == nullptr) return E_INVALIDARG;
    *ppString = nullptr;
    try {
        const auto text = ErrorText(DeviceServer(), dwError);
        if (!text) return E_FAIL;
        *ppString = CoTaskMemString(*text);
        return *ppString ? S_OK : E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT COPCServer::GetGroupByName(LPCWSTR szName, REFIID riid, IUnknown** ppUnk) {
    if (ppUnk == nullptr) return E_INVALIDARG;
    *ppUnk = nullptr;
    // The reference is taken before the registry lock is let go, so a concurrent RemoveGroup cannot free
    // the group between the lookup and the QueryInterface.
    std::lock_guard guard(registryLock_);
    auto it = names_.find(WideOrEmpty(szName));
    if (it == names_.end()) return E_FAIL;
    return it->second->QueryInterface(riid, reinterpret_cast<void**>(ppUnk));
}

HRESULT COPCServer::GetStatus(OPCSERVERSTATUS** ppServerStatus) {
    if (ppServerStatus == nullptr) return E_INVALIDARG;
    *ppServerStatus = nullptr;
    std::lock_guard guard(serverLock_);
    auto* status = static_cast<OPCSERVERSTATUS*>(CoTaskMemAlloc(sizeof(OPCSERVERSTATUS)));
    if (status == nullptr) return E_OUTOFMEMORY;
    std::memset(status, 0, sizeof(OPCSERVERSTATUS));
    status->szVendorInfo = CoTaskMemString(kVendorInfo);
    if (status->szVendorInfo == nullptr) {
        CoTaskMemFree(status);
        return E_OUTOFMEMORY;
    }
    status->ftStartTime = startTime_;
    GetSystemTimeAsFileTime(&status->ftCurrentTime);
    status->ftLastUpdateTime = lastUpdateTime_;
    status->dwServerState = OPC_STATUS_RUNNING;
    status->dwGroupCount = groupCount_;
    status->dwBandWidth = kUnlimitedBandwidth;
    status->wMajorVersion = 1;
    status->wMinorVersion = 0;
    status->wBuildNumber = 0;
    *ppServerStatus = status;
    return S_OK;
}

HRESULT COPCServer::RemoveGroup(OPCHANDLE hServerGroup, BOOL bForce) {
    ComPtr<COPCGroup> group;
    {
        std::lock_guard guard(serverLock_);
        group = Unregister(hServerGroup);
        if (!group) return E_INVALIDARG;
        --groupCount_;
    }
    // Outside the server lock: the update scan may hold the group and wait for this lock to stamp a time.
    return group->DeleteGroup(bForce);
}

HRESULT COPCServer::CreateGroupEnumerator(OPCENUMSCOPE dwScope, REFIID riid, IUnknown** ppUnk) {
    if (ppUnk == nullptr) return E_INVALIDARG;
    *ppUnk = nullptr;
    if (dwScope == OPC_ENUM_PUBLIC_CONNECTIONS || dwScope == OPC_ENUM_PUBLIC) return S_FALSE;
    if (riid != IID_IEnumUnknown && riid != IID_IEnumString) return E_NOINTERFACE;
    try {
        auto groups = std::make_shared<UnknownEnumerator::List>();
        auto names = std::make_shared<StringEnumerator::List>();
        {
            std::lock_guard guard(registryLock_);
            for (const auto& [name, group] : names_) {
                names->push_back(name);
                groups->emplace_back(static_cast<IUnknown*>(static_cast<IOPCGroupStateMgt*>(group)));
            }
        }
        if (names->empty()) return S_FALSE;
        if (riid == IID_IEnumString) {
            *ppUnk = new StringEnumerator(std::move(names));
        } else {
            *ppUnk = new UnknownEnumerator(std::move(groups));
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT COPCServer::RenameGroup(COPCGroup& group, std::u16string& current, const std::u16string& requested) {
    std::lock_guard guard(registryLock_);
    // A group that RemoveGroup has already taken out (it has not yet marked it removed) stays out.
    const auto enrolled = enrolled_.find(&group);
    if (enrolled == enrolled_.end()) return E_FAIL;
    try {
        std::u16string name = requested;
        if (name.empty()) {
            // A client may have chosen a name of the default form: draw until the name is free.
            do {
                name = MakeDefaultGroupName();
            } while (names_.contains(name));
        } else if (names_.contains(name)) {
            return OPC_E_DUPLICATENAME;
        }
        // Every copy is made before anything changes, so a lack of memory leaves the old name in place.
        std::u16string forRegistry = name;
        std::u16string forGroup = name;
        names_.emplace(std::move(name), &group);
        if (!enrolled->second.empty()) names_.erase(enrolled->second);
        enrolled->second.swap(forRegistry);
        current.swap(forGroup);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void COPCServer::StampLastUpdate() {
    std::lock_guard guard(serverLock_);
    GetSystemTimeAsFileTime(&lastUpdateTime_);
}

ComPtr<COPCGroup> COPCServer::Unregister(OPCHANDLE handle) {
    std::lock_guard guard(registryLock_);
    auto it = groups_.find(handle);
    if (it == groups_.end()) return {};
    ComPtr<COPCGroup> group = std::move(it->second);
    groups_.erase(it);
    Withdraw(*group.Get());
    return group;
}

HRESULT COPCServer::Enrol(const COPCGroup& group) {
    try {
        std::lock_guard guard(registryLock_);
        enrolled_.emplace(&group, std::u16string());
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void COPCServer::Withdraw(const COPCGroup& group) {
    std::lock_guard guard(registryLock_);
    const auto enrolled = enrolled_.find(&group);
    if (enrolled == enrolled_.end()) return;
    if (!enrolled->second.empty()) names_.erase(enrolled->second);
    enrolled_.erase(enrolled);
}

bool COPCServer::NameTaken(const std::u16string& name) {
    std::lock_guard guard(registryLock_);
    return names_.contains(name);
}

}  // namespace qy::opc
