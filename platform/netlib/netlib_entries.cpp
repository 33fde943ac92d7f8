// The exports of netlib.dll's stand-in: the four entry points, named by the ordinal table, and the controls
// of netlib_control.h.
#include <cstring>

#include "platform/netlib/netlib_control.h"
#include "platform/netlib/netlib_slave_file.h"
#include "platform/netlib/netlib_state.h"

using qy::netlib::NetlibState;
using qy::netlib::Slave;

namespace {
// A run across processes starts from the slaves' memory in QY_NETLIB_SLAVES (netlib_slave_file.h).
[[gnu::constructor]] void LoadSlavesAtStart() { qy::netlib::LoadSlaveFile(NetlibState::Get()); }
}  // namespace

extern "C" {

// The ordinal table below names this function as text, which extern "C" keeps equal to its symbol.
// A rename must change the table too, since the compiler does not compare them.
__attribute__((visibility("default"))) std::uint32_t QyNetlibOpenPath(const char* path, std::int32_t adapter) {
    return NetlibState::Get().Open(path, adapter);
}
__attribute__((visibility("default"))) std::int32_t QyNetlibClosePath(std::uint32_t handle) {
    return NetlibState::Get().Close(handle);
}
__attribute__((visibility("default"))) std::int32_t QyNetlibSend(std::uint32_t handle, std::int32_t length,
                                                                 const std::uint8_t* request, std::uint8_t timeout) {
    const std::int32_t status = NetlibState::Get().Send(handle, length, request, timeout);
    // Runs whatever the status and before the caller sees it, so the saved state already covers a
    // write the request made. QyNetlibWriteMemory does not save; its change reaches the file with
    // the next send.
    qy::netlib::SaveSlaveFile(NetlibState::Get());
    return status;
}
__attribute__((visibility("default"))) std::int32_t QyNetlibReceive(std::uint32_t handle, std::uint8_t* reply,
                                                                    std::uint8_t timeout) {
    // Kept apart from Receive because the hook may block for as long as a test likes; held inside
    // the state's lock, it would stop other threads' calls too.
    NetlibState::Get().RunReceiveHook();
    return NetlibState::Get().Receive(handle, reply, timeout);
}

// Without this extern declaration the const array would have internal linkage and could not be
// looked up by name in the loaded file.
__attribute__((visibility("default"))) extern const QyOrdinalExport qy_ordinal_exports[];
const QyOrdinalExport qy_ordinal_exports[] = {{kNetlibSendOrdinal, "QyNetlibSend"},
                                              {kNetlibReceiveOrdinal, "QyNetlibReceive"},
                                              {kNetlibOpenOrdinal, "QyNetlibOpenPath"},
                                              {kNetlibCloseOrdinal, "QyNetlibClosePath"},
                                              {0, nullptr}};

// No save follows here, unlike after a send, so a slave file keeps its old content until the next
// send.
__attribute__((visibility("default"))) void QyNetlibReset() { NetlibState::Get().Reset(); }

__attribute__((visibility("default"))) int QyNetlibSetSlaveSize(std::int32_t adapter, const char* path,
                                                                std::uint32_t units) {
    return NetlibState::Get().SetSlaveSize(adapter, path, units);
}
// data needs one byte per unit for kinds 0 and 1 and two for kinds 3 and 4, so ten holding
// registers take 20 bytes. The last argument of Memory picks the direction: false reads, true
// writes.
__attribute__((visibility("default"))) int QyNetlibReadMemory(std::int32_t adapter, const char* path, int kind,
                                                              std::uint32_t first, std::uint32_t count, void* data) {
    return NetlibState::Get().Memory(adapter, path, kind, first, count, data, false);
}
__attribute__((visibility("default"))) int QyNetlibWriteMemory(std::int32_t adapter, const char* path, int kind,
                                                               std::uint32_t first, std::uint32_t count, void* data) {
    return NetlibState::Get().Memory(adapter, path, kind, first, count, data, true);
}
__attribute__((visibility("default"))) void QyNetlibSetLatency(unsigned microseconds) {
    NetlibState::Get().SetLatency(microseconds);
}
__attribute__((visibility("default"))) void QyNetlibSetTimeoutUnit(unsigned microseconds) {
    NetlibState::Get().SetTimeoutUnit(microseconds);
}
__attribute__((visibility("default"))) int QyNetlibInjectStatus(const char* entry, unsigned nth,
                                                                std::int32_t status) {
    return NetlibState::Get().Inject(entry, nth, status);
}
__attribute__((visibility("default"))) int QyNetlibSetSilent(std::int32_t adapter, const char* path, int silent) {
    return NetlibState::Get().WithSlave(adapter, path, [silent](Slave& slave) {
        slave.silent = silent != 0;
        return 0;
    });
}
__attribute__((visibility("default"))) int QyNetlibSetLateReplies(std::int32_t adapter, const char* path,
                                                                  unsigned count) {
    return NetlibState::Get().WithSlave(adapter, path, [count](Slave& slave) {
        // Replaces the number still pending instead of adding to it: 3 and then 1 leaves 1, and 0
        // cancels the rest.
        slave.lateReplies = count;
        return 0;
    });
}
__attribute__((visibility("default"))) int QyNetlibSetException(std::int32_t adapter, const char* path, int code) {
    return NetlibState::Get().WithSlave(adapter, path, [code](Slave& slave) {
        slave.exception = code;
        return 0;
    });
}
__attribute__((visibility("default"))) int QyNetlibAlterNextReply(std::int32_t adapter, const char* path,
                                                                  unsigned index, int value) {
    return NetlibState::Get().WithSlave(adapter, path, [index, value](Slave& slave) {
        // One pair is held, so a second call before the reply replaces the first; two bytes of the
        // same reply cannot be altered.
        slave.alter = std::pair(index, value);
        return 0;
    });
}
// Valid nth values for QyNetlibRequest run from 0 to this count less one. Once 4,096 are kept,
// each further request shifts them by one.
__attribute__((visibility("default"))) int QyNetlibRequestCount(std::int32_t adapter, const char* path) {
    return NetlibState::Get().WithSlave(adapter, path,
                                        [](Slave& slave) { return static_cast<int>(slave.requests.size()); });
}
__attribute__((visibility("default"))) int QyNetlibRequest(std::int32_t adapter, const char* path, unsigned nth,
                                                           std::uint8_t* out, unsigned capacity) {
    return NetlibState::Get().WithSlave(adapter, path, [&](Slave& slave) {
        if (nth >= slave.requests.size() || out == nullptr) return -1;
        const auto& bytes = slave.requests[nth];
        // Copies what fits but answers the full length, so a caller can tell a cut copy: an 8-byte
        // request with capacity 6 fills 6 bytes and answers 8.
        const std::size_t n = std::min<std::size_t>(bytes.size(), capacity);
        std::memcpy(out, bytes.data(), n);
        return static_cast<int>(bytes.size());
    });
}
__attribute__((visibility("default"))) unsigned QyNetlibCalls(const char* entry) {
    return NetlibState::Get().Calls(entry);
}
// What context points to must outlive the hook's last run, including a receive still held in the
// hook when it is removed.
__attribute__((visibility("default"))) void QyNetlibSetReceiveHook(QyNetlibHookFn hook, void* context) {
    NetlibState::Get().SetReceiveHook(hook, context);
}
__attribute__((visibility("default"))) unsigned QyNetlibOpenPaths() { return NetlibState::Get().OpenPaths(); }

}  // extern "C"
