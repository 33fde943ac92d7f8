#include "framework/api/exports_gate.h"

#include <array>
#include <atomic>
#include <mutex>
#include <utility>

#include "framework/api/server_app.h"
#include "framework/api/server_lifecycle.h"
#include "framework/base/status_codes.h"
#include "framework/base/vartypes.h"
#include "platform/win32/sync.h"

namespace qy {
namespace {

// Exports in progress that were called from inside a host callback without a hold of their own, and
// writers that have announced themselves. Both are read in the opposite order to the one they are written
// in (each side writes its own counter, then reads the other's; sequentially consistent), so a callback's
// export and a writer can never both miss each other.
std::atomic<int> callbackExports{0};
std::atomic<int> writersPending{0};

thread_local int hostCallbackDepth = 0;

// Calls inside the exports (over all threads, and the calling thread's own), and whether the teardown has
// begun. Plain atomics with constant initialisation: they outlive every object the teardown destroys. The
// same opposite-order rule as above: an export counts itself, then reads the flag; the teardown sets the
// flag, then reads the count; so an export either sees the flag or is waited for.
std::atomic<int> exportsInside{0};
thread_local int ownExports = 0;
std::atomic<bool> tearingDown{false};

class HostCallbackMark {
public:
    HostCallbackMark() noexcept { ++hostCallbackDepth; }
    ~HostCallbackMark() { --hostCallbackDepth; }
    HostCallbackMark(const HostCallbackMark&) = delete;
    HostCallbackMark& operator=(const HostCallbackMark&) = delete;
};

// Hosts pass one or two callback functions each; 32 distinct ones is far beyond any host of the suite.
constexpr std::size_t kTrampolines = 32;
std::array<std::atomic<CompletionCallback>, kTrampolines> hostCallbacks{};

template <std::size_t N>
void Trampoline(DWORD item, DWORD status, void* buffer, DWORD size, double time, DWORD userData) {
    const HostCallbackMark mark;
    hostCallbacks[N].load(std::memory_order_acquire)(item, status, buffer, size, time, userData);
}

template <std::size_t... N>
constexpr std::array<CompletionCallback, sizeof...(N)> MakeTrampolines(std::index_sequence<N...>) {
    return {&Trampoline<N>...};
}
constexpr std::array<CompletionCallback, kTrampolines> kTrampolineTable =
    MakeTrampolines(std::make_index_sequence<kTrampolines>{});

}  // namespace

TeardownGate::TeardownGate() noexcept {
    exportsInside.fetch_add(1);
    ++ownExports;
    open_ = !tearingDown.load();
}

TeardownGate::~TeardownGate() {
    --ownExports;
    exportsInside.fetch_sub(1);
    if (tearingDown.load()) {
        exportsInside.notify_all();
    }
}

void TeardownGate::BeginTeardown() noexcept {
    tearingDown.store(true);
    for (int inside = exportsInside.load(); inside > ownExports; inside = exportsInside.load()) {
        exportsInside.wait(inside);
    }
}

ExportScope::ExportScope() noexcept : status_(status::kGeneralFailure) {
    if (!gate_.open()) {
        status_ = status::kNotInitialized;
        return;
    }
    TheVEXASrvrDLL().AttachCallingThread();
    ServerStateLock& lock = ServerStateLock::Global();
    if (lock.HoldDepth() == 0 && InsideHostCallback()) {
        callbackExports.fetch_add(1);
        if (writersPending.load() > 0) {
            callbackExports.fetch_sub(1);
            callbackExports.notify_all();
            status_ = status::kShutdown;
            return;
        }
        counted_ = true;
    }
    lock.AcquireShared();
    held_ = true;
    status_ = ServerState();
}

ExportScope::~ExportScope() {
    if (held_) {
        ServerStateLock::Global().Release();
    }
    if (counted_) {
        callbackExports.fetch_sub(1);
        callbackExports.notify_all();
    }
}

WriterAnnouncement::WriterAnnouncement() noexcept {
    writersPending.fetch_add(1);
    for (int inside = callbackExports.load(); inside != 0; inside = callbackExports.load()) {
        callbackExports.wait(inside);
    }
}

WriterAnnouncement::~WriterAnnouncement() { writersPending.fetch_sub(1); }

bool InsideHostCallback() noexcept { return hostCallbackDepth > 0; }

CompletionCallback MarkedCallback(CompletionCallback host) noexcept {
    static CriticalSection lock;
    std::lock_guard guard(lock);
    for (std::size_t i = 0; i < kTrampolines; ++i) {
        CompletionCallback known = hostCallbacks[i].load(std::memory_order_acquire);
        if (known == host) {
            return kTrampolineTable[i];
        }
        if (known == nullptr) {
            hostCallbacks[i].store(host, std::memory_order_release);
            return kTrampolineTable[i];
        }
    }
    return host;
}

DWORD CheckElementCount(std::int64_t count, VARTYPE type) noexcept {
    if (count < 0 || count > INT32_MAX) {
        return status::kItemTooLarge;
    }
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * ElementSize(type);
    return bytes > UINT32_MAX ? status::kItemTooLarge : status::kSuccess;
}

}  // namespace qy
