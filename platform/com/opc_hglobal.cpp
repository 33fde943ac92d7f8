/*
 * Keeps process-wide memory blocks in a mutex-guarded table keyed by handle, where a handle is the
 * address of its Block record. GlobalAlloc adds an entry, and the lock, unlock and size calls find
 * it through With and work on it while the mutex is held. GlobalFree erases it. The mutex covers
 * the table and the lock counts, not the bytes reached through an address that GlobalLock has
 * returned.
 */
#include "platform/com/opc_hglobal.h"

#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

struct Block {
    std::vector<std::byte> bytes;
    unsigned locks = 0;
};

// Handles are checked against this table, so a stale or foreign handle is refused instead of followed.
class BlockTable {
public:
    HGLOBAL Add(std::unique_ptr<Block> block) {
        std::lock_guard guard(mutex_);
        // Taken before the move below empties `block`. The record keeps this address when the map
        // rehashes, because the map stores only the owning pointer.
        HGLOBAL handle = reinterpret_cast<HGLOBAL>(block.get());
        blocks_.emplace(handle, std::move(block));
        return handle;
    }
    template <typename F>
    auto With(HGLOBAL handle, F f, decltype(f(std::declval<Block*>())) otherwise) {
        // Held while f runs, so f must not call back into the table: std::mutex is not recursive.
        std::lock_guard guard(mutex_);
        auto it = blocks_.find(handle);
        return it == blocks_.end() ? otherwise : f(it->second.get());
    }
    bool Remove(HGLOBAL handle) {
        std::lock_guard guard(mutex_);
        return blocks_.erase(handle) == 1;
    }

private:
    std::mutex mutex_;
    std::unordered_map<HGLOBAL, std::unique_ptr<Block>> blocks_;
};

BlockTable& Blocks() {
    static BlockTable table;
    return table;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, std::size_t bytes) {
    try {
        auto block = std::make_unique<Block>();
        // resize value-initialises the bytes, so a block starts zero-filled whatever flags were
        // passed.
        block->bytes.resize(bytes);
        return Blocks().Add(std::move(block));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* GlobalLock(HGLOBAL block) {
    return Blocks().With(
        block,
        [](Block* b) -> void* {
            ++b->locks;
            // An empty block has no storage; its record's address stands in, so the lock still succeeds.
            return b->bytes.empty() ? static_cast<void*>(b) : static_cast<void*>(b->bytes.data());
        },
        nullptr);
}

BOOL GlobalUnlock(HGLOBAL block) {
    return Blocks().With(
        block,
        [](Block* b) -> BOOL {
            // The count stops at 0 instead of wrapping. After two locks, the first unlock returns
            // TRUE (one left) and the second FALSE.
            if (b->locks > 0) --b->locks;
            return b->locks > 0 ? TRUE : FALSE;
        },
        FALSE);
}

// Erasing the entry destroys its bytes too, so addresses obtained from GlobalLock end here.
HGLOBAL GlobalFree(HGLOBAL block) { return Blocks().Remove(block) ? nullptr : block; }

std::size_t GlobalSize(HGLOBAL block) {
    return Blocks().With(block, [](Block* b) { return b->bytes.size(); }, std::size_t{0});
}
