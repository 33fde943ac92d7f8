// Activation: ProgID and CLSID look-ups in HKEY_CLASSES_ROOT, the process's class table, and in-process
// servers loaded from "InprocServer32".
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com_api.h"
#include "platform/com/oleauto.h"
#include "platform/win32/library.h"
#include "platform/win32/registry.h"

namespace {

using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

// ---- registry look-ups -----------------------------------------------------------------------------------

HRESULT FromRegistryError(LONG error, HRESULT whenMissing) {
    switch (error) {
        case ERROR_SUCCESS:
            return S_OK;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return whenMissing;
        default:
            return REGDB_E_READREGDB;
    }
}

std::string ClassKey(REFCLSID clsid) { return "CLSID\\" + qy::GuidToString(clsid); }

// The ProgID names one key directly below HKEY_CLASSES_ROOT: an empty name or a path would read another key.
bool IsWellFormedProgId(std::string_view progId) {
    return !progId.empty() && progId.find('\\') == std::string_view::npos;
}

HRESULT InprocServerPath(REFCLSID clsid, std::string& path) {
    return FromRegistryError(qy::RegGetString(HKEY_CLASSES_ROOT, ClassKey(clsid) + "\\InprocServer32", "", path),
                             REGDB_E_CLASSNOTREG);
}

// ---- class table -----------------------------------------------------------------------------------------

struct ClassEntry {
    DWORD cookie;
    CLSID clsid;
    DWORD context;     // effective contexts served
    bool singleUse;
    bool suspended;    // until CoResumeClassObjects
    bool used;         // a single-use object that has served its request
    IUnknown* object;  // one reference held by the table
};

// Lock: a leaf. The only call made while holding it is the AddRef that keeps a found class object alive
// after the lock is released; every Release happens outside it.
class ClassTable {
public:
    HRESULT Register(REFCLSID clsid, IUnknown* object, DWORD context, DWORD flags, DWORD& cookie) {
        const DWORD effective = EffectiveContext(context, flags);
        std::lock_guard lock(mutex_);
        for (const ClassEntry& e : entries_)
            if (!e.used && e.clsid == clsid && (e.context & effective) != 0) return CO_E_OBJISREG;
        object->AddRef();
        cookie = nextCookie_++;
        const bool singleUse = (flags & (REGCLS_MULTIPLEUSE | REGCLS_MULTI_SEPARATE)) == 0;
        entries_.push_back({cookie, clsid, effective, singleUse, (flags & REGCLS_SUSPENDED) != 0, false, object});
        return S_OK;
    }

    // The revoked object, whose reference the caller releases; null for an unknown cookie.
    IUnknown* Revoke(DWORD cookie) {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->cookie != cookie) continue;
            IUnknown* object = it->object;
            entries_.erase(it);
            return object;
        }
        return nullptr;
    }

    // A class object serving the request, AddRef'd for the caller; null when none serves it.
    IUnknown* Find(REFCLSID clsid, DWORD context) {
        std::lock_guard lock(mutex_);
        if (suspended_) return nullptr;
        for (ClassEntry& e : entries_) {
            if (e.used || e.suspended || e.clsid != clsid || (e.context & context) == 0) continue;
            if (e.singleUse) e.used = true;
            e.object->AddRef();
            return e.object;
        }
        return nullptr;
    }

    void Suspend() {
        std::lock_guard lock(mutex_);
        suspended_ = true;
    }

    void Resume() {
        std::lock_guard lock(mutex_);
        suspended_ = false;
        for (ClassEntry& e : entries_) e.suspended = false;
    }

private:
    // A multiple-use local server also serves its own process in-process, as clients there expect.
    static DWORD EffectiveContext(DWORD context, DWORD flags) {
        if ((flags & REGCLS_MULTIPLEUSE) != 0 && (context & CLSCTX_LOCAL_SERVER) != 0) context |= CLSCTX_INPROC_SERVER;
        return context;
    }

    std::mutex mutex_;
    std::vector<ClassEntry> entries_;
    DWORD nextCookie_ = 1;
    bool suspended_ = false;
};

ClassTable& Classes() {
    static ClassTable table;
    return table;
}

// ---- in-process server libraries -------------------------------------------------------------------------

