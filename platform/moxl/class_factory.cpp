// The library's COM entry point: one class factory per creatable class.
#include "platform/com/com_api.h"
#include "platform/moxl/class_table.h"

namespace qy::moxl {

namespace {

// Makes objects of the one class its table entry describes.
class ClassFactory : public ComObject<IClassFactory> {
public:
    explicit ClassFactory(const ClassEntry& entry) : entry_(entry) {}

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        IDispatch* created = entry_.create();
        const HRESULT hr = created->QueryInterface(riid, object);
        // Drops the constructor's reference. After a successful QueryInterface the caller's
        // reference keeps the object alive; after a failed one this release is the last and frees
        // it.
        created->Release();
        return hr;
    }

    // The library stays loaded for the life of the process, so there is nothing to lock.
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    // A reference, not a copy: the table behind Classes() must outlive every factory.
    const ClassEntry& entry_;
};

}  // namespace

}  // namespace qy::moxl

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    for (const qy::moxl::ClassEntry& entry : qy::moxl::Classes()) {
        if (entry.clsid != clsid) continue;
        auto* factory = new qy::moxl::ClassFactory(entry);
        const HRESULT hr = factory->QueryInterface(riid, object);
        // Gives up this function's own reference, leaving the factory to the caller if the
        // interface was granted.
        factory->Release();
        return hr;
    }
    // Reached only for an unknown CLSID; a known class asked for an unsupported interface returns
    // QueryInterface's error instead.
    return CLASS_E_CLASSNOTAVAILABLE;
}
