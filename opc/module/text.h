#pragma once
// Text at the OPC boundary: clients speak UTF-16, the device server narrow (UTF-8) text. [in] strings
// from clients may be null and then read as empty. Strings handed to a client are task memory.
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::opc {

std::u16string WideOrEmpty(LPCWSTR text);
std::string NarrowOrEmpty(LPCWSTR text);
// A task-memory copy with its terminator; null when memory is short.
LPWSTR CoTaskMemString(std::u16string_view text);

}  // namespace qy::opc