// Each library is loaded once and kept for the life of the process: objects it made may outlive any caller's
// interest in it. Lock: a leaf; the loader runs outside it, since loading runs the library's initialisers,
// which may call back into COM.
class ServerLibraries {
public:
    HRESULT EntryPoint(const std::string& path, DllGetClassObjectFn& entry) {
        if (Lookup(path, entry)) return S_OK;
        HMODULE module = LoadLibrary(path.c_str());
        if (!module) return CO_E_DLLNOTFOUND;
        FARPROC proc = GetProcAddress(module, "DllGetClassObject");
        if (!proc) {
            FreeLibrary(module);
            return CO_E_ERRORINDLL;
        }
        entry = reinterpret_cast<DllGetClassObjectFn>(reinterpret_cast<void (*)()>(proc));
        if (!Insert(path, entry)) FreeLibrary(module);  // another thread loaded it meanwhile: one reference kept
        return S_OK;
    }

private:
    bool Lookup(const std::string& path, DllGetClassObjectFn& entry) {
        std::lock_guard lock(mutex_);
        auto it = loaded_.find(path);
        if (it == loaded_.end()) return false;
        entry = it->second;
        return true;
    }

    bool Insert(const std::string& path, DllGetClassObjectFn entry) {
        std::lock_guard lock(mutex_);
        return loaded_.emplace(path, entry).second;
    }

    std::mutex mutex_;
    std::map<std::string, DllGetClassObjectFn> loaded_;
};

ServerLibraries& Libraries() {
    static ServerLibraries libraries;
    return libraries;
}

HRESULT FromInprocServer(REFCLSID clsid, REFIID iid, void** object) {
    std::string path;
    HRESULT hr = InprocServerPath(clsid, path);
    if (FAILED(hr)) return hr;
    DllGetClassObjectFn entry = nullptr;
    hr = Libraries().EntryPoint(path, entry);
    if (FAILED(hr)) return hr;
    return entry(clsid, iid, object);
}

}  // namespace

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
    if (!progId || !clsid) return E_INVALIDARG;
    const std::string name = qy::Utf16ToUtf8(progId);
    if (!IsWellFormedProgId(name)) return CO_E_CLASSSTRING;
    std::string text;
    const LONG error = qy::RegGetString(HKEY_CLASSES_ROOT, name + "\\CLSID", "", text);
    if (error == ERROR_INVALID_DATA) return CO_E_CLASSSTRING;
    const HRESULT hr = FromRegistryError(error, REGDB_E_CLASSNOTREG);
    if (FAILED(hr)) return hr;
    CLSID parsed{};
    if (!qy::GuidFromString(text, parsed)) return CO_E_CLASSSTRING;
    *clsid = parsed;
    return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
    if (!progId) return E_INVALIDARG;
    *progId = nullptr;
    std::string text;
    const HRESULT hr = FromRegistryError(qy::RegGetString(HKEY_CLASSES_ROOT, ClassKey(clsid) + "\\ProgID", "", text),
                                         REGDB_E_CLASSNOTREG);
    if (FAILED(hr)) return hr;
    if (text.empty()) return REGDB_E_CLASSNOTREG;
    const std::u16string wide = qy::Utf8ToUtf16(text);
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
    if (!out) return E_OUTOFMEMORY;
    wide.copy(out, wide.size());
    out[wide.size()] = u'\0';
    *progId = out;
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsContext, void* /*serverInfo: no remote servers*/, REFIID iid,
                         void** object) {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    if (!qy::IsComInitializedOnThisThread()) return CO_E_NOTINITIALIZED;
    if ((clsContext & CLSCTX_ALL) == 0) return E_INVALIDARG;
    if (IUnknown* classObject = Classes().Find(clsid, clsContext)) {
        const HRESULT hr = classObject->QueryInterface(iid, object);
        classObject->Release();
        return hr;
    }
    // Only in-process servers can be started here: there is no out-of-process activation.
    if ((clsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    return FromInprocServer(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID iid, void** object) {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, clsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(outer, iid, object);
    factory->Release();
    return hr;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD clsContext, DWORD flags, DWORD* cookie) {
    if (!classObject || !cookie) return E_INVALIDARG;
    *cookie = 0;
    if (!qy::IsComInitializedOnThisThread()) return CO_E_NOTINITIALIZED;
    if ((clsContext & CLSCTX_ALL) == 0) return E_INVALIDARG;
    return Classes().Register(clsid, classObject, clsContext, flags, *cookie);
}

HRESULT CoRevokeClassObject(DWORD cookie) {
    IUnknown* object = Classes().Revoke(cookie);
    if (!object) return CO_E_OBJNOTREG;
    object->Release();
    return S_OK;
}

HRESULT CoSuspendClassObjects() {
    Classes().Suspend();
    return S_OK;
}

HRESULT CoResumeClassObjects() {
    Classes().Resume();
    return S_OK;
}
