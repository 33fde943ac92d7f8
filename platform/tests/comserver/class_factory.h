#pragma once
// A class factory for any default-constructible COM class of the tests and the test server.
#include "platform/com/unknown.h"

namespace qytest {

template <typename T>
class ClassFactory : public qy::ComObject<IClassFactory> {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* instance = new T;
        const HRESULT hr = instance->QueryInterface(riid, object);
        instance->Release();
        return hr;
    }

    // The libraries stay loaded for the life of the process, so there is nothing to lock.
    HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace qytest
