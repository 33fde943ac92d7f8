#include "opc/module/server_class_factory.h"

#include "opc/module/module.h"
#include "opc/server/opc_server.h"

namespace qy::opc {

HRESULT ServerClassFactory::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

HRESULT ServerClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // An aggregating object must ask for the server's own IUnknown: any other interface would hand it a
    // pointer whose IUnknown is its own.
    if (outer != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    COPCServer* server = nullptr;
    if (const HRESULT hr = COPCServer::Create(outer, &server); FAILED(hr)) return hr;
    IUnknown* own = server->NonDelegatingUnknown();
    const HRESULT hr = own->QueryInterface(riid, object);
    own->Release();
    return hr;
}

HRESULT ServerClassFactory::LockServer(BOOL lock) {
    if (lock) {
        Module::Instance().Lock();
    } else {
        Module::Instance().Unlock();
    }
    return S_OK;
}

}  // namespace qy::opc
