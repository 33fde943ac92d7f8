/*
 * Loads the network library and binds its four functions by ordinal, all or nothing: the caller's
 * api is written only once each of them has been found.
 */
#include "servers/vendor/modbus-plus/protocol/netlib_binding.h"

#include "framework/base/status_codes.h"

namespace qy::modbusplus {

namespace {

constexpr WORD kOpenOrdinal = 6;
constexpr WORD kCloseOrdinal = 9;
constexpr WORD kSendOrdinal = 4;
constexpr WORD kReceiveOrdinal = 5;

template <typename Fn>
bool Resolve(HMODULE module, WORD ordinal, Fn& fn) {
    // MAKEINTRESOURCE passes the ordinal in place of a name pointer. The cast is unchecked, so Fn
    // must match the exported function's real signature.
    fn = reinterpret_cast<Fn>(GetProcAddress(module, MAKEINTRESOURCE(ordinal)));
    return fn != nullptr;
}

}  // namespace

DWORD LoadNetlib(NetlibApi& api, const char* path) {
    NetlibApi bound;
    bound.module = LoadLibrary(path);
    if (bound.module == nullptr) return qy::status::kNetworkConnectionFailed;
    const bool all = Resolve(bound.module, kOpenOrdinal, bound.open) &&
                     Resolve(bound.module, kCloseOrdinal, bound.close) &&
                     Resolve(bound.module, kSendOrdinal, bound.send) &&
                     Resolve(bound.module, kReceiveOrdinal, bound.receive);
    if (!all) {
        FreeLibrary(bound.module);
        return qy::status::kNetworkConnectionFailed;
    }
    // This overwrites api without freeing a module it already holds, so free a loaded api first.
    api = bound;
    return qy::status::kSuccess;
}

void FreeNetlib(NetlibApi& api) {
    if (api.module != nullptr) FreeLibrary(api.module);
    // Clearing the handle makes a second call do nothing.
    api = NetlibApi{};
}

}  // namespace qy::modbusplus
