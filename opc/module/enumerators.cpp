/*
 * Supplies the copy and undo steps with which the enumerators hand out strings and object
 * references.
 */
#include "opc/module/enumerators.h"

#include "opc/module/text.h"
#include "platform/com/oleauto.h"

namespace qy::opc {

bool StringCopies::Copy(const std::u16string& from, LPOLESTR& to) {
    to = CoTaskMemString(from);
    return to != nullptr;
}

void StringCopies::Free(LPOLESTR& copy) {
    CoTaskMemFree(copy);
    copy = nullptr;
}

bool ReferenceCopies::Copy(const ComPtr<IUnknown>& from, IUnknown*& to) {
    to = from.Get();
    // The caller gets a reference of its own; the snapshot must hold no null pointer.
    to->AddRef();
    return true;
}

void ReferenceCopies::Free(IUnknown*& copy) {
    copy->Release();
    copy = nullptr;
}

}  // namespace qy::opc
