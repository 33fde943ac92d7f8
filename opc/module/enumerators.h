#pragma once
// Enumerators over a snapshot: strings (IEnumString) and objects (IEnumUnknown). The snapshot is shared
// by an enumerator and its clones and lives as long as any of them. Each enumerator holds a module lock.
// One client thread at a time uses one enumerator (its position is not locked).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "opc/module/module.h"
#include "platform/com/com_ptr.h"
#include "platform/com/opc_ole_interfaces.h"

namespace qy::opc {

// Interface: the enumerator interface (Next, Skip, Reset, Clone); Out: what Next hands out; Policy::Copy
// (const Element&, Out&) makes the caller's copy and answers false when memory is short, Policy::Free
// undoes one copy.
template <typename Interface, const IID& Iid, typename Element, typename Out, typename Policy>
class SnapshotEnumerator : public ComObject<Interface> {
public:
    using List = std::vector<Element>;
    explicit SnapshotEnumerator(std::shared_ptr<const List> list, std::size_t position = 0)
        : list_(std::move(list)), position_(position) {}

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != Iid) return E_NOINTERFACE;
        *object = static_cast<Interface*>(this);
        this->AddRef();
        return S_OK;
    }

    // All or nothing: when a copy cannot be made, the copies made so far are undone (E_OUTOFMEMORY).
    HRESULT Next(ULONG celt, Out* rgelt, ULONG* pceltFetched) override {
        if (rgelt == nullptr || (pceltFetched == nullptr && celt != 1)) return E_POINTER;
        if (pceltFetched) *pceltFetched = 0;
        const std::size_t count = std::min<std::size_t>(celt, list_->size() - position_);
        for (std::size_t i = 0; i < count; ++i) {
            if (!Policy::Copy((*list_)[position_ + i], rgelt[i])) {
                for (std::size_t j = 0; j < i; ++j) Policy::Free(rgelt[j]);
                return E_OUTOFMEMORY;
            }
        }
        position_ += count;
        if (pceltFetched) *pceltFetched = static_cast<ULONG>(count);
        return count == celt ? S_OK : S_FALSE;
    }

    // Stops at the end: S_FALSE when it had to.
    HRESULT Skip(ULONG celt) override {
        const std::size_t left = list_->size() - position_;
        position_ += std::min<std::size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }

    HRESULT Reset() override {
        position_ = 0;
        return S_OK;
    }

    HRESULT Clone(Interface** ppenum) override {
        if (ppenum == nullptr) return E_POINTER;
        *ppenum = new SnapshotEnumerator(list_, position_);
        return S_OK;
    }

private:
    ModuleLock moduleLock_;
    std::shared_ptr<const List> list_;
    std::size_t position_;
};

struct StringCopies {
    static bool Copy(const std::u16string& from, LPOLESTR& to);
    static void Free(LPOLESTR& copy);
};
struct ReferenceCopies {
    static bool Copy(const ComPtr<IUnknown>& from, IUnknown*& to);
    static void Free(IUnknown*& copy);
};

using StringEnumerator = SnapshotEnumerator<IEnumString, IID_IEnumString, std::u16string, LPOLESTR, StringCopies>;
using UnknownEnumerator =
    SnapshotEnumerator<IEnumUnknown, IID_IEnumUnknown, ComPtr<IUnknown>, IUnknown*, ReferenceCopies>;

}  // namespace qy::opc
