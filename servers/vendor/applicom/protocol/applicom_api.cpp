#include "servers/vendor/applicom/protocol/applicom_api.h"

#include <vector>

#include "platform/win32/registry.h"
#include "servers/vendor/applicom/protocol/applicom_status.h"

namespace qy::applicom {
namespace {

constexpr DWORD kGeneralFailure = 32800;
constexpr const char* kLibraryName = "Applicom.dll";

template <typename Fn>
bool Resolve(HMODULE module, const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(GetProcAddress(module, name));
    return out != nullptr;
}

// In the order the server has always resolved them; the first missing one ends the bind.
bool ResolveAll(HMODULE module, ApplicomApi& a) {
    return Resolve(module, "initbus", a.initbus) && Resolve(module, "exitbus", a.exitbus) &&
           Resolve(module, "masterinfo", a.masterinfo) && Resolve(module, "EquipmentInfo", a.EquipmentInfo) &&
           Resolve(module, "AppGetCycParam", a.AppGetCycParam) && Resolve(module, "AppDestroyCyc", a.AppDestroyCyc) &&
           Resolve(module, "confdb", a.confdb) && Resolve(module, "getevent", a.getevent) &&
           Resolve(module, "setevent", a.setevent) && Resolve(module, "createcyc", a.createcyc) &&
           Resolve(module, "transcyc", a.transcyc) && Resolve(module, "writepackbit", a.writepackbit) &&
           Resolve(module, "writepackqbit", a.writepackqbit) && Resolve(module, "writepackbyte", a.writepackbyte) &&
           Resolve(module, "writepackqbyte", a.writepackqbyte) && Resolve(module, "writeword", a.writeword) &&
           Resolve(module, "writeqword", a.writeqword) && Resolve(module, "writedword", a.writedword) &&
           Resolve(module, "writefword", a.writefword) && Resolve(module, "getbit", a.getbit) &&
           Resolve(module, "getpackbit", a.getpackbit) && Resolve(module, "getpackbyte", a.getpackbyte) &&
           Resolve(module, "getword", a.getword) && Resolve(module, "getdword", a.getdword) &&
           Resolve(module, "getfword", a.getfword) && Resolve(module, "setbit", a.setbit) &&
           Resolve(module, "setpackbit", a.setpackbit) && Resolve(module, "setpackbyte", a.setpackbyte) &&
           Resolve(module, "setword", a.setword) && Resolve(module, "setdword", a.setdword) &&
           Resolve(module, "setfword", a.setfword);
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
        if (result != ERROR_SUCCESS || read != size || (type != REG_SZ && type != REG_EXPAND_SZ)) {
            status = kGeneralFailure;
        } else {
            std::string text(bytes.begin(), bytes.end());
            out = text.substr(0, text.find('\0'));
        }
    } else if (result != ERROR_FILE_NOT_FOUND) {
        status = kGeneralFailure;
    }
    RegCloseKey(key);
    return status;
}

DWORD ApplicomLibrary::Load() {
    if (module_ != nullptr) return 0;
    std::string folder;
    ReadApplicomPath(folder);  // a missing key or value leaves the folder empty, and the second try fails
    HMODULE module = LoadLibrary(kLibraryName);
    if (module == nullptr && !folder.empty()) module = LoadLibrary((folder + "\\" + kLibraryName).c_str());
    if (module == nullptr) return status::kLibraryMissing;
    ApplicomApi api;
    if (!ResolveAll(module, api)) {
        FreeLibrary(module);
        return status::kLibraryMismatch;
    }
    module_ = module;
    api_ = api;
    return 0;
}

void ApplicomLibrary::Unload() {
    if (module_ == nullptr) return;
    FreeLibrary(module_);
    module_ = nullptr;
    api_ = ApplicomApi{};
}

}  // namespace qy::applicom
