#pragma once
// The Modbus Plus network library, netlib.dll, bound by ordinal: 6 opens a path (path text, adapter) to a
// handle (0 on failure), 9 closes it, 4 sends a request (handle, length, bytes, time-out byte) and 5 receives
// the reply into a 256-byte area (handle, area, time-out byte); 4, 5 and 9 return the library's status.
#include <cstdint>

#include "platform/win32/library.h"
#include "platform/win32/types.h"

namespace qy::modbusplus {

struct NetlibApi {
    using OpenFn = std::uint32_t (*)(const char* path, std::int32_t adapter);
    using CloseFn = std::int32_t (*)(std::uint32_t handle);
    using SendFn = std::int32_t (*)(std::uint32_t handle, std::int32_t length, const BYTE* request, BYTE timeout);
    using ReceiveFn = std::int32_t (*)(std::uint32_t handle, BYTE* reply, BYTE timeout);

    HMODULE module = nullptr;
    OpenFn open = nullptr;
    CloseFn close = nullptr;
    SendFn send = nullptr;
    ReceiveFn receive = nullptr;
};

// Loads the library (by its plain name unless a path is given) and resolves the four ordinals: 0 with api
// filled, or 32830 when the library cannot be loaded or lacks one of them (it is freed again then and api
// left empty). A server that cannot reach its network library cannot start.
DWORD LoadNetlib(NetlibApi& api, const char* path = "netlib.dll");
// Frees the library and empties api; nothing for an api that holds none.
void FreeNetlib(NetlibApi& api);

}  // namespace qy::modbusplus
