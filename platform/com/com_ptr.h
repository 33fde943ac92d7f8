#pragma once
// An owning interface pointer: holds one reference and releases it when destroyed or reset.
// Not thread-safe itself (like any value); the object it points to may be shared between threads.
#include <utility>

#include "platform/com/unknown.h"

namespace qy {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    // Shares the caller's pointer: takes a reference of its own.
    explicit ComPtr(T* shared) : p_(shared) {
        if (p_) p_->AddRef();
    }
    // Takes over a reference the caller already owns (a result of QueryInterface, CreateInstance, new).
    static ComPtr Adopt(T* owned) {
        ComPtr result;
        result.p_ = owned;
        return result;
    }

    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    void Reset() {
        if (T* old = std::exchange(p_, nullptr)) old->Release();
    }
    // Hands the reference out to the caller, who must release it.
    T* Detach() { return std::exchange(p_, nullptr); }
    // Out-parameter slots for calls that return an owned reference; any pointer held is released first.
    T** Receive() {
        Reset();
        return &p_;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

    // QueryInterface into another owning pointer; the target is emptied on failure.
    template <typename U>
    HRESULT QueryInterface(REFIID iid, ComPtr<U>& target) const {
        if (!p_) {
            target.Reset();
            return E_POINTER;
        }
        return p_->QueryInterface(iid, target.ReceiveVoid());
    }

private:
    T* p_ = nullptr;
};

}  // namespace qy
