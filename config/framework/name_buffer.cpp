/*
 * Moves names between fixed-size caller buffers and std::string, refusing a name that does not fit
 * instead of cutting it.
 */
#include "config/framework/name_buffer.h"

#include <cstring>

namespace qy::cfg {

std::optional<std::string> ReadName(const char* buffer) {
    if (buffer == nullptr) return std::string();
    const std::size_t length = strnlen(buffer, kConfigNameBufferSize);
    // No terminator was found within the buffer's size.
    if (length == kConfigNameBufferSize) return std::nullopt;
    return std::string(buffer, length);
}

bool CopyName(char* buffer, const std::string& name) {
    if (buffer == nullptr) return true;
    // The terminator needs a byte too, and an embedded zero would end the name early.
    if (name.size() >= kConfigNameBufferSize || name.find('\0') != std::string::npos) return false;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

}  // namespace qy::cfg
