/*
 * Reads client strings with null as empty, and copies text into task memory for clients.
 */
#include "opc/module/text.h"

#include <cstring>

#include "platform/com/oleauto.h"

namespace qy::opc {

std::u16string WideOrEmpty(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

std::string NarrowOrEmpty(LPCWSTR text) { return text ? Utf16ToUtf8(text) : std::string(); }

LPWSTR CoTaskMemString(std::u16string_view text) {
    // One unit more for the terminator: a text of 3 units takes 8 bytes, an empty one 2.
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
    copy[text.size()] = u'\0';
    return copy;
}

}  // namespace qy::opc
