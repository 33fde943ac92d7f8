/*
 * Walks a client through a fixed list of item attributes. Each enumerator has only its own
 * position in a list shared with its clones, so Next, Skip and Reset move one without disturbing
 * another. Strings are kept in owned form in the list and become task memory again when Next
 * copies entries out.
 */
#include "opc/groups/item_attributes_enum.h"

#include <algorithm>

#include "opc/module/task_mem_array.h"
#include "opc/module/text.h"

namespace qy::opc {

ItemAttributes::ItemAttributes(OPCITEMATTRIBUTES& attributes)
    : accessPath(WideOrEmpty(attributes.szAccessPath)), itemId(WideOrEmpty(attributes.szItemID)), fields(attributes) {
    // The member initialisers have already copied both texts, so the originals can go. The struct
    // copy in fields took the same pointers, which is why both sets are nulled below.
    CoTaskMemFree(attributes.szAccessPath);
    CoTaskMemFree(attributes.szItemID);
    attributes.szAccessPath = attributes.szItemID = nullptr;
    fields.szAccessPath = fields.szItemID = nullptr;
}

CEnumOPCItemAttributes::CEnumOPCItemAttributes(std::shared_ptr<const ItemAttributesList> list, std::size_t position)
    : list_(std::move(list)), position_(position) {}

HRESULT CEnumOPCItemAttributes::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_IEnumOPCItemAttributes) return E_NOINTERFACE;
    *object = static_cast<IEnumOPCItemAttributes*>(this);
    AddRef();
    return S_OK;
}

namespace {

bool CopyOut(const ItemAttributes& from, OPCITEMATTRIBUTES& to) {
    to = from.fields;
    // The assignment copied the variant bit by bit. VariantInit overwrites it without freeing
    // anything, so the client's copy shares no contents with the list.
    VariantInit(&to.vEUInfo);
    to.szAccessPath = CoTaskMemString(from.accessPath);
    to.szItemID = CoTaskMemString(from.itemId);
    return to.szAccessPath != nullptr && to.szItemID != nullptr;
}

void FreeCopies(std::span<OPCITEMATTRIBUTES> copies) {
    for (OPCITEMATTRIBUTES& copy : copies) {
        CoTaskMemFree(copy.szAccessPath);
        CoTaskMemFree(copy.szItemID);
    }
}

}  // namespace

HRESULT CEnumOPCItemAttributes::Next(ULONG celt, OPCITEMATTRIBUTES** ppItemArray, ULONG* pceltFetched) {
    if (ppItemArray == nullptr || (pceltFetched == nullptr && celt != 1)) return E_POINTER;
    *ppItemArray = nullptr;
    if (pceltFetched) *pceltFetched = 0;
    // With 5 items, position 3 and celt 4, count is 2 and the call ends with S_FALSE.
    const std::size_t count = std::min<std::size_t>(celt, list_->size() - position_);
    TaskMemArray<OPCITEMATTRIBUTES> copies(count);
    if (!copies) return S_FALSE;
    for (std::size_t i = 0; i < count; ++i) {
        if (!CopyOut((*list_)[position_ + i], copies[i])) {
            // Entry i is included because one of its two strings may have been allocated;
            // CoTaskMemFree accepts the null one.
            FreeCopies(copies.Span().first(i + 1));
            return S_FALSE;
        }
    }
    // Moves only after every copy has succeeded, so a failed call leaves the position where it
    // was.
    position_ += count;
    *ppItemArray = copies.Release();
    if (pceltFetched) *pceltFetched = static_cast<ULONG>(count);
    return count == celt ? S_OK : S_FALSE;
}

HRESULT CEnumOPCItemAttributes::Skip(ULONG celt) {
    const std::size_t left = list_->size() - position_;
    position_ += std::min<std::size_t>(celt, left);
    return celt <= left ? S_OK : S_FALSE;
}

HRESULT CEnumOPCItemAttributes::Reset() {
    position_ = 0;
    return S_OK;
}

HRESULT CEnumOPCItemAttributes::Clone(IEnumOPCItemAttributes** ppEnumItemAttributes) {
    if (ppEnumItemAttributes == nullptr) return E_POINTER;
    *ppEnumItemAttributes = new CEnumOPCItemAttributes(list_, position_);
    return S_OK;
}

}  // namespace qy::opc
