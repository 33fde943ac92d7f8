/*
 * Binds Applicom.dll at run time, so a machine without it gets an error code rather than a program
 * that cannot start. Loading reads the folder from the registry, tries the plain name and then
 * that folder, and fills a table of entry points by name. Module handle and table are stored
 * together once the binding is accepted and cleared together on release, so the table never
 * outlives the hold.
 */
#include "servers/vendor/applicom/protocol/applicom_api.h"

#include <vector>

#include "framework/base/status_codes.h"
#include "platform/win32/registry.h"
#include "servers/vendor/applicom/protocol/applicom_status.h"

namespace qy::applicom {
namespace {

using qy::status::kGeneralFailure;
constexpr const char* kLibraryName = "Applicom.dll";

// Nothing checks that Fn fits the function found: a wrong signature in the table shows only when
// the entry is called.
template <typename Fn>
bool Resolve(HMODULE module, const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(GetProcAddress(module, name));
    return out != nullptr;
}

// Every entry point, in the order the server has always resolved them: true when all were found.
bool ResolveAll(HMODULE module, ApplicomApi& a) {
    bool all = true;
    // Resolve stands left of && so that it runs even after a miss. Turned round, the first missing
    // name would leave every later entry null, and an Available binding would lose entries the
    // library does have.
    all = Resolve(module, "initbus", a.initbus) && all;
    all = Resolve(module, "exitbus", a.exitbus) && all;
    all = Resolve(module, "masterinfo", a.masterinfo) && all;
    all = Resolve(module, "EquipmentInfo", a.EquipmentInfo) && all;
    all = Resolve(module, "AppGetCycParam", a.AppGetCycParam) && all;
    all = Resolve(module, "AppDestroyCyc", a.AppDestroyCyc) && all;
    all = Resolve(module, "confdb", a.confdb) && all;
    all = Resolve(module, "getevent", a.getevent) && all;
    all = Resolve(module, "setevent", a.setevent) && all;
    all = Resolve(module, "createcyc", a.createcyc) && all;
    all = Resolve(module, "transcyc", a.transcyc) && all;
    all = Resolve(module, "writepackbit", a.writepackbit) && all;
    all = Resolve(module, "writepackqbit", a.writepackqbit) && all;
    all = Resolve(module, "writepackbyte", a.writepackbyte) && all;
    all = Resolve(module, "writepackqbyte", a.writepackqbyte) && all;
    all = Resolve(module, "writeword", a.writeword) && all;
    all = Resolve(module, "writeqword", a.writeqword) && all;
    all = Resolve(module, "writedword", a.writedword) && all;
    all = Resolve(module, "writefword", a.writefword) && all;
    all = Resolve(module, "getbit", a.getbit) && all;
    all = Resolve(module, "getpackbit", a.getpackbit) && all;
    all = Resolve(module, "getpackbyte", a.getpackbyte) && all;
    all = Resolve(module, "getword", a.getword) && all;
    all = Resolve(module, "getdword", a.getdword) && all;
    all = Resolve(module, "getfword", a.getfword) && all;
    all = Resolve(module, "setbit", a.setbit) && all;
    all = Resolve(module, "setpackbit", a.setpackbit) && all;
    all = Resolve(module, "setpackbyte", a.setpackbyte) && all;
    all = Resolve(module, "setword", a.setword) && all;
    all = Resolve(module, "setdword", a.setdword) && all;
    all = Resolve(module, "setfword", a.setfword) && all;
    return all;
}

}  // namespace

DWORD ReadApplicomPath(std::string& out) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\APPLICOM\\SYSTEM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return kGeneralFailure;
    DWORD type = 0, size = 0;
    LONG result = RegQueryValueEx(key, "Path", nullptr, &type, nullptr, &size);
    DWORD status = 0;
    if (result == ERROR_SUCCESS) {
        std::vector<BYTE> bytes(size);
        DWORD read = size;
        result = RegQueryValueEx(key, "Path", nullptr, &type, bytes.data(), &read);
        // The value is read in two calls, size first, and may change in between: a longer one
        // fails the second call and a shorter one gives read below size, so both are refused.
        if (result != ERROR_SUCCESS || read != size || (type != REG_SZ && type != REG_EXPAND_SZ)) {
            status = kGeneralFailure;
        } else {
            std::string text(bytes.begin(), bytes.end());
            // The stored string may lack its terminator; find then gives npos and substr keeps the
            // whole text.
            out = text.substr(0, text.find('\0'));
        }
    } else if (result != ERROR_FILE_NOT_FOUND) {
        status = kGeneralFailure;
    }
    RegCloseKey(key);
    return status;
}

DWORD ApplicomLibrary::Load(Binding binding) {
    // LoadLibrary counts references and a repeated Load takes no further one, so a single Unload
    // releases the hold.
    if (module_ != nullptr) return 0;
    std::string folder;
    ReadApplicomPath(folder);  // a missing key or value leaves the folder empty, and the second try fails
    HMODULE module = LoadLibrary(kLibraryName);
    if (module == nullptr && !folder.empty()) module = LoadLibrary((folder + "\\" + kLibraryName).c_str());
    if (module == nullptr) return status::kLibraryMissing;
    ApplicomApi api;
    const bool whole = ResolveAll(module, api);
    if (!whole && binding == Binding::Whole) {
        FreeLibrary(module);
        return status::kLibraryMismatch;
    }
    module_ = module;
    api_ = api;
    // Under an Available binding a non-zero answer can come with the library loaded: Loaded()
    // tells, not the code.
    return whole ? 0 : status::kLibraryMismatch;
}

void ApplicomLibrary::Unload() {
    // Lets Unload run twice, as the destructor calls it again after an explicit one; after Abandon
    // there is nothing to free.
    if (module_ == nullptr) return;
    FreeLibrary(module_);
    module_ = nullptr;
    api_ = ApplicomApi{};
}

}  // namespace qy::applicom
