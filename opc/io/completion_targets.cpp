#include "opc/io/completion_targets.h"

#include <limits>
#include <mutex>
#include <unordered_map>

#include "platform/win32/sync.h"

namespace qy::opc {

namespace {

struct Table {
    CriticalSection lock;
    std::unordered_map<DWORD, std::shared_ptr<CompletionTarget>> targets;
    DWORD lastId = 0;
};

Table& Targets() {
    static Table table;
    return table;
}

}  // namespace

DWORD RegisterCompletionTarget(std::shared_ptr<CompletionTarget> target) {
    Table& t = Targets();
    std::lock_guard guard(t.lock);
    if (t.targets.size() >= std::numeric_limits<DWORD>::max()) return 0;
    // Records live for one task each, so after a wrap the next free id is close by.
    do {
        ++t.lastId;
    } while (t.lastId == 0 || t.targets.contains(t.lastId));
    t.targets.emplace(t.lastId, std::move(target));
    return t.lastId;
}

void UnregisterCompletionTarget(DWORD serverHandle) {
    std::shared_ptr<CompletionTarget> last;  // released after the lock, should it be the final reference
    Table& t = Targets();
    std::lock_guard guard(t.lock);
    if (auto it = t.targets.find(serverHandle); it != t.targets.end()) {
        last = std::move(it->second);
        t.targets.erase(it);
    }
}

std::shared_ptr<CompletionTarget> FindCompletionTarget(DWORD serverHandle) {
    Table& t = Targets();
    std::lock_guard guard(t.lock);
    auto it = t.targets.find(serverHandle);
    return it == t.targets.end() ? nullptr : it->second;
}

}  // namespace qy::opc
