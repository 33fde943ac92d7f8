// BSTR: [byte length, 4 bytes][characters][NUL, 2 bytes], the pointer handed out points at the characters.
// Blocks come from the task allocator so any library can free a string another one made.
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/com/oleauto.h"

namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);
constexpr std::size_t kTerminator = sizeof(OLECHAR);

// The length prefix is 32 bits: a string whose byte length (plus prefix and NUL) does not fit is refused.
constexpr std::size_t kMaxByteLength = std::numeric_limits<std::uint32_t>::max() - kPrefix - kTerminator;

std::byte* BlockOf(BSTR text) { return reinterpret_cast<std::byte*>(text) - kPrefix; }

// bytes may be nullptr: the contents are then zero rather than left uninitialised.
BSTR AllocateBytes(const void* bytes, std::size_t byteLength) {
    if (byteLength > kMaxByteLength) return nullptr;
    auto* block = static_cast<std::byte*>(CoTaskMemAlloc(kPrefix + byteLength + kTerminator));
    if (block == nullptr) return nullptr;
    const auto prefix = static_cast<std::uint32_t>(byteLength);
    std::memcpy(block, &prefix, kPrefix);
    if (bytes != nullptr) {
        std::memcpy(block + kPrefix, bytes, byteLength);
    } else {
        std::memset(block + kPrefix, 0, byteLength);
    }
    std::memset(block + kPrefix + byteLength, 0, kTerminator);
    return reinterpret_cast<BSTR>(block + kPrefix);
}

std::size_t Utf16Length(const OLECHAR* text) {
    std::size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
    if (text == nullptr) return nullptr;
    return AllocateBytes(text, Utf16Length(text) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    return AllocateBytes(text, std::size_t{length} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength) { return AllocateBytes(bytes, byteLength); }

void SysFreeString(BSTR text) {
    if (text != nullptr) CoTaskMemFree(BlockOf(text));
}

UINT SysStringByteLen(BSTR text) {
    if (text == nullptr) return 0;
    std::uint32_t prefix = 0;
    std::memcpy(&prefix, BlockOf(text), kPrefix);
    return prefix;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

BOOL SysReAllocString(BSTR* text, const OLECHAR* newText) {
    if (text == nullptr) return FALSE;
    // Allocate before freeing: newText may point into the string being replaced.
    BSTR replacement = SysAllocString(newText);
    if (replacement == nullptr && newText != nullptr) return FALSE;
    SysFreeString(*text);
    *text = replacement;
    return TRUE;
}

namespace qy {

BSTR AllocBstr(std::string_view utf8) {
    const std::u16string wide = Utf8ToUtf16(utf8);
    return AllocateBytes(wide.data(), wide.size() * sizeof(char16_t));
}

std::string BstrToUtf8(BSTR text) { return Utf16ToUtf8(std::u16string_view(text, SysStringLen(text))); }

}  // namespace qy
