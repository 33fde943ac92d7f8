#pragma once
// Names crossing the configuration API in the caller's buffers, which hold kConfigNameBufferSize bytes.
#include <optional>
#include <string>

#include "config/framework/config_api.h"

namespace qy::cfg {

// The name in a caller's buffer: read up to its NUL, never past the buffer's size. NULL reads as an empty
// name; nullopt when no NUL is found within the buffer's size.
std::optional<std::string> ReadName(const char* buffer);

// Copies the name and its NUL into a caller's buffer (nothing for NULL). False, leaving the buffer as it
// was, when the name does not fit: a name cut short would name another record.
bool CopyName(char* buffer, const std::string& name);

}  // namespace qy::cfg
