#include "bridges/gelwick/host_table.h"

#include <atomic>
#include <cstring>

#include "bridges/hostforms/host_binding.h"
#include "platform/win32/library.h"

namespace qy::bridges::gelwick {
namespace {

std::atomic<const unsigned char*> hostTable{nullptr};

const unsigned char* Table() {
    const unsigned char* table = hostTable.load(std::memory_order_acquire);
    if (table != nullptr) return table;
    BindHostFunctionTable();
    return hostTable.load(std::memory_order_acquire);
}

template <typename F>
F TableFunction(std::uint32_t offset) {
    F function = nullptr;
    std::memcpy(&function, Table() + offset, sizeof function);
    return function;
}

}  // namespace

void BindHostFunctionTable() {
    if (hostTable.load(std::memory_order_acquire) != nullptr) return;
    HMODULE program = GetModuleHandle(nullptr);
    const auto table = program == nullptr ? nullptr : reinterpret_cast<const unsigned char*>(GetProcAddress(program, "GNRTTable"));
    // No exit handler waits for a lock of the proxy's or finds its records gone (they are never destroyed):
    // the process ends through the normal exit, the program's own exit handlers run.
    if (table == nullptr) EndWithoutHost("GRAPHLON.LIB was not called from a Graphlon process.", HostlessExit::Normal);
    hostTable.store(table, std::memory_order_release);
}

std::int32_t HostResizeHandle(GnHandle handle, std::int32_t size) {
    return TableFunction<decltype(&DSSetHandleSize)>(kGnTableResizeOffset)(handle, size);
}

std::int32_t HostOccur(GnOccurrence occurrence) {
    return TableFunction<decltype(&Occur)>(kGnTableOccurOffset)(occurrence);
}

}  // namespace qy::bridges::gelwick
