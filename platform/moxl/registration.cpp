// Self-registration: HKEY_CLASSES_ROOT ProgID -> CLSID -> InprocServer32 (this library's own path) for
// every creatable class, so that CoCreateInstance finds the objects by ProgID.
#include <string>

#include "platform/com/com_api.h"
#include "platform/moxl/class_table.h"
#include "platform/moxl/moxl_setup.h"
#include "platform/win32/library.h"
#include "platform/win32/registry.h"

namespace {

// Returned for each failure here: the library path is unknown, a value cannot be written or a key
// cannot be deleted.
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

bool SetClassesValue(const std::string& key, const std::string& value) {
    return qy::RegSetString(HKEY_CLASSES_ROOT, key, "", value) == ERROR_SUCCESS;
}

// A key that is already missing counts as deleted, so unregistering twice, or after a registration
// that stopped halfway, still succeeds.
bool IsGoneOrDeleted(LONG result) { return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND; }

// An address that is certainly inside this library, whatever another module of the process exports.
void InsideThisLibrary() {}

}  // namespace

// Finds the library path before writing anything, so an unknown path leaves the registry as it
// was. Stops at the first class that fails; keys written up to then stay until UnregisterClasses
// removes them.
HRESULT qy::moxl::RegisterClasses() {
    const std::string path = qy::ModulePathOf(reinterpret_cast<const void*>(&InsideThisLibrary));
    if (path.empty()) return SELFREG_E_CLASS;
    for (const qy::moxl::ClassEntry& entry : qy::moxl::Classes()) {
        const std::string progId = entry.progId;
        const std::string classKey = "CLSID\\" + qy::GuidToString(entry.clsid);
        // The chain stops at the first failed write, so the InprocServer32 path goes in only after
        // the other four values.
        const bool ok = SetClassesValue(progId, entry.description) &&
                        SetClassesValue(progId + "\\CLSID", qy::GuidToString(entry.clsid)) &&
                        SetClassesValue(classKey, entry.description) &&
                        SetClassesValue(classKey + "\\ProgID", progId) &&
                        SetClassesValue(classKey + "\\InprocServer32", path);
        if (!ok) return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT qy::moxl::UnregisterClasses() {
    bool ok = true;
    for (const qy::moxl::ClassEntry& entry : qy::moxl::Classes()) {
        // The deletion stands left of && so that it runs even when ok is already false; the other
        // way round, one failure would skip all later keys.
        ok = IsGoneOrDeleted(RegDeleteTree(HKEY_CLASSES_ROOT, entry.progId)) && ok;
        const std::string classKey = "CLSID\\" + qy::GuidToString(entry.clsid);
        ok = IsGoneOrDeleted(RegDeleteTree(HKEY_CLASSES_ROOT, classKey.c_str())) && ok;
    }
    return ok ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT DllRegisterServer() { return qy::moxl::RegisterClasses(); }
extern "C" HRESULT DllUnregisterServer() { return qy::moxl::UnregisterClasses(); }
