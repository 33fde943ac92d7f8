/*
 * Binds the library's entry points by ordinal into a table of typed pointers, all or nothing. Load
 * resolves into a local table and publishes module and table together only when no ordinal is
 * missing; Unload undoes both.
 */
#include "servers/vendor/allen-bradley/protocol/dtl_api.h"

namespace qy::ab {
namespace {

constexpr DWORD kInitializationFailed = 32810;

template <typename Fn>
bool Resolve(HMODULE module, WORD ordinal, Fn& out, std::string& failure) {
    // The pointer type comes from the member passed as out, so nothing checks that an ordinal
    // matches its signature.
    out = reinterpret_cast<Fn>(GetProcAddress(module, MAKEINTRESOURCE(ordinal)));
    // Only the first miss is kept: with 19 and 94 both absent, the text names 19.
    if (out == nullptr && failure.empty()) failure = "the library lacks ordinal " + std::to_string(ordinal);
    return out != nullptr;
}

bool ResolveAll(HMODULE module, DtlApi& a, std::string& failure) {
    bool all = Resolve(module, 2, a.Init, failure);
    // Resolve stands left of && so that it still runs after an earlier miss.
    all = Resolve(module, 75, a.Uninit, failure) && all;
    all = Resolve(module, 50, a.StatusText, failure) && all;
    all = Resolve(module, 19, a.DefinitionsAvailable, failure) && all;
    all = Resolve(module, 17, a.Define, failure) && all;
    all = Resolve(module, 35, a.Undefine, failure) && all;
    all = Resolve(module, 94, a.Read, failure) && all;
    all = Resolve(module, 95, a.Write, failure) && all;
    all = Resolve(module, 137, a.DriverList, failure) && all;
    all = Resolve(module, 138, a.DriverOpen, failure) && all;
    all = Resolve(module, 139, a.DriverClose, failure) && all;
    all = Resolve(module, 8, a.MaskEmpty, failure) && all;
    all = Resolve(module, 9, a.MaskAdd, failure) && all;
    all = Resolve(module, 10, a.MaskRemove, failure) && all;
    all = Resolve(module, 11, a.MaskTest, failure) && all;
    all = Resolve(module, 12, a.IdReset, failure) && all;
    all = Resolve(module, 13, a.IdSignal, failure) && all;
    return Resolve(module, 7, a.Wait, failure) && all;
}

}  // namespace

DWORD DtlLibrary::Load(const char* path) {
    // While a library is held, path is ignored; another one needs Unload first.
    if (module_ != nullptr) return 0;
    failure_.clear();
    HMODULE module = LoadLibrary(path);
    if (module == nullptr) {
        failure_ = std::string(path != nullptr ? path : "(no name)") + " cannot be loaded";
        return kInitializationFailed;
    }
    DtlApi api;
    if (!ResolveAll(module, api, failure_)) {
        failure_ = std::string(path) + ": " + failure_;
        FreeLibrary(module);
        return kInitializationFailed;
    }
    module_ = module;
    api_ = api;
    return 0;
}

void DtlLibrary::Unload() {
    if (module_ == nullptr) return;
    FreeLibrary(module_);
    module_ = nullptr;
    // Assigned in place: references from Api() stay valid, but their pointers are now null.
    api_ = DtlApi{};
}

}  // namespace qy::ab
