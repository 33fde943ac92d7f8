#pragma once
// The COM library calls: per-thread initialisation (apartments), activation through the class table and
// the registry, and the running-object table. Everything runs in-process: there is no out-of-process
// activation, so a class registered for a local or remote server is reached by the clients of this process.
#include "platform/com/unknown.h"
#include "platform/win32/types.h"

// CoInitializeEx modes and options.
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

// Server contexts.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// CoRegisterClassObject flags.
constexpr DWORD REGCLS_SINGLEUSE = 0x0;
constexpr DWORD REGCLS_MULTIPLEUSE = 0x1;
constexpr DWORD REGCLS_MULTI_SEPARATE = 0x2;
constexpr DWORD REGCLS_SUSPENDED = 0x4;

// RegisterActiveObject flags.
constexpr DWORD ACTIVEOBJECT_STRONG = 0x0;
constexpr DWORD ACTIVEOBJECT_WEAK = 0x1;

// A second running object registered under a CLSID that already has one (the first stays the one found).
constexpr HRESULT MK_S_MONIKERALREADYREGISTERED = static_cast<HRESULT>(0x000401E7u);

// Apartments, counted per thread. The first CoInitializeEx of a thread gives S_OK, each further call in the
// same mode S_FALSE (and counts), a call in the other mode RPC_E_CHANGED_MODE (not counted). Each counted
// call is paired with one CoUninitialize; the mode is forgotten when the count returns to 0. reserved must be
// null. OleInitialize is an apartment-threaded initialisation paired with OleUninitialize.
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
HRESULT OleInitialize(void* reserved);
void OleUninitialize();

// ProgID <-> CLSID through HKEY_CLASSES_ROOT. CLSIDFromProgID needs no initialisation: REGDB_E_CLASSNOTREG
// when the ProgID has no "CLSID" key, CO_E_CLASSSTRING when the ProgID or the stored text is malformed.
// ProgIDFromCLSID hands out a string from CoTaskMemAlloc that the caller frees.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);

// Activation. The class table (CoRegisterClassObject) is searched first, then HKEY_CLASSES_ROOT
// "CLSID\{...}\InprocServer32", whose library is loaded once and kept for the life of the process.
// CO_E_NOTINITIALIZED on a thread that has not initialised COM; REGDB_E_CLASSNOTREG when neither knows the
// class for the context; CO_E_DLLNOTFOUND when the library does not load; CO_E_ERRORINDLL when it has no
// DllGetClassObject. Aggregation is left to the class factory.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsContext, void* serverInfo, REFIID iid, void** object);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID iid, void** object);

// Class table. The table holds a reference on the class object until it is revoked. REGCLS_MULTIPLEUSE for
// CLSCTX_LOCAL_SERVER also serves in-process requests; REGCLS_SINGLEUSE serves one request; REGCLS_SUSPENDED
// serves none until CoResumeClassObjects. CO_E_OBJISREG when the class is already served in that context.
// Registrations are process-wide and last until revoked, whichever thread revokes them.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD clsContext, DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);  // CO_E_OBJNOTREG for an unknown cookie
HRESULT CoSuspendClassObjects();
HRESULT CoResumeClassObjects();

// Running-object table, keyed by CLSID. A strong registration holds a reference until revoked; a weak one
// holds none, so it must be revoked while its object is still referenced by someone else (a revoke from the
// object's own destructor races with a GetActiveObject on another thread). GetActiveObject
// hands out the earliest registration still present (MK_E_UNAVAILABLE when none). Revoking works on any
// thread, initialised or not, so that clean-up never fails; E_INVALIDARG for an unknown cookie.
HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, DWORD flags, DWORD* cookie);
HRESULT RevokeActiveObject(DWORD cookie, void* reserved);
HRESULT GetActiveObject(REFCLSID clsid, void* reserved, IUnknown** object);

namespace qy {
// True while the calling thread holds a counted COM initialisation.
bool IsComInitializedOnThisThread();
}  // namespace qy
