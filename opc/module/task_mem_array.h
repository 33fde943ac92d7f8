#pragma once
// The per-item arrays a method hands to its client: task memory, zero-filled (so that an entry the
// method never reaches is a zeroed handle, an empty VARIANT and S_OK, never garbage), owned here until
// Release passes them to the client.
#include <cstddef>
#include <cstring>
#include <span>

#include "platform/com/oleauto.h"

namespace qy::opc {

template <typename T>
class TaskMemArray {
public:
    // Empty (Get() null) when the memory cannot be had; a count of 0 still gives a block.
    explicit TaskMemArray(std::size_t count) : count_(count) {
        block_ = static_cast<T*>(CoTaskMemAlloc(count * sizeof(T)));
        if (block_) std::memset(static_cast<void*>(block_), 0, count * sizeof(T));
    }
    ~TaskMemArray() { CoTaskMemFree(block_); }
    TaskMemArray(const TaskMemArray&) = delete;
    TaskMemArray& operator=(const TaskMemArray&) = delete;

    explicit operator bool() const { return block_ != nullptr; }
    T& operator[](std::size_t i) { return block_[i]; }
    std::span<T> Span() { return {block_, count_}; }
    // Hands the array over: the caller (a client) frees it.
    T* Release() {
        T* out = block_;
        block_ = nullptr;
        return out;
    }

private:
    T* block_;
    std::size_t count_;
};

// S_FALSE when any entry is a failure code, else S_OK.
inline HRESULT Verdict(std::span<const HRESULT> errors) {
    for (HRESULT e : errors) {
        if (FAILED(e)) return S_FALSE;
    }
    return S_OK;
}

}  // namespace qy::opc
