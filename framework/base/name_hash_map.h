#pragma once
// NameHashMap: the fixed hash map behind the tag tables and the VARTYPE-name map, whose iteration order the
// device and item lists show to hosts, so it is part of the contract:
//   hash of a name: h := 0; for every byte, h := h x 33 + the byte as a signed 8-bit value (32-bit,
//   wrapping); bucket := h mod 17 (unsigned). A new key goes to the head of its bucket.
//   Iteration: buckets 0 to 16; within a bucket the most recently added key first.
// Seventeen chains make a lookup linear at thousands of names, so lookups go through an index (an ordinary
// hash table of views of the stored keys) and the chains only keep the order: Find is O(1), Insert O(1).
// Keys compare exactly (byte for byte; letter case counts). Not thread-safe: the owners say who may write.
#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace qy {

constexpr std::size_t kNameHashBuckets = 17;

std::uint32_t NameHash(std::string_view name) noexcept;
inline std::size_t NameBucket(std::string_view name) noexcept { return NameHash(name) % kNameHashBuckets; }

template <class Value>
class NameHashMap {
public:
    // The index holds views into the chains' nodes: a copy would point into the original's.
    NameHashMap() = default;
    NameHashMap(const NameHashMap&) = delete;
    NameHashMap& operator=(const NameHashMap&) = delete;

    Value* Find(std::string_view name) {
        const auto found = index_.find(name);
        return found != index_.end() ? found->second : nullptr;
    }
    const Value* Find(std::string_view name) const { return const_cast<NameHashMap*>(this)->Find(name); }

    // Files a new key at the head of its bucket (the caller has looked it up in vain) and returns its value.
    // A failed allocation throws and files nothing.
    Value& Insert(std::string_view name, Value value) {
        auto& bucket = buckets_[NameBucket(name)];
        auto& [key, stored] = bucket.emplace_front(std::string(name), std::move(value));
        // The view points into the list node, which stays put until Clear. A repeated key (callers do not
        // file one) would shadow the older entry, as the head of its chain does.
        try {
            index_.insert_or_assign(std::string_view(key), &stored);
        } catch (...) {
            bucket.pop_front();  // filed in both or in neither
            throw;
        }
        return stored;
    }

    void Clear() {
        for (auto& bucket : buckets_) {
            bucket.clear();
        }
        index_.clear();
    }

    std::size_t Size() const noexcept { return index_.size(); }

    // f(const std::string& name, const Value& value) for every entry, in iteration order.
    template <class F>
    void ForEach(F&& f) const {
        for (const auto& bucket : buckets_) {
            for (const auto& [key, value] : bucket) {
                f(key, value);
            }
        }
    }

private:
    std::array<std::list<std::pair<std::string, Value>>, kNameHashBuckets> buckets_;
    std::unordered_map<std::string_view, Value*> index_;
};

}  // namespace qy
