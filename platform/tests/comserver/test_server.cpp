// A small in-process COM server for the activation and dispatch tests: one automation class, "Widget",
// built on DispatchObject, created through its class factory and registered by its own DllRegisterServer.
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "platform/com/com_api.h"
#include "platform/com/dispatch_object.h"
#include "platform/tests/comserver/class_factory.h"
#include "platform/tests/comserver/test_server_ids.h"
#include "platform/win32/library.h"
#include "platform/win32/registry.h"

namespace {

// The severity bit is set, so FAILED() holds for it. DllRegisterServer returns this one code
// whichever step failed.
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

// The handlers capture this, so the member table is valid only while this object lives at this
// address. Handlers that touch the label, the keys or the selection take mutex_ first.
class Widget : public qy::DispatchObject<> {
public:
    Widget() : DispatchObject(qytest::kWidgetProgId) {
        // The lambda returns a std::string by value, so the copy is made while the lock is still
        // held.
        AddPropertyGet(qytest::kLabel, "Label", [this] {
            std::lock_guard lock(mutex_);
            return label_;
        });
        AddPropertyPut(qytest::kLabel, "Label", [this](std::string value) {
            std::lock_guard lock(mutex_);
            label_ = std::move(value);
        });
        // In a put the last parameter is the value, so key travels as the value and create as its
        // parameter.
        AddPropertyPut(qytest::kSelect, "Select", [this](bool create, std::string key) { Select(create, key); });
        AddPropertyGet(qytest::kSelected, "Selected", [this] {
            std::lock_guard lock(mutex_);
            return selected_;
        });
        // Describe("a", 2, 3, 1.5, true) gives "a|2|3|1.5|1". Only the numbers go through the
        // fixed buffer; text of any length is joined outside it.
        AddMethod(qytest::kDescribe, "Describe", [](std::string text, SHORT s, LONG l, double d, bool b) {
            char numbers[96];
            std::snprintf(numbers, sizeof numbers, "|%d|%d|%g|%d", s, l, d, b ? 1 : 0);
            return text + numbers;
        });
        AddMethod(qytest::kFail, "Fail", [](LONG scode, std::string text) -> void {
            throw qy::DispatchError{static_cast<SCODE>(scode), std::move(text)};
        });
        // The strong registration holds its own reference, so the widget outlives its client's
        // last Release until the cookie is revoked.
        AddMethod(qytest::kAnnounce, "Announce", [this] {
            DWORD cookie = 0;
            const HRESULT hr = RegisterActiveObject(static_cast<IDispatch*>(this), qytest::kWidgetClsid,
                                                    ACTIVEOBJECT_STRONG, &cookie);
            if (FAILED(hr)) throw qy::DispatchError{hr, "cannot register as running"};
            return static_cast<LONG>(cookie);
        });
    }

private:
    // Both checks come before any change, so a refused call leaves keys_ and selected_ as they
    // were.
    void Select(bool create, const std::string& key) {
        std::lock_guard lock(mutex_);
        const bool exists = keys_.count(key) != 0;
        if (create && exists) throw qy::DispatchError{qytest::kDuplicateKey, "key exists: " + key};
        if (!create && !exists) throw qy::DispatchError{E_FAIL, "no such key: " + key};
        // For a key that is only being selected, the insert changes nothing.
        keys_.insert(key);
        selected_ = key;
    }

    std::mutex mutex_;
    std::string label_;
    std::set<std::string> keys_;
    std::string selected_;
};

bool SetClassesValue(const std::string& key, const std::string& value) {
    return qy::RegSetString(HKEY_CLASSES_ROOT, key, "", value) == ERROR_SUCCESS;
}

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // *object is already null here, so a refused class never leaves a stale pointer with the
    // caller.
    if (clsid != qytest::kWidgetClsid) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new qytest::ClassFactory<Widget>;
    const HRESULT hr = factory->QueryInterface(riid, object);
    // Drops the creation reference. After a successful query the caller's remains; after a refused
    // one this was the last.
    factory->Release();
    return hr;
}

extern "C" HRESULT DllRegisterServer() {
    const std::string progId = qytest::kWidgetProgId;
    const std::string clsid = qy::GuidToString(qytest::kWidgetClsid);
    // The function's own address identifies the module to register, so no file name is fixed here.
    const std::string path = qy::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
    // The chain stops at the first failure, and values written before it stay in the registry.
    const bool ok = !path.empty() && SetClassesValue(progId, "QY test widget") &&
                    SetClassesValue(progId + "\\CLSID", clsid) && SetClassesValue("CLSID\\" + clsid, "QY test widget") &&
                    SetClassesValue("CLSID\\" + clsid + "\\ProgID", progId) &&
                    SetClassesValue("CLSID\\" + clsid + "\\InprocServer32", path);
    return ok ? S_OK : SELFREG_E_CLASS;
}
