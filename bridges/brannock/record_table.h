#pragma once
// Records reached by 32-bit identifiers: sessions, and operations whose identifier travels as a device
// server's 32-bit user data. An address would neither fit 32 bits on 64-bit nor stay unique once freed, so
// identifiers come from a counter: never 0, and after the counter wraps every identifier still held is
// skipped. An identifier can be retired: its record is gone (Find answers null) but the identifier stays
// held, so a registration made with it that nobody can withdraw, a host clean-up for one, can never reach
// a record made later.
//
// The table's lock is its own and short: held only to find, insert or take, never while a record is used
// and never around a call out of the bridge. A record found stays alive for whoever holds it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace qy::bridges {

template <class Record>
class RecordTable {
public:
    // Identifiers run from 1 to last, the first handed out being first (tests place the wrap where they see it).
    explicit RecordTable(std::uint32_t first = 1, std::uint32_t last = UINT32_MAX)
        : last_(last == 0 ? 1 : last), next_(first == 0 || first > last_ ? 1 : first) {}
    RecordTable(const RecordTable&) = delete;
    RecordTable& operator=(const RecordTable&) = delete;

    // The record's new identifier; 0 when every identifier is held.
    std::uint32_t Insert(std::shared_ptr<Record> record) {
        std::lock_guard lock(mutex_);
        if (records_.size() == last_) return 0;
        for (;;) {
            const std::uint32_t id = next_;
            next_ = next_ == last_ ? 1 : next_ + 1;
            if (records_.try_emplace(id, record).second) return id;
        }
    }

    // The record, or null for an identifier never handed out, taken or retired.
    std::shared_ptr<Record> Find(std::uint32_t id) const {
        std::lock_guard lock(mutex_);
        const auto found = records_.find(id);
        return found == records_.end() ? nullptr : found->second;
    }

    // Takes the record out and frees its identifier; null when there was none (a retired identifier stays held).
    std::shared_ptr<Record> Take(std::uint32_t id) {
        std::lock_guard lock(mutex_);
        const auto found = records_.find(id);
        if (found == records_.end() || found->second == nullptr) return nullptr;
        auto record = std::move(found->second);
        records_.erase(found);
        return record;
    }

    // Takes the record out and keeps its identifier held until Release; null when there was no record.
    std::shared_ptr<Record> Retire(std::uint32_t id) {
        std::lock_guard lock(mutex_);
        const auto found = records_.find(id);
        if (found == records_.end()) return nullptr;
        return std::exchange(found->second, nullptr);
    }

    // Frees a retired identifier; false (nothing done) when the identifier holds a live record or is free.
    bool Release(std::uint32_t id) {
        std::lock_guard lock(mutex_);
        const auto found = records_.find(id);
        if (found == records_.end() || found->second != nullptr) return false;
        records_.erase(found);
        return true;
    }

    // Every live record taken out at once (teardown), their identifiers freed, retired ones kept.
    std::map<std::uint32_t, std::shared_ptr<Record>> TakeAll() {
        std::lock_guard lock(mutex_);
        std::map<std::uint32_t, std::shared_ptr<Record>> live;
        for (auto it = records_.begin(); it != records_.end();) {
            if (it->second == nullptr) {
                ++it;
                continue;
            }
            live.emplace(it->first, std::move(it->second));
            it = records_.erase(it);
        }
        return live;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::uint32_t, std::shared_ptr<Record>> records_;  // null: retired
    const std::uint32_t last_;
    std::uint32_t next_;
};

}  // namespace qy::bridges
