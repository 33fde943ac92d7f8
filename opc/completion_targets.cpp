/*
 * Keeps a map from id to shared target behind one lock; a look-up returns its own reference, so a
 * target found just before its removal stays alive while the caller uses it.
 */
#include "opc/completion_targets.h"

#include <mutex>
#include <unordered_map>

#include "platform/win32/sync.h"

namespace qy::opc {

namespace {

struct Table {
    CriticalSection lock;
    std::unordered_map<DWORD, std::shared_ptr<CompletionTarget>> targets;
};

Table& Targets() {
    static Table table;
    return table;
}

}  // namespace

void RegisterCompletionTarget(DWORD serverHandle, std::shared_ptr<CompletionTarget> target) {
    Table& t = Targets();
    std::lock_guard guard(t.lock);
    // A second registration under the same handle replaces the first.
    t.targets[serverHandle] = std::move(target);
}

void UnregisterCompletionTarget(DWORD serverHandle) {
    std::shared_ptr<CompletionTarget> last;  // released after the lock, should it be the final reference
    Table& t = Targets();
    std::lock_guard guard(t.lock);
    // An unknown handle is ignored, so unregistering twice does nothing more.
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
