#pragma once
// NameHashMap: the fixed hash map behind the tag tables and the VARTYPE-name map, whose iteration order the
// device and item lists show to hosts, so it is part of the contract:
//   hash of a name: h := 0; for every byte, h := h x 33 + the byte as a signed 8-bit value (32-bit,
//   wrapping); bucket := h mod 17 (unsigned). A new key goes to the head of its bucket.
//   Iteration: buckets 0 to 16; within a bucket the most recently added key first.
// Keys compare exactly (byte for byte; letter case counts). Not thread-safe: the owners say who may write.
#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <utility>

namespace qy {

constexpr std::size_t kNameHashBuckets = 17;

std::uint32_t NameHash(std::string_view name) noexcept;
inline std::size_t NameBucket(std::string_view name) noexcept { return NameHash(name) % kNameHashBuckets; }

template <class Value>
class NameHashMap {
public:
    Value* Find(std::string_view name) {
        for (auto& [key, value] : buckets_[NameBucket(name)]) {
            if (key == name) {
                return &value;
            }
        }
        return nullptr;
    }
    const Value* Find(std::string_view name) const { return const_cast<NameHashMap*>(this)->Find(name); }

    // Files a new key at the head of its bucket (the caller has looked it up in vain) and returns its value.
    Value& Insert(std::string_view name, Value value) {
        auto& bucket = buckets_[NameBucket(name)];
        bucket.emplace_front(std::string(name), std::move(value));
        ++size_;
        return bucket.front().second;
    }

    void Clear() {
        for (auto& bucket : buckets_) {
            bucket.clear();
        }
        size_ = 0;
    }

    std::size_t Size() const noexcept { return size_; }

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
    std::size_t size_ = 0;
};

}  // namespace qy
